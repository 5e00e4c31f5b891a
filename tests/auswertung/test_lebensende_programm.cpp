// velka_auswertung lebensende run as a program: a stored series in a file, the RESULT line, and bad
// input ending with a message and exit code 1.

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Outcome of one run of the tool.
struct Lauf {
    // Stays -1 when the process did not exit normally, so a crash or a hang matches neither the
    // expected 0 nor the expected 1.
    int code = -1;
    QString aus, fehler;
    QMap<QString, QString> result; // key=value of the RESULT line
};

// Runs velka_auswertung from VELKA_BINARY_DIR with "lebensende" put before the given arguments,
// and waits up to 60 s. Then it reads both output streams and parses the RESULT line.
Lauf starte(const QStringList &argumente)
{
    Lauf l;
    QProcess p;
    p.start(qEnvironmentVariable("VELKA_BINARY_DIR") + "/tools/auswertung/velka_auswertung",
        QStringList { "lebensende" } + argumente);
    EXPECT_TRUE(p.waitForFinished(60000));
    l.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    l.aus = QString::fromUtf8(p.readAllStandardOutput());
    l.fehler = QString::fromUtf8(p.readAllStandardError());
    const QStringList zeilen = l.aus.split('\n', Qt::SkipEmptyParts);
    // Only the last non-empty output line counts. Each field after the first two words is split at
    // its first '=', so "zustand=ende" gives the key zustand and the value ende.
    if (!zeilen.isEmpty() && zeilen.last().startsWith("RESULT lebensende "))
        for (const QString &feld : zeilen.last().split(' ').mid(2))
            l.result.insert(feld.section('=', 0, 0), feld.section('=', 1));
    return l;
}

// The exact quadratic rise from cycle 20 000 to +5 % at 60 000 (reference 1000), one value every 100
// cycles, written with mixed separators and a header; a zero is a missing value.
QString schreibeReihe(const QTemporaryDir &dir, const QString &name, int bis)
{
    const QString pfad = dir.filePath(name);
    QFile f(pfad);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream s(&f);
    s << "Zyklus;VF_ENDE\n";
    // k makes the rise exactly 5 % at cycle 60 000, since k·40 000² = 5; at 52 000 it is k·32 000²
    // = 3.2 %.
    const double k = 5.0 / (40000.0 * 40000.0);
    for (int z = 100; z <= bis; z += 100) {
        const double anstieg = z > 20000 ? k * (z - 20000.0) * (z - 20000.0) : 0.0;
        // The separator rotates with z/100 mod 3: 0 gives a tab, 1 gives ";" and 2 gives " , ".
        const char *trenner = (z / 100) % 3 == 0 ? "\t" : ((z / 100) % 3 == 1 ? ";" : " , ");
        // Cycle 3000 is written as 0, the missing value the reader must skip.
        s << z << trenner << (z == 3000 ? 0.0 : 1000.0 * (1 + anstieg / 100)) << "\n";
    }
    return pfad;
}

} // namespace

TEST(LebensendeProgramm, ResultLineForWearAndEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This series ends at 52 000 with a +3.2 % rise, so the tool can only forecast the end, not
    // report one reached.
    const Lauf teil = starte({ "--datei", schreibeReihe(dir, "teil.csv", 52000), "--referenz", "1000" });
    ASSERT_EQ(teil.code, 0) << teil.fehler.toStdString();
    EXPECT_EQ(teil.result.value("zustand"), "verschleiss") << teil.aus.toStdString();
    EXPECT_NEAR(teil.result.value("prognose").toDouble(), 60000, 1000);
    EXPECT_LE(teil.result.value("prognose_u90").toDouble(), teil.result.value("prognose").toDouble());
    EXPECT_GE(teil.result.value("prognose_o90").toDouble(), teil.result.value("prognose").toDouble());
    EXPECT_GT(teil.result.value("beginn").toDouble(), 19000); // the block at the change point
    EXPECT_EQ(teil.result.value("grenze_erreicht"), "-");
    EXPECT_TRUE(teil.aus.contains("Verschleiß ab Zyklus ")) << teil.aus.toStdString();

    // Running to 70 000 reaches k·50 000² ≈ 7.8 %, past +5 % near cycle 60 000.
    const QString ganz = schreibeReihe(dir, "ganz.txt", 70000);
    const Lauf ende = starte({ "--datei", ganz, "--referenz", "1000" });
    ASSERT_EQ(ende.code, 0);
    EXPECT_EQ(ende.result.value("zustand"), "ende");
    EXPECT_NEAR(ende.result.value("grenze_erreicht").toDouble(), 60000, 1000);
    // A limit of +10 % is not reached by +7 %: worn, not ended.
    const Lauf weit = starte({ "--datei", ganz, "--referenz", "1000", "--grenze-prozent", "10" });
    EXPECT_EQ(weit.result.value("zustand"), "verschleiss");
    EXPECT_EQ(weit.result.value("grenze_erreicht"), "-");
}

TEST(LebensendeProgramm, BadInputEndsWithMessageAndCodeOne)
{
    QTemporaryDir dir;
    const QString gut = schreibeReihe(dir, "gut.csv", 30000);
    QFile leer(dir.filePath("leer.csv"));
    ASSERT_TRUE(leer.open(QIODevice::WriteOnly));
    leer.write("Zyklus;Wert\n");
    leer.close();
    QFile kaputt(dir.filePath("kaputt.csv"));
    ASSERT_TRUE(kaputt.open(QIODevice::WriteOnly));
    kaputt.write("1;1000\n2\n");
    kaputt.close();
    // The cases are: no arguments, a missing file, a header only, a row with one column, a
    // non-numeric limit, a negative limit and a zero reference.
    const QStringList faelle[] = {
        {},
        { "--datei", dir.filePath("fehlt.csv") },
        { "--datei", leer.fileName() },
        { "--datei", kaputt.fileName() },
        { "--datei", gut, "--grenze-prozent", "fünf" },
        { "--datei", gut, "--grenze-prozent", "-5" },
        { "--datei", gut, "--referenz", "0" },
    };
    for (const QStringList &f : faelle) {
        const Lauf l = starte(f);
        EXPECT_EQ(l.code, 1) << f.join(' ').toStdString();
        EXPECT_TRUE(l.fehler.startsWith("lebensende: ")) << l.fehler.toStdString();
        // A failed run must print no RESULT line.
        EXPECT_TRUE(l.result.isEmpty());
    }
}

// velka_auswertung ausfallart run as a program on number files made from exact ladders: the last
// line names the layer that changed, with its ΔR; the layer file, the forward-voltage file and the
// error exits.

#include "leiter_fixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Outcome of one run. code stays -1 when the run timed out or did not exit normally. result holds
// the key=value fields of a final "RESULT ausfallart" line and is empty if there is none.
struct Lauf {
    int code = -1;
    QString aus, fehler;
    QMap<QString, QString> result;
};

// Runs the built tool from VELKA_BINARY_DIR with the "ausfallart" subcommand placed in front of
// the given arguments.
Lauf Starten(const QStringList &argumente)
{
    QProcess p;
    p.start(qEnvironmentVariable("VELKA_BINARY_DIR") + QStringLiteral("/tools/auswertung/velka_auswertung"),
        QStringList { QStringLiteral("ausfallart") } + argumente);
    Lauf l;
    // Waits at most 300 s. On a timeout the process is killed and an empty Lauf with code -1 is
    // returned, so the caller's exit-code assertion fails.
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return l;
    }
    // A crash reports -1 instead of whatever exit code Qt would give for it.
    l.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    l.aus = QString::fromUtf8(p.readAllStandardOutput());
    l.fehler = QString::fromUtf8(p.readAllStandardError());
    // Only the last line of the trimmed output is parsed. The first two words, "RESULT" and
    // "ausfallart", are skipped, and every remaining space-separated field is split at its first
    // '='.
    const QStringList zeilen = l.aus.trimmed().split(QLatin1Char('\n'));
    if (!zeilen.isEmpty() && zeilen.last().startsWith(QLatin1String("RESULT ausfallart ")))
        for (const QString &feld : zeilen.last().split(QLatin1Char(' ')).mid(2)) {
            // For a field without '=', i is -1. left(-1) and mid(0) then both return the whole
            // field, so it becomes both key and value.
            const int i = feld.indexOf(QLatin1Char('='));
            l.result[feld.left(i)] = feld.mid(i + 1);
        }
    return l;
}

// Time, then one column per curve (each with its own noise).
void KurvenSchreiben(const QString &pfad, const std::vector<leiter_test::Lage> &lagen, double p, int kurven,
    double rauschen, std::mt19937_64 &zufall)
{
    const auto f = leiter_test::FosterExakt(leiter_test::Leiter(lagen));
    // Every curve shares this one time grid, so row i of each column lines up with t[i].
    const auto t = leiter_test::LogZeiten(300, 1e-5, 400);
    std::vector<std::vector<double>> T;
    for (int k = 0; k < kurven; ++k)
        T.push_back(leiter_test::Abkuehlung(f, p, 40, t, rauschen, &zufall));
    QFile datei(pfad);
    // ASSERT_TRUE in a void function only returns from this helper. The calling test goes on, but
    // it is marked failed.
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    QTextStream s(&datei);
    s << "Zeit [s];Tj [°C]\n";
    for (size_t i = 0; i < t.size(); ++i) {
        // Time is written with 12 significant digits and temperatures with 4 decimals, separated
        // by ';'.
        s << QString::number(t[i], 'g', 12);
        for (const auto &k : T)
            s << ';' << QString::number(k[i], 'f', 4);
        s << '\n';
    }
}

} // namespace

TEST(AusfallartProgramm, NamesTheChangedLayer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A fixed seed makes the noisy curves, and so the verdicts, the same on every run.
    std::mt19937_64 zufall(11);
    // Own layer table: names as a lab writes them.
    {
        QFile f(dir.filePath(QStringLiteral("schichten.csv")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A header row, then one layer per row with C_bis rising from row to row.
        f.write(
            "Schicht;C_bis\nChip;0.02\nDie-Attach;0.035\nDCB;0.5\nSystemlot;0.58\nBodenplatte;5.7\nTIM;5.9\n"
            "Kühler;150\n");
    }
    const auswertung::Schichttabelle modul = auswertung::StandardSchichten(auswertung::Bauform::IgbtModul);
    std::vector<leiter_test::Lage> lagen = leiter_test::Lagen(modul);
    // Die attach and system solder each hold about a seventh of the path (a thinner layer cannot be
    // told from its neighbour with three noisy curves a side).
    lagen[1].r = 0.08;
    lagen[3].r = 0.08;
    // schicht indexes lagen, and -1 leaves the ladder as it is. faktor scales that layer's R, and
    // verdikt and schichtName are the expected RESULT fields.
    struct Fall {
        const char *name;
        int schicht;
        double faktor;
        int kurven;
        bool eigeneTabelle;
        const char *verdikt, *schichtName;
    };
    const Fall faelle[] = {
        { "Systemlot +50 %, drei Kurven je Datei", 3, 1.5, 3, false, "systemlot", "Systemlot" },
        { "Die-Attach +25 %, eigene Tabelle", 1, 1.25, 3, true, "chiplot", "Die-Attach" },
        { "Wärmeleitschicht +30 %", 5, 1.3, 3, false, "waermeleitschicht", "Wärmeleitschicht" },
        { "unverändert, je eine Kurve", -1, 1, 1, false, "unveraendert", "-" },
    };
    double rth = 0;
    for (const auto &l : lagen)
        rth += l.r;
    // Power is chosen so that p·rth = 80 for the unchanged ladder.
    const double p = 80 / rth;
    for (const auto &f : faelle) {
        // Each case starts again from the unchanged ladder.
        std::vector<leiter_test::Lage> nachher = lagen;
        if (f.schicht >= 0)
            nachher[size_t(f.schicht)].r *= f.faktor;
        // Both files are overwritten in every case. After the loop they hold the last, unchanged
        // single-curve case, which the forward-voltage run below reuses.
        const QString ref = dir.filePath(QStringLiteral("ref.csv")),
                      akt = dir.filePath(QStringLiteral("akt.csv"));
        // Reference and current are drawn one after the other from the same generator, so even the
        // unchanged case compares curves with different noise.
        KurvenSchreiben(ref, lagen, p, f.kurven, 0.05, zufall);
        KurvenSchreiben(akt, nachher, p, f.kurven, 0.05, zufall);
        QStringList arg { QStringLiteral("--referenz"), ref, QStringLiteral("--kurve"), akt,
            QStringLiteral("--leistung"), QString::number(p, 'g', 12) };
        if (f.eigeneTabelle)
            arg << QStringLiteral("--schichten") << dir.filePath(QStringLiteral("schichten.csv"));
        const Lauf l = Starten(arg);
        ASSERT_EQ(l.code, 0) << f.name << l.fehler.toStdString();
        EXPECT_EQ(l.result.value(QStringLiteral("verdikt")).toStdString(), f.verdikt)
            << f.name << l.aus.toStdString();
        EXPECT_EQ(l.result.value(QStringLiteral("schicht")).toStdString(), f.schichtName) << f.name;
        // The expected ΔR is the added resistance, e.g. 0.08·(1.5−1) = 0.04 for the system solder.
        // The tolerance is 10 % plus 1e-12, so the unchanged case must report a ΔR within 1e-12 of
        // zero.
        const double wahr = f.schicht >= 0 ? lagen[size_t(f.schicht)].r * (f.faktor - 1) : 0;
        EXPECT_NEAR(l.result.value(QStringLiteral("delta_r")).toDouble(), wahr, 0.1 * wahr + 1e-12) << f.name;
        if (f.schicht >= 0) {
            // The share of the whole path, e.g. 100·0.04/rth, must match within one percentage
            // point.
            EXPECT_NEAR(l.result.value(QStringLiteral("delta_r_prozent")).toDouble(), 100 * wahr / rth, 1)
                << f.name;
            EXPECT_GT(l.result.value(QStringLiteral("divergenz_c")).toDouble(), 0) << f.name;
        }
    }
    // Unchanged heat path, forward voltage in steps: the bond wires.
    {
        QFile vf(dir.filePath(QStringLiteral("vf.csv")));
        ASSERT_TRUE(vf.open(QIODevice::WriteOnly));
        QTextStream s(&vf);
        // 400 rows with the first column at 100·i. Integer division i/100 makes the value step by
        // 0.7 % at i = 100, 200 and 300: 1500, 1510.5, 1521, 1531.5.
        for (int i = 0; i < 400; ++i)
            s << 100 * i << ';' << 1500 * (1 + 0.007 * (i / 100)) << '\n';
    }
    const Lauf bond = Starten({ QStringLiteral("--referenz"), dir.filePath(QStringLiteral("ref.csv")),
        QStringLiteral("--kurve"), dir.filePath(QStringLiteral("akt.csv")), QStringLiteral("--leistung"),
        QString::number(p, 'g', 12), QStringLiteral("--vf"), dir.filePath(QStringLiteral("vf.csv")) });
    EXPECT_EQ(bond.result.value(QStringLiteral("verdikt")), QStringLiteral("bonddraht"))
        << bond.aus.toStdString();
}

TEST(AusfallartProgramm, RefusedInput)
{
    // The directory's validity is not asserted here. A failure would show up as the file
    // assertions below.
    QTemporaryDir dir;
    std::mt19937_64 zufall(1);
    const QString ref = dir.filePath(QStringLiteral("ref.csv"));
    // One noise-free curve at power 100 serves as every reference and current file in this test.
    KurvenSchreiben(ref, leiter_test::Lagen(auswertung::StandardSchichten(auswertung::Bauform::To247)), 100,
        1, 0, zufall);
    {
        QFile f(dir.filePath(QStringLiteral("falsch.csv")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // C_bis falls from 0.02 to 0.01, which the tool must refuse with "C_bis steigt nicht".
        f.write("Chip;0.02\nLot;0.01\n");
    }
    const QString leistung = QStringLiteral("--leistung");
    struct Fall {
        const char *name;
        QStringList arg;
        const char *meldung;
    };
    // Each case must exit with code 1, name the problem on stderr and print no RESULT line.
    const Fall faelle[] = {
        { "ohne Leistung", { QStringLiteral("--referenz"), ref, QStringLiteral("--kurve"), ref },
            "--leistung" },
        { "ohne aktuelle Kurve", { QStringLiteral("--referenz"), ref, leistung, QStringLiteral("100") },
            "--kurve" },
        { "fallende Schichttabelle",
            { QStringLiteral("--referenz"), ref, QStringLiteral("--kurve"), ref, leistung,
                QStringLiteral("100"), QStringLiteral("--schichten"),
                dir.filePath(QStringLiteral("falsch.csv")) },
            "C_bis steigt nicht" },
        { "fehlende Datei",
            { QStringLiteral("--referenz"), dir.filePath(QStringLiteral("gibtesnicht.csv")),
                QStringLiteral("--kurve"), ref, leistung, QStringLiteral("100") },
            "gibtesnicht" },
    };
    for (const auto &f : faelle) {
        const Lauf l = Starten(f.arg);
        EXPECT_EQ(l.code, 1) << f.name;
        EXPECT_TRUE(l.fehler.contains(QString::fromUtf8(f.meldung)))
            << f.name << ": " << l.fehler.toStdString();
        EXPECT_FALSE(l.aus.contains(QStringLiteral("RESULT"))) << f.name;
    }
    // The same curve as reference and as current (To-247 table): unchanged.
    const Lauf gleich = Starten({ QStringLiteral("--referenz"), ref, QStringLiteral("--kurve"), ref, leistung,
        QStringLiteral("100"), QStringLiteral("--bauform"), QStringLiteral("TO-247") });
    EXPECT_EQ(gleich.code, 0) << gleich.fehler.toStdString();
    EXPECT_EQ(gleich.result.value(QStringLiteral("verdikt")), QStringLiteral("unveraendert"));
}

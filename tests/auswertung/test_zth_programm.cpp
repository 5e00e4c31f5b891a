// velka_auswertung zth run as a program on number files: the RESULT line against the exact device,
// the network files it writes, and the error exits.

#include "zth_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Outcome of one zth run. code stays -1 after a timeout or an abnormal exit.
struct Lauf {
    int code = -1;
    QString aus, fehler;
};

// "zth" is always put before the given arguments. QProcess passes each argument unchanged, without
// a shell.
Lauf Starten(const QStringList &argumente)
{
    QProcess p;
    p.start(qEnvironmentVariable("VELKA_BINARY_DIR") + QStringLiteral("/tools/auswertung/velka_auswertung"),
        QStringList { QStringLiteral("zth") } + argumente);
    Lauf l;
    // Waits at most 120 s. On timeout the process is killed and reaped before returning, so it
    // does not outlive this call.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return l;
    }
    l.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are read after the process has finished and are decoded as UTF-8, so messages
    // with umlauts compare as written in the tests.
    l.aus = QString::fromUtf8(p.readAllStandardOutput());
    l.fehler = QString::fromUtf8(p.readAllStandardError());
    return l;
}

// Parses the last line of the trimmed output. If it does not start with "RESULT zth ", the map is
// empty and value() then yields 0 for every key.
QMap<QString, double> ResultWerte(const QString &aus)
{
    QMap<QString, double> w;
    const QStringList zeilen = aus.trimmed().split(QLatin1Char('\n'));
    if (zeilen.isEmpty() || !zeilen.last().startsWith(QLatin1String("RESULT zth ")))
        return w;
    for (const QString &feld : zeilen.last().split(QLatin1Char(' ')).mid(2)) {
        const int i = feld.indexOf(QLatin1Char('='));
        w[feld.left(i)] = feld.mid(i + 1).toDouble();
    }
    return w;
}

// Writes a header and one row per sample: t with 10 significant digits, T fixed to one decimal, so
// the file carries 0.1 K steps. The stream is destroyed before the QFile, so it is flushed before
// the file closes. A failing ASSERT returns only from this helper.
void Schreiben(
    const QString &pfad, const std::vector<double> &t, const std::vector<double> &T, const char *trenner)
{
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QTextStream s(&f);
    s << "Zeit [s]" << trenner << "Tj [°C]\n";
    for (size_t i = 0; i < t.size(); ++i)
        s << QString::number(t[i], 'g', 10) << trenner << QString::number(T[i], 'f', 1) << "\n";
}

} // namespace

TEST(ZthProgramm, EvaluatesAStoredCurveFileAndWritesTheNetworks)
{
    QTemporaryDir tmp;
    const zth_test::Bauteil b = zth_test::Bauteile()[1];
    const auto t = zth_test::Zeitbasis();
    std::mt19937_64 zufall(3);
    const QString kurve = tmp.filePath(QStringLiteral("kurve.txt"));
    // 0.05 K noise and a transient before 30 µs. --ab 30e-6 tells the program to skip that
    // transient.
    Schreiben(kurve, t, zth_test::Messkurve(b, t, 0.05, &zufall, 30e-6), "\t");
    const Lauf l = Starten({ QStringLiteral("--kurve"), kurve, QStringLiteral("--leistung"),
        QString::number(b.leistung), QStringLiteral("--ab"), QStringLiteral("30e-6"),
        QStringLiteral("--wurzel-fenster"), QStringLiteral("1e-4:1e-3"), QStringLiteral("--foster"),
        tmp.filePath(QStringLiteral("foster.csv")), QStringLiteral("--cauer"),
        tmp.filePath(QStringLiteral("cauer.csv")), QStringLiteral("--struktur"),
        tmp.filePath(QStringLiteral("struktur.csv")) });
    ASSERT_EQ(l.code, 0) << l.fehler.toStdString();
    const auto w = ResultWerte(l.aus);
    // Every listed key must appear in the RESULT line, not only those checked for value below.
    for (const char *k : { "rth_gesamt", "rth_u90", "rth_o90", "tj0", "rth_gesamt_wurzel", "tj0_wurzel",
             "zth_ende", "terme", "rest_rms_k", "extrapoliert_anteil" })
        EXPECT_TRUE(w.contains(QLatin1String(k))) << k << "\n" << l.aus.toStdString();
    EXPECT_NEAR(w.value(QStringLiteral("rth_gesamt")) / b.rth(), 1, 0.01);
    EXPECT_NEAR(w.value(QStringLiteral("tj0")), b.temperatur(0), 0.01 * b.leistung * b.rth());
    EXPECT_LE(w.value(QStringLiteral("rth_u90")), w.value(QStringLiteral("rth_gesamt")));
    EXPECT_GE(w.value(QStringLiteral("rth_o90")), w.value(QStringLiteral("rth_gesamt")));
    EXPECT_NEAR(w.value(QStringLiteral("zth_ende")) / b.zth(10), 1, 0.01);

    // The Foster and Cauer lists both sum to Rth_gesamt; the structure function ends there.
    auto spalte = [&](const char *datei, int k) {
        std::vector<double> v;
        QFile f(tmp.filePath(QLatin1String(datei)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << datei;
        const QStringList zeilen
            = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &z : zeilen.mid(1))
            v.push_back(z.split(QLatin1Char(';')).value(k).toDouble());
        return v;
    };
    const auto rf = spalte("foster.csv", 0), rc = spalte("cauer.csv", 0), sr = spalte("struktur.csv", 0);
    ASSERT_FALSE(rf.empty());
    // One Foster row per model term, and the Cauer network has as many rows as the Foster one.
    EXPECT_EQ(double(rf.size()), w.value(QStringLiteral("terme")));
    EXPECT_EQ(rc.size(), rf.size());
    const double rth = w.value(QStringLiteral("rth_gesamt"));
    // 1e-5 relative, since the sums are rebuilt from the numbers as printed in the files.
    EXPECT_NEAR(std::accumulate(rf.begin(), rf.end(), 0.0), rth, 1e-5 * rth);
    EXPECT_NEAR(std::accumulate(rc.begin(), rc.end(), 0.0), rth, 1e-5 * rth);
    // The last structure row's first column must equal the total Rth.
    EXPECT_NEAR(sr.back(), rth, 1e-5 * rth);
}

TEST(ZthProgramm, ErrorsEndWithAMessageAndCodeOne)
{
    QTemporaryDir tmp;
    const zth_test::Bauteil b = zth_test::Bauteile()[0];
    const auto t = zth_test::Zeitbasis();
    const auto T = zth_test::Messkurve(b, t, 0, nullptr);
    const QString gut = tmp.filePath(QStringLiteral("gut.csv")),
                  kurz = tmp.filePath(QStringLiteral("kurz.csv")),
                  steigt = tmp.filePath(QStringLiteral("steigt.csv"));
    Schreiben(gut, t, T, ";");
    Schreiben(kurz, std::vector<double>(t.begin(), t.begin() + 19),
        std::vector<double>(T.begin(), T.begin() + 19), " ");
    // The temperatures reversed against the same times make the curve rise, which must be refused
    // with "fällt nicht".
    std::vector<double> Tsteigt(T.rbegin(), T.rend());
    Schreiben(steigt, t, Tsteigt, ",");
    struct Fall {
        QStringList arg;
        const char *meldung;
    };
    const QString L = QStringLiteral("--leistung"), K = QStringLiteral("--kurve");
    // Each case must end with code 1, have the message in stderr and print no RESULT on stdout.
    const Fall faelle[] = {
        { { K, tmp.filePath(QStringLiteral("fehlt.csv")), L, QStringLiteral("10") },
            "kann nicht gelesen werden" },
        { { K, kurz, L, QStringLiteral("10") }, "Zu wenige verwertbare Werte: 19" },
        { { K, gut, L, QStringLiteral("0") }, "größer als 0 W" },
        { { K, gut, L, QStringLiteral("-3") }, "--leistung: eine Zahl von 0 bis 10000000 W erwartet, nicht \"-3\"" },
        { { K, gut }, "--leistung W fehlt" },
        { { K, gut, L, QStringLiteral("zehn") }, "--leistung: eine Zahl von 0 bis" },
        // options are refused with their range, unknown ones by name
        { { K, gut, L, QStringLiteral("10"), QStringLiteral("--bootstrap"), QStringLiteral("3e9") },
            "--bootstrap: eine ganze Zahl von 20 bis 100000 (oder 0) erwartet" },
        { { K, gut, L, QStringLiteral("10"), QStringLiteral("--bootstrap"), QStringLiteral("5") },
            "--bootstrap: eine ganze Zahl von 20 bis 100000 (oder 0) erwartet" },
        { { K, gut, L, QStringLiteral("10"), QStringLiteral("--ab"), QStringLiteral("-1") },
            "--ab: eine Zahl von 0 bis 10000 s erwartet" },
        { { K, gut, L, QStringLiteral("10"), QStringLiteral("--puls"), QStringLiteral("-0.5") }, "--puls: eine Zahl von 0" },
        { { K, gut, L, QStringLiteral("10"), QStringLiteral("--toleranz"), QStringLiteral("-2") },
            "--toleranz: eine Zahl von 0" },
        { { K, gut, L, QStringLiteral("10"), QStringLiteral("--leisung"), QStringLiteral("3") },
            "unbekannte Option \"--leisung\"" },
        { { K, gut, L, QStringLiteral("10"), QStringLiteral("übrig") }, "unerwartetes Argument" },
        { { K, gut, L }, "--leistung braucht einen Wert" },
        { { K, tmp.path(), L, QStringLiteral("10") }, "ist ein Verzeichnis" },
        { { K, steigt, L, QStringLiteral("10") }, "fällt nicht" },
        { { K, gut, L, QStringLiteral("10"), QStringLiteral("--wurzel-fenster"), QStringLiteral("5e-4") },
            "--wurzel-fenster" },
        { { K, gut, QStringLiteral("--db"), gut }, "genau eine Quelle" },
        { { QStringLiteral("--db"), tmp.filePath(QStringLiteral("fehlt.fdb")), QStringLiteral("--versuch"),
              QStringLiteral("V1"), QStringLiteral("--bauteil"), QStringLiteral("1") },
            "nicht gefunden" },
        { { QStringLiteral("--db"), gut, QStringLiteral("--versuch"), QStringLiteral("V1") }, "--bauteil" },
    };
    for (const auto &f : faelle) {
        const Lauf l = Starten(f.arg);
        EXPECT_EQ(l.code, 1) << f.arg.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(l.fehler.contains(QString::fromUtf8(f.meldung))) << l.fehler.toStdString();
        EXPECT_FALSE(l.aus.contains(QLatin1String("RESULT"))) << l.aus.toStdString();
    }
}

namespace {
// Last line of the trimmed output as text, compared whole between runs.
QString ResultZeile(const QString &aus)
{
    const QStringList zeilen = aus.trimmed().split(QLatin1Char('\n'));
    return zeilen.isEmpty() ? QString() : zeilen.last();
}
// Writes the bytes unchanged, with no text-stream conversion, so marks and separators stay exactly
// as built.
void Roh(const QString &pfad, const QByteArray &inhalt)
{
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(inhalt);
}
} // namespace

TEST(ZthProgramm, ReadsOurExportsAsPointFilesAndRefusesBadLines)
{
    QTemporaryDir tmp;
    const zth_test::Bauteil b = zth_test::Bauteile()[0];
    const auto t = zth_test::Zeitbasis(181, 1e-5, 10);
    std::mt19937_64 zufall(5);
    const auto T = zth_test::Messkurve(b, t, 0.05, &zufall);
    const QString punkt = tmp.filePath(QStringLiteral("punkt.csv"));
    Schreiben(punkt, t, T, ";");
    QFile f(punkt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QByteArray komma = text;
    // Every '.' becomes ',', which gives decimal commas. The header has no '.', so only numbers
    // change.
    komma.replace('.', ',');
    Roh(tmp.filePath(QStringLiteral("komma.csv")), komma); // "1e-05;85,3" as the exports write it
    Roh(tmp.filePath(QStringLiteral("bom.csv")), QByteArray("\xEF\xBB\xBF") + komma);
    QByteArray tab = text;
    tab.replace(';', '\t');
    Roh(tmp.filePath(QStringLiteral("tab.csv")), tab);
    // Drops the header line, so the byte-order mark sits directly before the first data row.
    QByteArray ohneKopf = text.mid(text.indexOf('\n') + 1);
    Roh(tmp.filePath(QStringLiteral("bomdaten.csv")), QByteArray("\xEF\xBB\xBF") + ohneKopf);
    const QStringList L = { QStringLiteral("--leistung"), QString::number(b.leistung) };
    const Lauf ref = Starten(QStringList { QStringLiteral("--kurve"), punkt } + L);
    ASSERT_EQ(ref.code, 0) << ref.fehler.toStdString();
    // Each variant must reproduce the reference RESULT line exactly.
    for (const char *name : { "komma.csv", "bom.csv", "tab.csv", "bomdaten.csv" }) {
        const Lauf l = Starten(QStringList { QStringLiteral("--kurve"), tmp.filePath(QLatin1String(name)) } + L);
        EXPECT_EQ(l.code, 0) << name << l.fehler.toStdString();
        EXPECT_EQ(ResultZeile(l.aus), ResultZeile(ref.aus)) << name;
    }

    // a "nan" row in the middle is refused with its file line (header + 5 rows before it)
    QList<QByteArray> zeilen = komma.split('\n');
    // Index 6 is the seventh file line, because index 0 is the header. That is why the message
    // must name Zeile 7.
    zeilen[6] = "0,0002;nan";
    Roh(tmp.filePath(QStringLiteral("nan.csv")), zeilen.join('\n'));
    const Lauf l = Starten(QStringList { QStringLiteral("--kurve"), tmp.filePath(QStringLiteral("nan.csv")) } + L);
    EXPECT_EQ(l.code, 1);
    EXPECT_TRUE(l.fehler.contains(QStringLiteral("Zeile 7: kein endlicher Wert in Feld 2: \"0,0002;nan\"")))
        << l.fehler.toStdString();

    // more samples than a curve holds: refused at the row past the limit, not loaded
    QByteArray lang = "t;T\n";
    for (int i = 0; i <= 20000; ++i)
        lang += QByteArray::number(1e-5 * (i + 1), 'g', 10) + ";" + QByteArray::number(100 - 1e-3 * i, 'g', 10) + "\n";
    Roh(tmp.filePath(QStringLiteral("lang.csv")), lang);
    const Lauf l2 = Starten(QStringList { QStringLiteral("--kurve"), tmp.filePath(QStringLiteral("lang.csv")) } + L);
    EXPECT_EQ(l2.code, 1);
    EXPECT_TRUE(l2.fehler.contains(QStringLiteral("Zeile 20002: mehr als 20000 Werte"))) << l2.fehler.toStdString();

    // --help of the command
    const Lauf h = Starten({ QStringLiteral("--help") });
    EXPECT_EQ(h.code, 0);
    EXPECT_TRUE(h.aus.contains(QStringLiteral("zth --kurve DATEI --leistung W"))) << h.aus.toStdString();

    // the √t window moves only the √t comparison, not the model fit
    const Lauf w = Starten(QStringList { QStringLiteral("--kurve"), punkt, QStringLiteral("--wurzel-fenster"),
                               QStringLiteral("1e-4:1e-3") }
        + L);
    ASSERT_EQ(w.code, 0) << w.fehler.toStdString();
    const auto a = ResultWerte(ref.aus), c = ResultWerte(w.aus);
    EXPECT_EQ(a.value(QStringLiteral("rth_gesamt")), c.value(QStringLiteral("rth_gesamt")));
    EXPECT_EQ(a.value(QStringLiteral("tj0")), c.value(QStringLiteral("tj0")));
    EXPECT_NE(a.value(QStringLiteral("tj0_wurzel")), c.value(QStringLiteral("tj0_wurzel")));
}

TEST(ZthProgramm, FailedWritesExitOneAndChangeNoFile)
{
    QTemporaryDir tmp;
    const zth_test::Bauteil b = zth_test::Bauteile()[0];
    const auto t = zth_test::Zeitbasis(181, 1e-5, 10);
    const QString kurve = tmp.filePath(QStringLiteral("k.csv"));
    Schreiben(kurve, t, zth_test::Messkurve(b, t, 0, nullptr), ";");
    const QString foster = tmp.filePath(QStringLiteral("foster.csv")), cauer = tmp.filePath(QStringLiteral("cauer.csv"));
    const QStringList basis = { QStringLiteral("--kurve"), kurve, QStringLiteral("--leistung"), QStringLiteral("100") };
    struct Fall {
        QStringList ziele;
        const char *meldung;
    };
    // /dev/full is not a regular file. "fehlt/s.csv" lies in a missing directory. tmp.path() is a
    // directory. In cases 3 and 4 the Foster target itself is valid, yet no Foster file may
    // appear, because a later target fails.
    const Fall faelle[] = {
        { { QStringLiteral("--foster"), QStringLiteral("/dev/full") }, "keine gewöhnliche Datei" },
        { { QStringLiteral("--struktur"), QStringLiteral("/dev/full") }, "keine gewöhnliche Datei" },
        { { QStringLiteral("--foster"), foster, QStringLiteral("--cauer"), QStringLiteral("/dev/full") },
            "keine gewöhnliche Datei" },
        { { QStringLiteral("--foster"), foster, QStringLiteral("--struktur"), tmp.filePath(QStringLiteral("fehlt/s.csv")) },
            "kann nicht geschrieben werden" },
        { { QStringLiteral("--cauer"), cauer, QStringLiteral("--foster"), tmp.path() }, "Verzeichnis" },
    };
    for (const auto &f : faelle) {
        const Lauf l = Starten(basis + f.ziele);
        EXPECT_EQ(l.code, 1) << f.ziele.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(l.fehler.contains(QString::fromUtf8(f.meldung))) << l.fehler.toStdString();
        // Neither file may exist after any failing case, so a case must not leave one behind for
        // the next.
        EXPECT_FALSE(QFileInfo::exists(foster));
        EXPECT_FALSE(QFileInfo::exists(cauer));
    }
    // an earlier file stays as it was when a later one fails
    Roh(foster, "alt\n");
    const Lauf l = Starten(basis + QStringList { QStringLiteral("--foster"), foster, QStringLiteral("--cauer"),
                                       QStringLiteral("/dev/full") });
    EXPECT_EQ(l.code, 1);
    QFile alt(foster);
    ASSERT_TRUE(alt.open(QIODevice::ReadOnly));
    EXPECT_EQ(alt.readAll(), QByteArray("alt\n"));
    // QDir::Hidden also counts hidden files, so no leftover file of any kind may remain beside the
    // two.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // k.csv, foster.csv
}

TEST(ZthProgramm, ARecordTooShortSaysRthIsNotDetermined)
{
    QTemporaryDir tmp;
    // A 20 s stage recorded for only 10 s cannot settle.
    const zth_test::Bauteil b { { { 0.10, 0.01 }, { 0.40, 20 } }, 100, 40 }; // τ = 20 s, 10 s recorded
    const auto t = zth_test::Zeitbasis(181, 1e-5, 10);
    const QString kurve = tmp.filePath(QStringLiteral("k.csv"));
    Schreiben(kurve, t, zth_test::Messkurve(b, t, 0, nullptr), ";");
    const Lauf l = Starten({ QStringLiteral("--kurve"), kurve, QStringLiteral("--leistung"), QStringLiteral("100") });
    ASSERT_EQ(l.code, 0) << l.fehler.toStdString();
    const auto w = ResultWerte(l.aus);
    // Default -1 makes a missing rth_bestimmt key fail instead of reading as 0.
    EXPECT_EQ(w.value(QStringLiteral("rth_bestimmt"), -1), 0);
    EXPECT_LT(w.value(QStringLiteral("rth_u90")), b.rth());
    // The not-determined state must also appear in the text lines on standard output, not only in
    // the RESULT values.
    EXPECT_TRUE(l.aus.contains(QStringLiteral("Warnung: Rth nicht bestimmt"))) << l.aus.toStdString();
    EXPECT_TRUE(l.aus.contains(QStringLiteral("Rth_gesamt: nicht bestimmt, mindestens"))) << l.aus.toStdString();
}

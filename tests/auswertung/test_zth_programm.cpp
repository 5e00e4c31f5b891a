// velka_auswertung zth run as a program on number files: the RESULT line against the exact device,
// the network files it writes, and the error exits.

#include "zth_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

struct Lauf {
    int code = -1;
    QString aus, fehler;
};

Lauf Starten(const QStringList &argumente)
{
    QProcess p;
    p.start(qEnvironmentVariable("VELKA_BINARY_DIR") + QStringLiteral("/tools/auswertung/velka_auswertung"),
        QStringList { QStringLiteral("zth") } + argumente);
    Lauf l;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return l;
    }
    l.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    l.aus = QString::fromUtf8(p.readAllStandardOutput());
    l.fehler = QString::fromUtf8(p.readAllStandardError());
    return l;
}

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
    Schreiben(kurve, t, zth_test::Messkurve(b, t, 0.05, &zufall, 30e-6), "\t");
    const Lauf l = Starten({ QStringLiteral("--kurve"), kurve, QStringLiteral("--leistung"),
        QString::number(b.leistung), QStringLiteral("--ab"), QStringLiteral("30e-6"),
        QStringLiteral("--wurzel-fenster"), QStringLiteral("1e-4:1e-3"), QStringLiteral("--foster"),
        tmp.filePath(QStringLiteral("foster.csv")), QStringLiteral("--cauer"),
        tmp.filePath(QStringLiteral("cauer.csv")), QStringLiteral("--struktur"),
        tmp.filePath(QStringLiteral("struktur.csv")) });
    ASSERT_EQ(l.code, 0) << l.fehler.toStdString();
    const auto w = ResultWerte(l.aus);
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
    EXPECT_EQ(double(rf.size()), w.value(QStringLiteral("terme")));
    EXPECT_EQ(rc.size(), rf.size());
    const double rth = w.value(QStringLiteral("rth_gesamt"));
    EXPECT_NEAR(std::accumulate(rf.begin(), rf.end(), 0.0), rth, 1e-5 * rth);
    EXPECT_NEAR(std::accumulate(rc.begin(), rc.end(), 0.0), rth, 1e-5 * rth);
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
    std::vector<double> Tsteigt(T.rbegin(), T.rend());
    Schreiben(steigt, t, Tsteigt, ",");
    struct Fall {
        QStringList arg;
        const char *meldung;
    };
    const QString L = QStringLiteral("--leistung"), K = QStringLiteral("--kurve");
    const Fall faelle[] = {
        { { K, tmp.filePath(QStringLiteral("fehlt.csv")), L, QStringLiteral("10") },
            "kann nicht gelesen werden" },
        { { K, kurz, L, QStringLiteral("10") }, "Zu wenige verwertbare Werte: 19" },
        { { K, gut, L, QStringLiteral("0") }, "größer als 0 W" },
        { { K, gut, L, QStringLiteral("-3") }, "größer als 0 W" },
        { { K, gut }, "--leistung W fehlt" },
        { { K, gut, L, QStringLiteral("zehn") }, "keine Zahl" },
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

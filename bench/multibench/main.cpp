// multibench_vergleich: compares the data records that simulated benches saw acknowledged (their
// --ack-file files) with the MESSDATEN rows of the database all clients stored into, and prints the
// figures of scripts/multibench.
//   multibench_vergleich --db host[/port]:/path/FILE.FDB --sekunden S --neustarts N
//                        ACKFILE[@MARK] ...
// The password comes from VELKA_FB_PASSWORD. MARK is the number of lines the ack file had when the
// database server was restarted: every bench must have acknowledged records after it (it went on by
// itself). A record's natural key: test key, time, cycle, event, device, string (devices of one
// string of up to eight, so the position is the device number).
// Last line: RESULT multibench benches=<n> acknowledged=<n> stored=<n> lost=<n> duplicates=<n>
//            server_restarts=<n> records_per_s=<n> after_restart_min=<n>
#include "fbdatabase.h"
#include "../common/quittungsschluessel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSet>

#include <cstdio>
#include <map>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString db;
    double sekunden = 0;
    int neustarts = 0;
    QStringList ackDateien;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            db = args[++i];
        else if (args[i] == QLatin1String("--sekunden") && i + 1 < args.size())
            sekunden = args[++i].toDouble();
        else if (args[i] == QLatin1String("--neustarts") && i + 1 < args.size())
            neustarts = args[++i].toInt();
        else
            ackDateien << args[i];
    }
    const int doppelpunkt = db.indexOf(QLatin1Char(':'));
    if (doppelpunkt <= 0 || ackDateien.isEmpty()) {
        std::fprintf(stderr, "usage: multibench_vergleich --db host:/path --sekunden S --neustarts N ACK[@MARK]...\n");
        return 1;
    }
    std::map<QString, int> erwartet;
    long nachNeustartMin = -1;
    for (const QString &a : qAsConst(ackDateien)) {
        const int at = a.lastIndexOf(QLatin1Char('@'));
        const QString pfad = at > 0 ? a.left(at) : a;
        const long marke = at > 0 ? a.mid(at + 1).toLong() : 0;
        QFile f(pfad);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "multibench: %s cannot be read\n", qPrintable(pfad));
            return 1;
        }
        long zeilen = 0;
        while (!f.atEnd()) {
            const QString s = QuittungSchluessel(f.readLine().trimmed(), 8);
            if (s.isEmpty())
                continue;
            ++zeilen;
            ++erwartet[s];
        }
        const long nach = zeilen - marke;
        nachNeustartMin = nachNeustartMin < 0 ? nach : std::min(nachNeustartMin, nach);
    }

    FbConnectionParams p;
    p.host = db.left(doppelpunkt);
    p.database = db.mid(doppelpunkt + 1);
    p.user = QStringLiteral("SYSDBA");
    p.password = qEnvironmentVariable("VELKA_FB_PASSWORD");
    p.charset = QStringLiteral("WIN1252");
    std::map<QString, int> gespeichert;
    {
        FbDatabase d;
        if (!d.connect(p)) {
            std::fprintf(stderr, "multibench: %s\n", qPrintable(d.lastError()));
            return 1;
        }
        FbQuery q(d, QStringLiteral("select AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, EREIGNIS, BAUTEILNR, STRANG from MESSDATEN"));
        if (!q.exec()) {
            std::fprintf(stderr, "multibench: %s\n", qPrintable(q.lastError()));
            return 1;
        }
        while (q.next())
            ++gespeichert[GespeicherterSchluessel(q.value(0).toInt(), q.value(1).toDateTime(), q.value(2).toInt(),
                q.value(3).toInt(), q.value(4).toInt(), q.value(5).toInt())];
        q.close();
        d.disconnect();
    }
    FbDatabase::EngineBeenden();
    long ack = 0, stored = 0, lost = 0, duplicates = 0;
    int gezeigt = 0;
    for (const auto &e : erwartet) {
        ack += e.second;
        if (!gespeichert.count(e.first)) {
            lost += e.second;
            if (gezeigt++ < 5)
                std::fprintf(stderr, "lost: %s\n", qPrintable(e.first));
        }
    }
    for (const auto &g : gespeichert) {
        stored += g.second;
        if (g.second > 1)
            duplicates += g.second - 1;
    }
    std::printf("RESULT multibench benches=%d acknowledged=%ld stored=%ld lost=%ld duplicates=%ld "
                "server_restarts=%d records_per_s=%.0f after_restart_min=%ld\n",
        int(ackDateien.size()), ack, stored, lost, duplicates, neustarts, sekunden > 0 ? ack / sekunden : 0.0,
        nachNeustartMin);
    return lost == 0 && duplicates == 0 && (neustarts == 0 || nachNeustartMin > 0) ? 0 : 2;
}

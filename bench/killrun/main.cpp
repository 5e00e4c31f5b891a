// killrun: nothing the client acknowledged to the bench is lost, and nothing is stored twice, however
// the client ends. The simulated bench runs a test at full speed on a loopback port and writes every
// data record the client acknowledged (by its next command) to a file. Velka_Client (offscreen, a
// fresh database) fetches and stores them and is killed with SIGKILL at random moments, some of
// them right after its start while it replays its journal; it is started again each time. At the
// end the bench stops, the client stores what is left and is ended in order (SIGTERM). Then every
// acknowledged record must be in MESSDATEN exactly once (same test, time, cycle, event, device and
// string).
//   killrun [--kills N] [--seed S] [--max-ms M]   (default 20 kills, up to 3000 ms apart)
// Options for the other kill moments: --fsize-limit (a file-size limit of the client's process while
// it runs, so journal writes fail) and --readonly-data (every second kill, the next client starts
// while the journal's place is taken and cannot open it for a while: it must acknowledge nothing
// then, and take the journal up by itself once it is back). Both must lose nothing either.
// Last line: RESULT killrun kills=<n> acknowledged=<n> stored=<n> lost=<n> duplicates=<n>
#include "fbdatabase.h"
#include "../common/quittungsschluessel.h"
#include "messjournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void warten(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int kills = 20, maxMs = 3000;
    quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
    bool fsizeLimit = false, readonlyData = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kills") == 0 && i + 1 < argc)
            kills = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = quint32(std::atoll(argv[++i]));
        else if (std::strcmp(argv[i], "--max-ms") == 0 && i + 1 < argc)
            maxMs = std::max(200, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--fsize-limit") == 0)
            fsizeLimit = true;
        else if (std::strcmp(argv[i], "--readonly-data") == 0)
            readonlyData = true;
    }
    QRandomGenerator zufall(seed);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    tmp.setAutoRemove(!qEnvironmentVariableIsSet("KILLRUN_KEEP"));
    if (!tmp.autoRemove())
        std::printf("killrun: working directory %s kept\n", qPrintable(tmp.path()));
    const QString appDir = tmp.filePath(QStringLiteral("app"));
    const QString ackPfad = tmp.filePath(QStringLiteral("acknowledged.txt"));
    QDir().mkpath(appDir + QStringLiteral("/Config"));
    QDir().mkpath(tmp.filePath(QStringLiteral("locks")));
    QFile::copy(QStringLiteral(CLIENT_EXE), appDir + QStringLiteral("/Velka_Client"));
    QFile::copy(QStringLiteral(ZEITBASIS_DATEI), appDir + QStringLiteral("/Abkuehlkurve_T.csv"));
    QFile(appDir + QStringLiteral("/Velka_Client")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The bench: one string of four devices, a record per device and cycle, as fast as it can.
    QProcess sim;
    sim.setStandardErrorFile(tmp.filePath(QStringLiteral("benchsim.log")));
    sim.start(QStringLiteral(BENCHSIM_EXE),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--acceleration"), QStringLiteral("0"),
            QStringLiteral("--strings"), QStringLiteral("1"), QStringLiteral("--devices"), QStringLiteral("4"),
            QStringLiteral("--record-every"), QStringLiteral("1"), QStringLiteral("--curve-every"),
            QStringLiteral("1000000"), QStringLiteral("--queue-limit"), QStringLiteral("3000"),
            QStringLiteral("--ack-file"), ackPfad });
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "killrun: simulator did not start\n");
        return 1;
    }
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                                          .match(QString::fromLatin1(sim.readLine()));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "killrun: simulator printed no loopback port\n");
        return 1;
    }
    QFile ini(appDir + QStringLiteral("/Config/BRENMAR.INI"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[Velka]\r\nIPAdresse=127.0.0.1\r\nPort=%1\r\n[Programm]\r\nFullscreen=0\r\n"
                             "Anzahl_straenge=1\r\nAnzahl_DUT_Strang1=4\r\nAnzahl_DUT_Strang2=0\r\nAnzahl_DUT_Strang3=0\r\n")
                  .arg(m.captured(1))
                  .toLatin1());
    ini.close();
    QProcess seedProc;
    seedProc.setWorkingDirectory(appDir);
    seedProc.start(QStringLiteral(DEMOSEED_EXE), QStringList());
    if (!seedProc.waitForFinished(60000) || seedProc.exitCode() != 0) {
        std::fprintf(stderr, "killrun: demo test not stored: %s\n", seedProc.readAll().constData());
        return 1;
    }
    const QString journal = appDir + QStringLiteral("/Data/Messjournal.txt");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELKA_NONINTERACTIVE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELKA_LOCK_DIR"), tmp.filePath(QStringLiteral("locks")));
    auto starten = [&](bool ersterStart) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = env;
        if (ersterStart) {
            // The first start sends the test and starts its recording; later starts find it running.
            e.insert(QStringLiteral("VELKA_DEMO_AUTOSTART"), QStringLiteral("DEMO-1"));
            e.insert(QStringLiteral("VELKA_DEMO_AUFZEICHNUNG_S"), QStringLiteral("100000"));
        }
        p->setProcessEnvironment(e);
        p->setWorkingDirectory(appDir);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(tmp.filePath(QStringLiteral("client.out")), QIODevice::Append);
        p->start(appDir + QStringLiteral("/Velka_Client"), QStringList());
        p->waitForStarted(10000);
        return p;
    };
    auto acknowledged = [&] {
        QFile f(ackPfad);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
    };

    auto client = starten(true);
    std::printf("killrun: simulator on loopback port %s, seed %u, %d kills\n", qPrintable(m.captured(1)),
        seed, kills);
    std::fflush(stdout);
    // Until the recording runs and the first records are acknowledged.
    QElapsedTimer anlauf;
    anlauf.start();
    while (acknowledged() < 20 && anlauf.elapsed() < 60000)
        warten(200);
    if (acknowledged() < 20) {
        std::fprintf(stderr, "killrun: no records acknowledged after a minute\n");
        client->kill();
        client->waitForFinished(5000);
        sim.kill();
        sim.waitForFinished(5000);
        return 1;
    }
    rlimit altLimit {};
    getrlimit(RLIMIT_FSIZE, &altLimit);
    int getoetet = 0, imNachholen = 0, ohneJournalQuittiert = 0;
    for (int k = 0; k < kills; ++k) {
        // Every third kill comes at the start, while the client opens its journal and stores what it
        // holds; the others once it fetches records again.
        const bool amStart = k % 3 == 2;
        if (!amStart) {
            const int vorher = acknowledged();
            QElapsedTimer t;
            t.start();
            while (acknowledged() == vorher && t.elapsed() < 30000)
                warten(20);
        }
        const int ms = amStart ? int(zufall.bounded(1000, 4000)) : int(zufall.bounded(0, maxMs));
        const bool sonderfall = (fsizeLimit || readonlyData) && k % 2 == 1;
        if (sonderfall && readonlyData) {
            // Killed, then started again while the journal's place is taken (a file it cannot open,
            // as in a read-only directory): it polls the bench but fetches nothing, and takes its
            // journal up by itself once the file is back, rows left by the killed one included.
            ::kill(pid_t(client->processId()), SIGKILL);
            client->waitForFinished(10000);
            ++getoetet;
            QFile::rename(journal, journal + QStringLiteral(".weg"));
            QDir().mkpath(journal);
            client = starten(false);
            warten(1500);
            const int vorher = acknowledged();
            warten(1500);
            if (acknowledged() != vorher) {
                std::fprintf(stderr, "killrun: %d records acknowledged without a journal\n", acknowledged() - vorher);
                ohneJournalQuittiert += acknowledged() - vorher;
            }
            QDir().rmdir(journal);
            QFile::rename(journal + QStringLiteral(".weg"), journal);
            // Fetching again before the next kill.
            QElapsedTimer t;
            t.start();
            const int danach = acknowledged();
            while (acknowledged() == danach && t.elapsed() < 30000)
                warten(20);
            if (acknowledged() == danach)
                std::fprintf(stderr, "killrun: no record fetched after the journal came back\n");
        }
        warten(ms);
        if (TMessJournal::offeneEintraege(journal) > 0)
            ++imNachholen;
        ::kill(pid_t(client->processId()), SIGKILL);
        client->waitForFinished(10000);
        ++getoetet;
        if (fsizeLimit && k % 2 == 0) {
            // The next client runs under a file-size limit a little above the journal's size: its
            // journal writes fail after a while (killed then, or in the middle of a write).
            rlimit eng = altLimit;
            eng.rlim_cur = rlim_t(QFileInfo(journal).size() + 600 * 1024);
            setrlimit(RLIMIT_FSIZE, &eng); // inherited by the child
            std::signal(SIGXFSZ, SIG_IGN);
            client = starten(false);
            setrlimit(RLIMIT_FSIZE, &altLimit);
        } else {
            client = starten(false);
        }
        std::printf("kill %d %s %d ms, %d acknowledged so far\n", k + 1, amStart ? "at the start, after" : "while fetching, after", ms, acknowledged());
        std::fflush(stdout);
    }
    // The end: the bench stops sending, the client stores what is left and ends in order.
    warten(2000);
    sim.terminate();
    sim.waitForFinished(10000);
    QElapsedTimer rest;
    rest.start();
    while (TMessJournal::offeneEintraege(journal) > 0 && rest.elapsed() < 120000)
        warten(200);
    warten(1000);
    client->terminate();
    if (!client->waitForFinished(30000)) {
        client->kill();
        client->waitForFinished(5000);
    }

    // Compare.
    std::map<QString, int> erwartet;
    {
        QFile f(ackPfad);
        f.open(QIODevice::ReadOnly);
        while (!f.atEnd()) {
            const QString s = QuittungSchluessel(f.readLine().trimmed(), 4);
            if (!s.isEmpty())
                ++erwartet[s];
        }
    }
    QString fehler;
    if (!FbDatabase::SetupEmbeddedRoot(tmp.filePath(QStringLiteral("fbroot")), QString(), &fehler)) {
        std::fprintf(stderr, "killrun: %s\n", qPrintable(fehler));
        return 1;
    }
    std::map<QString, int> gespeichert;
    {
        FbDatabase db;
        FbConnectionParams params;
        params.database = appDir + QStringLiteral("/Data/DB_VelkaAK.FDB");
        if (!db.connect(params)) {
            std::fprintf(stderr, "killrun: %s\n", qPrintable(db.lastError()));
            return 1;
        }
        FbQuery q(db, QStringLiteral("select AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, EREIGNIS, BAUTEILNR, STRANG "
                                     "from MESSDATEN"));
        if (!q.exec()) {
            std::fprintf(stderr, "killrun: %s\n", qPrintable(q.lastError()));
            return 1;
        }
        while (q.next())
            ++gespeichert[GespeicherterSchluessel(q.value(0).toInt(), q.value(1).toDateTime(), q.value(2).toInt(),
                q.value(3).toInt(), q.value(4).toInt(), q.value(5).toInt())];
        q.close();
        db.disconnect();
    }
    FbDatabase::EngineBeenden();
    long ack = 0, stored = 0, lost = 0, duplicates = 0;
    int gezeigt = 0;
    for (const auto &e : erwartet) {
        ack += e.second;
        const auto it = gespeichert.find(e.first);
        if (it == gespeichert.end()) {
            lost += e.second;
            if (gezeigt++ < 5)
                std::fprintf(stderr, "lost: %s\n", qPrintable(e.first));
            continue;
        }
        ++stored;
        if (e.second > 1)
            std::fprintf(stderr, "acknowledged %d times: %s\n", e.second, qPrintable(e.first));
    }
    for (const auto &g : gespeichert)
        if (g.second > 1)
            duplicates += g.second - 1;
    std::printf("kills while rows waited in the journal: %d; rows in the database: %zu\n", imNachholen,
        gespeichert.size());
    std::printf("RESULT killrun kills=%d acknowledged=%ld stored=%ld lost=%ld duplicates=%ld\n", getoetet, ack,
        stored, lost, duplicates);
    std::fflush(stdout);
    if (readonlyData)
        std::printf("records acknowledged while the journal could not be opened: %d\n", ohneJournalQuittiert);
    return lost == 0 && duplicates == 0 && ohneJournalQuittiert == 0 ? 0 : 2;
}

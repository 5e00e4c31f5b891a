// The real executables: single instance without arguments, any number with an argument (the log
// name carries it), "1026" reaches the running window, a missing database is never created
// unasked, and SIGTERM, SIGINT and SIGHUP end a program in order at any moment.
#include "fbdatabase.h"
#include "platform/processes.h"
#include "messjournal.h"
#include "speicherspool.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

struct ClientRun : ::testing::Test {
    QTemporaryDir tmp;
    QString app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        app = tmp.path() + QStringLiteral("/bench/app");
        ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Config")));
        // The bench is expected on loopback, where nothing listens.
        QFile ini(app + QStringLiteral("/Config/BRENMAR.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Velka]\r\nIPAdresse=127.0.0.1\r\nPort=1\r\n");
        ini.close();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELKA_NONINTERACTIVE"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELKA_LOCK_DIR"), tmp.path() + QStringLiteral("/run"));
        qputenv("VELKA_LOCK_DIR", (tmp.path() + QStringLiteral("/run")).toLocal8Bit());
    }
    void TearDown() override { qunsetenv("VELKA_LOCK_DIR"); }

    // The programs never create a database unasked: the test creates it as the demo does.
    void datenbankAnlegen()
    {
        QProcess seed;
        seed.setWorkingDirectory(app);
        seed.start(QStringLiteral(VELKA_DEMOSEED_EXE), { QStringLiteral("--nur-datenbank") });
        ASSERT_TRUE(seed.waitForFinished(60000));
        ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
    }
    QString datenbank() const { return app + QStringLiteral("/Data/DB_VelkaAK.FDB"); }

    // autoQuitMs 0: runs until it is ended.
    std::unique_ptr<QProcess> start(const QStringList &args, int autoQuitMs,
        const QString &exe = QStringLiteral(VELKA_CLIENT_EXE), bool unattended = true)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = env;
        if (autoQuitMs > 0)
            e.insert(QStringLiteral("VELKA_AUTOQUIT_MS"), QString::number(autoQuitMs));
        if (!unattended)
            e.remove(QStringLiteral("VELKA_NONINTERACTIVE"));
        p->setProcessEnvironment(e);
        p->setWorkingDirectory(app);
        p->start(exe, args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }
    bool showSocketUp(const QString &programm) const
    {
        return !QDir(tmp.path() + QStringLiteral("/run"))
                    .entryList({ programm + QStringLiteral("-*.show") }, QDir::System)
                    .isEmpty();
    }
    QString logPath(const QString &base) const
    {
        return tmp.path() + QStringLiteral("/bench/Gemeinsame Dateien/VELKA_CLIENT/") + base
            + QDate::currentDate().toString(QStringLiteral("_yyMMdd")) + QStringLiteral(".Log");
    }
};

bool waitFor(const std::function<bool()> &cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return cond();
}

} // namespace

TEST_F(ClientRun, OneInstanceWithoutArgumentsAnyNumberWithAnArgument)
{
    datenbankAnlegen();
    auto first = start({}, 20000);
    // Running once its show socket is up.
    const QString socketDir = tmp.path() + QStringLiteral("/run");
    ASSERT_TRUE(waitFor(
        [&] {
            return !QDir(socketDir)
                        .entryList({ QStringLiteral("VELKA_CLIENT-*.show") }, QDir::System)
                        .isEmpty();
        },
        15000))
        << first->readAllStandardError().toStdString();

    auto second = start({}, 20000);
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(second->readAllStandardError())
                    .contains(QStringLiteral("VELKA_CLIENT läuft bereits auf diesem Rechner")));

    auto withArg = start({ QStringLiteral("2") }, 1500);
    ASSERT_TRUE(withArg->waitForFinished(15000));
    EXPECT_EQ(withArg->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(withArg->exitCode(), 0) << withArg->readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(logPath(QStringLiteral("VELKA_CLIENT_2"))));

    // "1026" from another program reaches the first window (and only that one runs).
    EXPECT_GE(FindProcess(QStringLiteral(VELKA_CLIENT_EXE)), 0);
    EXPECT_TRUE(StartOrShow(QStringLiteral("Velka CLIENT"), QStringLiteral(VELKA_CLIENT_EXE), SW_SHOW));

    // SIGTERM closes the first instance in order; its log carries no argument.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(15000)) << first->readAllStandardError().toStdString();
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(QFile::exists(logPath(QStringLiteral("VELKA_CLIENT"))));
    // The lock is free again: a new start without arguments runs.
    auto again = start({}, 500);
    ASSERT_TRUE(again->waitForFinished(15000));
    EXPECT_EQ(again->exitCode(), 0) << again->readAllStandardError().toStdString();
}

TEST_F(ClientRun, MissingSettingsFileEndsUnattendedStartWithAbort)
{
    QFile::remove(app + QStringLiteral("/Config/BRENMAR.INI"));
    auto p = start({}, 500);
    ASSERT_TRUE(p->waitForFinished(15000));
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(p->readAllStandardError())
                    .contains(QStringLiteral("INI-File nicht gefunden. Programm wird beendet.")));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("/Config/BRENMAR.INI")));
}

TEST_F(ClientRun, AMissingDatabaseIsNotCreatedAndTheStartEndsWithTheMessage)
{
    auto p = start({}, 500);
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitCode(), 1);
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    // Unattended, the question takes its safe answer; the reason then stands as a modal message.
    EXPECT_TRUE(err.contains(
        QStringLiteral("Datenbank %1 existiert nicht. Neue leere Datenbank anlegen?").arg(datenbank())))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Kann Datenbank nicht öffnen"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(datenbank()));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("/Data/firebird"))) << "nothing is created on \"Nein\"";
}

// A database for another program version: the message is shown and logged, and after its wait of
// 5 s the program ends by itself, also when someone sits at the screen (no OK to wait for): a bench
// PC started unattended is never held by a dialog.
TEST_F(ClientRun, AWrongDatabaseVersionEndsTheProgramAfterTheWait)
{
    datenbankAnlegen();
    // The plant's own update script makes the database one of another version.
    QFile skript(app + QStringLiteral("/Config/UPDATE.SQL"));
    ASSERT_TRUE(skript.open(QIODevice::WriteOnly));
    skript.write("update DBVERSION set VERSIONSNR = '3.9';\n");
    skript.close();
    for (const QString &exe : { QStringLiteral(VELKA_CLIENT_EXE), QStringLiteral(VELKA_ADMIN_EXE) }) {
        QElapsedTimer uhr;
        uhr.start();
        auto p = start({}, 0, exe, false);
        ASSERT_TRUE(p->waitForFinished(60000)) << exe.toStdString() << " still waits";
        EXPECT_GE(uhr.elapsed(), 4500) << "the message stands for its wait";
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 1);
    }
    QFile log(logPath(QStringLiteral("VELKA_CLIENT")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(log.readAll()).contains(QStringLiteral("wird ben")));
}

// Whether the process has blocked SIGTERM, as our programs do first thing in main (the signals are
// then taken by the program's own signal thread).
static bool signaleGesperrt(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &zeile : status.readAll().split('\n'))
        if (zeile.startsWith("SigBlk:"))
            return (zeile.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// Each program, each of the three signals, at several moments: the program ends within 5 s in
// order (log closed, settings written, lock released) and the next start opens the database.
TEST_F(ClientRun, SignalsEndTheProgramsInOrderAtAnyMoment)
{
    datenbankAnlegen();
    struct Fall {
        const char *programm;
        QString exe;
        int signal;
        const char *moment; // "start", "idle", "beide" (the other program holds the database),
                            // "dialog" (a modal question is open)
    };
    const QString client = QStringLiteral(VELKA_CLIENT_EXE), admin = QStringLiteral(VELKA_ADMIN_EXE);
    const Fall faelle[] = {
        { "VELKA_CLIENT", client, SIGTERM, "start" },
        { "VELKA_CLIENT", client, SIGTERM, "idle" },
        { "VELKA_CLIENT", client, SIGINT, "idle" },
        { "VELKA_CLIENT", client, SIGHUP, "start" },
        { "VELKA_CLIENT", client, SIGTERM, "beide" },
        { "VELKA_ADMIN", admin, SIGTERM, "idle" },
        { "VELKA_ADMIN", admin, SIGINT, "start" },
        { "VELKA_ADMIN", admin, SIGHUP, "beide" },
        { "VELKA_CLIENT", client, SIGTERM, "dialog" },
    };
    for (const Fall &f : faelle) {
        const std::string name
            = std::string(f.programm) + " signal " + std::to_string(f.signal) + " " + f.moment;
        SCOPED_TRACE(name);
        const QString moment = QString::fromLatin1(f.moment);
        // "dialog": the database is missing and an operator is asked whether to create one.
        const QString verschoben = datenbank() + QStringLiteral(".weg");
        if (moment == QStringLiteral("dialog"))
            ASSERT_TRUE(QFile::rename(datenbank(), verschoben));
        std::unique_ptr<QProcess> anderes;
        if (moment == QStringLiteral("beide")) {
            anderes = start({}, 0, f.exe == client ? admin : client);
            ASSERT_TRUE(waitFor(
                [&] {
                    return showSocketUp(
                        f.exe == client ? QStringLiteral("VELKA_ADMIN") : QStringLiteral("VELKA_CLIENT"));
                },
                30000));
        }
        auto p = start({}, 0, f.exe, moment != QStringLiteral("dialog"));
        // "start": during the start-up steps, once the program has taken the signals over (until then
        // the system's loader is still at work and no program can act on a signal); a busy machine
        // may take seconds to get there.
        if (moment == QStringLiteral("start")) {
            ASSERT_TRUE(waitFor([&] { return signaleGesperrt(p->processId()); }, 30000));
            waitFor([] { return false; }, 300);
        }
        else if (moment == QStringLiteral("dialog"))
            waitFor([] { return false; }, 3000);
        else
            ASSERT_TRUE(waitFor([&] { return showSocketUp(QString::fromLatin1(f.programm)); }, 30000));
        ASSERT_EQ(p->state(), QProcess::Running);
        ::kill(pid_t(p->processId()), f.signal);
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(p->waitForFinished(10000)) << "still running 10 s after the signal";
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << p->readAllStandardError().toStdString();
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        // The log is closed in order.
        QFile log(logPath(QString::fromLatin1(f.programm)));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> zeilen = log.readAll().trimmed().split('\n');
        EXPECT_TRUE(zeilen.last().contains("Closed Logfile")) << zeilen.last().toStdString();
        if (moment == QStringLiteral("dialog")) {
            EXPECT_FALSE(QFile::exists(datenbank())) << "no database created behind the operator's back";
            ASSERT_TRUE(QFile::rename(verschoben, datenbank()));
        }
        // The settings were written, the lock is free and the database opens again.
        QFile ini(app + QStringLiteral("/Config/BRENMAR.INI"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains("[PROGRAMM]"));
        auto again = start({}, 800, f.exe);
        ASSERT_TRUE(again->waitForFinished(30000));
        EXPECT_EQ(again->exitCode(), 0) << again->readAllStandardError().toStdString();
        if (anderes) {
            anderes->terminate();
            ASSERT_TRUE(anderes->waitForFinished(10000));
            EXPECT_EQ(anderes->exitCode(), 0);
        }
    }
}

// SIGTERM while the client stores a large backlog of rows the database could not take earlier (the
// spool of an earlier version, taken into the journal at the start): the client ends in order
// without working off the backlog (its rows are safe in the journal), and the next start stores
// the rest. No row is lost and none is stored twice.
TEST_F(ClientRun, SigtermWhileStoringABacklogLosesNoRow)
{
    datenbankAnlegen();
    const int n = 30000;
    const QString spool = app + QStringLiteral("/Data/Speicher_Spool.txt");
    {
        QByteArray text;
        for (int i = 1; i <= n; ++i) {
            const TSpoolZeile z { QStringLiteral("EV"),
                { 7, i, QDateTime(QDate(2025, 3, 1), QTime(12, 0)).addSecs(i), 4, QStringLiteral("DZyklus"),
                    1, 1, 250.0, 12.5 } };
            text += TSpeicherSpool::zeileText(z).toUtf8() + '\n';
        }
        QFile f(spool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(text), text.size());
    }
    const QString journal = app + QStringLiteral("/Data/Messjournal.txt");
    auto p = start({}, 0);
    // The replay has committed its first rows.
    ASSERT_TRUE(waitFor(
        [&] {
            const int offen = TMessJournal::offeneEintraege(journal);
            return offen > 0 && offen < n;
        },
        60000))
        << p->readAllStandardError().toStdString();
    ::kill(pid_t(p->processId()), SIGTERM);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(p->waitForFinished(30000)) << "still running 30 s after SIGTERM";
    EXPECT_LT(t.elapsed(), 10000) << "the rows are safe in the journal and wait for the next start";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(spool)) << "taken into the journal";
    EXPECT_GT(TMessJournal::offeneEintraege(journal), 0)
        << "the replay was over before the signal; the test shows nothing";

    // The next start stores what was left.
    auto weiter = start({}, 0);
    EXPECT_TRUE(waitFor([&] { return showSocketUp(QStringLiteral("VELKA_CLIENT")); }, 30000));
    EXPECT_TRUE(waitFor([&] { return TMessJournal::offeneEintraege(journal) == 0; }, 240000))
        << "the rest was not stored";
    weiter->terminate();
    ASSERT_TRUE(weiter->waitForFinished(30000));
    EXPECT_EQ(weiter->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(weiter->exitCode(), 0) << weiter->readAllStandardError().toStdString();

    QString fehler;
    ASSERT_TRUE(FbDatabase::SetupEmbeddedRoot(tmp.path() + QStringLiteral("/fbroot"), QString(), &fehler))
        << fehler.toStdString();
    FbDatabase db;
    FbConnectionParams params;
    params.database = datenbank();
    ASSERT_TRUE(db.connect(params)) << db.lastError().toStdString();
    FbQuery q(db,
        QStringLiteral("select count(distinct ZYKLUSNR), count(*), min(ZYKLUSNR), max(ZYKLUSNR) "
                       "from MESSDATEN where AUFTRAGKEY = 7"));
    ASSERT_TRUE(q.exec() && q.next()) << q.lastError().toStdString();
    EXPECT_EQ(q.value(0).toInt(), n);
    EXPECT_EQ(q.value(1).toInt(), n) << "nothing stored twice";
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value(3).toInt(), n);
    q.close();
    db.disconnect();
}

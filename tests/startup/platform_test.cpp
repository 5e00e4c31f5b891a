// Platform layer: the single-instance lock, the process list and the "1026" show socket.
#include "korvlib_str.h"
#include "platform/processes.h"
#include "platform/showraiseserver.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

bool waitFor(const std::function<bool()> &cond, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return cond();
}

struct RuntimeDirFixture : ::testing::Test {
    QTemporaryDir tmp;
    void SetUp() override { qputenv("VELKA_LOCK_DIR", tmp.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("VELKA_LOCK_DIR"); }
};

} // namespace

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstReleases)
{
    QTemporaryDir tmp;
    SingleInstanceLock first, second;
    EXPECT_EQ(first.acquire(tmp.path(), QStringLiteral("VELKA_CLIENT")), SingleInstanceLock::State::Acquired);
    EXPECT_EQ(
        second.acquire(tmp.path(), QStringLiteral("VELKA_CLIENT")), SingleInstanceLock::State::HeldByOther);
    // Another program has its own lock.
    EXPECT_EQ(second.acquire(tmp.path(), QStringLiteral("VELKA_ADMIN")), SingleInstanceLock::State::Acquired);
    second.release();
    first.release();
    EXPECT_EQ(
        second.acquire(tmp.path(), QStringLiteral("VELKA_CLIENT")), SingleInstanceLock::State::Acquired);
    EXPECT_EQ(first.acquire(QString(), QString()), SingleInstanceLock::State::Error);
}

TEST(SingleInstance, LockOfACrashedProcessIsTakenOver)
{
    QTemporaryDir tmp;
    // A PID that surely ran and has ended.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), QStringList());
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());

    QFile stale(tmp.path() + QStringLiteral("/VELKA_CLIENT.lock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(
        QByteArray::number(deadPid) + "\nVelka_Client\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();

    SingleInstanceLock lock;
    EXPECT_EQ(lock.acquire(tmp.path(), QStringLiteral("VELKA_CLIENT")), SingleInstanceLock::State::Acquired);
    EXPECT_TRUE(lock.held());
}

TEST(Processes, FindProcessByExecutableName)
{
    const QString self = QCoreApplication::applicationFilePath();
    const int i = FindProcess(self);
    ASSERT_GE(i, 0);
    EXPECT_EQ(ListProcesses().at(i).exeName, QFileInfo(self).fileName().toUpper());
    // The Windows form of a name finds the same program.
    EXPECT_GE(
        FindProcess(QStringLiteral("C:\\x\\") + QFileInfo(self).fileName() + QStringLiteral(".exe")), 0);
    EXPECT_EQ(FindProcess(QStringLiteral("/nowhere/No_Such_Program_4711")), -1);
}

TEST(Processes, FindProcessByPathKnowsOnlyThatExecutableFile)
{
    const QString self = QCoreApplication::applicationFilePath();
    const int i = FindProcessByPath(self);
    ASSERT_GE(i, 0);
    // Another test of this executable may run beside it: the process found runs this very file.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(ListProcesses().at(i).pid)).canonicalFilePath(),
        QFileInfo(self).canonicalFilePath());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The Windows form and a link name the same file.
    EXPECT_GE(FindProcessByPath(self + QStringLiteral(".exe")), 0);
    const QString link = tmp.filePath(QStringLiteral("verweis"));
    ASSERT_TRUE(QFile::link(self, link));
    EXPECT_GE(FindProcessByPath(link), 0);
    // The same program in another directory does not run, though its name does.
    const QString kopie = tmp.filePath(QFileInfo(self).fileName());
    ASSERT_TRUE(QFile::copy(self, kopie));
    EXPECT_GE(FindProcess(kopie), 0);
    EXPECT_EQ(FindProcessByPath(kopie), -1);
    EXPECT_EQ(FindProcessByPath(QString()), -1);
}

TEST_F(RuntimeDirFixture, ShowRaiseServerTakesOnly1026WithAMatchingCaption)
{
    // A socket left behind by a crashed instance is cleared away.
    QFile leftover(tmp.path() + QStringLiteral("/VELKA_CLIENT-999999999.show"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    ShowRaiseServer server;
    server.setCaptionProvider(
        []() { return QStringLiteral("Velka CLIENT (build 1.2.3.4 brenmar elektronik)"); });
    ASSERT_TRUE(server.listen(QStringLiteral("VELKA_CLIENT")));
    EXPECT_FALSE(leftover.exists());
    EXPECT_TRUE(server.socketPath().startsWith(tmp.path()));
    int raised = 0;
    QObject::connect(&server, &ShowRaiseServer::showRaiseRequested, [&raised]() { ++raised; });

    EXPECT_TRUE(SendShowRaise(server.socketPath(), QStringLiteral("velka client")));
    EXPECT_TRUE(waitFor([&] { return raised == 1; }));

    EXPECT_TRUE(SendShowRaise(server.socketPath(), QStringLiteral("Velka ADMIN"))); // other caption
    {
        // A message other than 1026 does nothing.
        QLocalSocket s;
        s.connectToServer(server.socketPath());
        ASSERT_TRUE(s.waitForConnected(1000));
        s.write("1027\n");
        s.waitForBytesWritten(1000);
        s.disconnectFromServer();
    }
    EXPECT_TRUE(SendShowRaise(server.socketPath(), QString())); // no filter: any window
    EXPECT_TRUE(waitFor([&] { return raised == 2; }));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(raised, 2);
}

TEST_F(RuntimeDirFixture, StartOrShowRaisesARunningProgramOrStartsIt)
{
    EXPECT_FALSE(StartOrShow(QStringLiteral("x"), QString()));
    EXPECT_FALSE(StartOrShow(QStringLiteral("x"), tmp.path() + QStringLiteral("/Missing_Program")));

    // This test program is "running": its show socket receives the request.
    const QString self = QCoreApplication::applicationFilePath();
    ShowRaiseServer server;
    server.setCaptionProvider([]() { return QStringLiteral("Testfenster Velka"); });
    ASSERT_TRUE(server.listen(IdentText(QFileInfo(self).completeBaseName())));
    int raised = 0;
    QObject::connect(&server, &ShowRaiseServer::showRaiseRequested, [&raised]() { ++raised; });
    EXPECT_TRUE(StartOrShow(QStringLiteral("testfenster"), self, SW_SHOW));
    EXPECT_TRUE(waitFor([&] { return raised == 1; }));

    // A program that does not run is started in the current directory.
    const QString script = tmp.path() + QStringLiteral("/Velka_Starter_Probe");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\ntouch \"$0.started\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    EXPECT_TRUE(StartOrShow(QStringLiteral("Probe"), script, SW_SHOW));
    EXPECT_TRUE(waitFor([&] { return QFile::exists(script + QStringLiteral(".started")); }));
}

namespace {

// Connects to a local socket, writes a message and closes at once, as a short-lived sender does.
bool kurzSenden(const QByteArray &path, const QByteArray &message)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.constData(), size_t(qMin<int>(path.size(), sizeof(addr.sun_path) - 1)));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0
        && ::write(fd, message.constData(), size_t(message.size())) == message.size();
    ::close(fd);
    return ok;
}

// Runs `work` on this thread; if it has not returned after `ms`, a helper connects to the socket
// so that a blocked accept returns. Returns false when that rescue was needed.
bool ohneRettung(const QByteArray &path, int ms, const std::function<void()> &work)
{
    std::atomic<bool> fertig { false }, gerettet { false };
    std::thread waechter([&] {
        QElapsedTimer t;
        t.start();
        while (!fertig) {
            if (t.elapsed() > ms && !gerettet) {
                gerettet = true;
                kurzSenden(path, "x");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (gerettet && t.elapsed() > ms + 500 && !fertig)
                kurzSenden(path, "x");
        }
    });
    work();
    fertig = true;
    waechter.join();
    return !gerettet;
}

} // namespace

// The event loop can report the show socket readable when nothing waits there: Qt's glib event
// dispatcher checks a re-enabled notifier in the same pass with a poll result it never
// initialised, and a nested loop (a wait that processes events inside a handler) may have taken
// the connection already. The server must then just go on: a blocking accept there froze the
// whole window until the next connection came.
TEST_F(RuntimeDirFixture, ShowRaiseServerNeverWaitsForAConnectionThatIsNotThere)
{
    ShowRaiseServer server;
    ASSERT_TRUE(server.listen(QStringLiteral("VELKA_CLIENT")));
    int raised = 0;
    QObject::connect(&server, &ShowRaiseServer::showRaiseRequested, [&raised]() { ++raised; });
    const QByteArray path = QFile::encodeName(server.socketPath());

    // The activation the dispatcher delivers in that case, with no connection pending.
    const QList<QSocketNotifier *> notifier = server.findChildren<QSocketNotifier *>();
    ASSERT_FALSE(notifier.isEmpty());
    EXPECT_TRUE(ohneRettung(path, 3000, [&] {
        for (QSocketNotifier *n : notifier) {
            QEvent e(QEvent::SockAct);
            QCoreApplication::sendEvent(n, &e);
        }
    })) << "the window waited in the show server";

    // Senders that connect, write and leave at once while handlers of a notifier that turns
    // before the server's and of a fast timer run nested loops, as the poll tick of the bench
    // link does with its short waits.
    int paar[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paar), 0);
    const auto verschachtelt = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    QSocketNotifier vorher(paar[0], QSocketNotifier::Read);
    bool drin = false; // re-entry flag, as the program's handlers keep them
    QObject::connect(&vorher, &QSocketNotifier::activated, [&] {
        char b;
        [[maybe_unused]] const ssize_t n = ::read(paar[0], &b, 1);
        if (drin)
            return;
        drin = true;
        verschachtelt();
        drin = false;
    });
    const int n = 30;
    EXPECT_TRUE(ohneRettung(path, 4000, [&] {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(kurzSenden(path, "1026\n"));
            ASSERT_EQ(::write(paar[1], "w", 1), 1);
            QCoreApplication::processEvents();
        }
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, verschachtelt);
        tick.start(1);
        std::thread sender([&] {
            for (int i = 0; i < n; ++i) {
                kurzSenden(path, "1026\n");
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
        waitFor([&] { return raised >= 2 * n; }, 3000);
        sender.join();
    })) << "the window waited in the show server";
    EXPECT_TRUE(waitFor([&] { return raised == 2 * n; }, 3000)) << raised;
    // The server still serves.
    EXPECT_TRUE(SendShowRaise(server.socketPath(), QString()));
    EXPECT_TRUE(waitFor([&] { return raised == 2 * n + 1; })) << raised;
    vorher.setEnabled(false);
    ::close(paar[0]);
    ::close(paar[1]);
}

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
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    EXPECT_EQ(ListProcesses().at(i).pid, QCoreApplication::applicationPid());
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

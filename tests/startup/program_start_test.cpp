// The real Velka_Client executable: single instance without arguments, any number with an
// argument (the log name carries it), "1026" reaches the running window.
#include "platform/processes.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        QFile ini(app + QStringLiteral("/Config/BRENMAR.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELKA_NONINTERACTIVE"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELKA_LOCK_DIR"), tmp.path() + QStringLiteral("/run"));
        qputenv("VELKA_LOCK_DIR", (tmp.path() + QStringLiteral("/run")).toLocal8Bit());
    }
    void TearDown() override { qunsetenv("VELKA_LOCK_DIR"); }

    std::unique_ptr<QProcess> start(const QStringList &args, int autoQuitMs)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("VELKA_AUTOQUIT_MS"), QString::number(autoQuitMs));
        p->setProcessEnvironment(e);
        p->setWorkingDirectory(app);
        p->start(QStringLiteral(VELKA_CLIENT_EXE), args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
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

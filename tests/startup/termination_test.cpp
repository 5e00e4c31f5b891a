// The end of a program by signal: programs it starts do not inherit its blocked signals, and a
// close that hangs is ended after a bound, or at once by a second signal, with the log written.
// Each test blocks the three signals in its whole process, as the programs do (ctest runs every
// test in a process of its own).
#include "korvlib_logging.h"
#include "platform/kindprozess.h"
#include "platform/processes.h"
#include "platform/termination.h"
#include "processenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

bool waitFor(const std::function<bool()> &cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return cond();
}

// Signals blocked ("SigBlk") and ignored ("SigIgn") in a /proc/<pid>/status text.
quint64 maske(const QByteArray &status, const char *feld)
{
    for (const QByteArray &z : status.split('\n'))
        if (z.startsWith(feld))
            return z.mid(int(strlen(feld))).trimmed().toULongLong(nullptr, 16);
    ADD_FAILURE() << "no " << feld << " in " << status.toStdString();
    return ~0ull;
}

quint64 bits(std::initializer_list<int> signale)
{
    quint64 m = 0;
    for (int s : signale)
        m |= quint64(1) << (s - 1);
    return m;
}

const quint64 kDrei = bits({ SIGTERM, SIGINT, SIGHUP });

} // namespace

TEST(Kindprozesse, StartedProgramsDoNotInheritTheBlockedSignals)
{
    PrepareTerminationSignals();
    QFile selbst(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(selbst.open(QIODevice::ReadOnly));
    ASSERT_EQ(maske(selbst.readAll(), "SigBlk:") & kDrei, kDrei) << "this process should block them";

    // Started and watched.
    KindProzess p;
    p.start(QStringLiteral("/bin/cat"), { QStringLiteral("/proc/self/status") });
    ASSERT_TRUE(p.waitForFinished(10000));
    const QByteArray status = p.readAllStandardOutput();
    EXPECT_EQ(maske(status, "SigBlk:") & kDrei, 0u) << status.toStdString();
    EXPECT_EQ(maske(status, "SigIgn:") & kDrei, 0u) << status.toStdString();

    // Detached, directly and through StartOrShow (the cross-start of the other program).
    QTemporaryDir tmp;
    const QString skript = tmp.path() + QStringLiteral("/Velka_Signal_Probe");
    {
        QFile f(skript);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ncat /proc/self/status > \"$0.$1.status\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    qint64 pid = 0;
    ASSERT_TRUE(KindProzess::startDetached(skript, { QStringLiteral("a") }, tmp.path(), &pid));
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(KindProzess::startDetached(tmp.path() + QStringLiteral("/fehlt"), {}, tmp.path()));
    const QString vorher = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    const bool gestartet = StartOrShow(QStringLiteral("Probe"), skript, SW_SHOW);
    QDir::setCurrent(vorher);
    ASSERT_TRUE(gestartet);
    for (const char *art : { "a", "" }) {
        const QString datei = skript + QLatin1Char('.') + QLatin1String(art) + QStringLiteral(".status");
        QByteArray s;
        ASSERT_TRUE(waitFor(
            [&] {
                QFile f(datei);
                if (f.open(QIODevice::ReadOnly))
                    s = f.readAll();
                return s.contains("SigIgn");
            },
            10000))
            << datei.toStdString();
        EXPECT_EQ(maske(s, "SigBlk:") & kDrei, 0u) << art;
        EXPECT_EQ(maske(s, "SigIgn:") & kDrei, 0u) << art;
    }
}

namespace {

// The test program started again in the role of a program whose close hangs.
struct Haengend : ::testing::Test {
    QTemporaryDir tmp;

    // Role of the started copy: logs, then hangs in its close; never returns.
    static void rolle()
    {
        const QString dir = qEnvironmentVariable("VELKA_PROBE_LOG");
        Env().comLogging = true;
        SetLogDirectory(dir);
        SetLogBaseName(QStringLiteral("PROBE"));
        PrepareTerminationSignals();
        SetTerminationBound(qEnvironmentVariableIntValue("VELKA_PROBE_BOUND"));
        InstallTerminationHandler([] {
            WriteProgramLog(1, QStringLiteral("Signal erhalten: Programm wird beendet"));
            ::write(STDOUT_FILENO, "HAENGT\n", 7);
            for (;;)
                QThread::msleep(100); // the close hangs
        });
        WriteProgramLog(7, QStringLiteral("Programmstart"));
        FlushLog();
        ::write(STDOUT_FILENO, "BEREIT\n", 7);
        QCoreApplication::exec();
        ::_exit(0);
    }

    std::unique_ptr<KindProzess> starten(int boundMs, const char *test)
    {
        auto p = std::make_unique<KindProzess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("VELKA_PROBE_LOG"), tmp.path());
        e.insert(QStringLiteral("VELKA_PROBE_BOUND"), QString::number(boundMs));
        p->setProcessEnvironment(e);
        p->start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=Haengend.") + QLatin1String(test) });
        EXPECT_TRUE(p->waitForStarted(5000));
        EXPECT_TRUE(ausgabe(*p, "BEREIT"));
        return p;
    }
    // Waits until the started copy has written the word.
    bool ausgabe(QProcess &p, const QByteArray &wort)
    {
        return waitFor(
            [&] {
                gelesen += p.readAllStandardOutput();
                return gelesen.contains(wort);
            },
            15000);
    }
    QByteArray gelesen;

    QString log() const
    {
        const QStringList dateien = QDir(tmp.path()).entryList({ QStringLiteral("PROBE_*.Log") });
        if (dateien.isEmpty())
            return QString();
        QFile f(tmp.path() + QLatin1Char('/') + dateien.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
};

} // namespace

// The main thread never finishes its close: the waiting thread ends the process after the bound.
TEST_F(Haengend, AHungCloseIsEndedAfterTheBoundWithTheLogWritten)
{
    if (qEnvironmentVariableIsSet("VELKA_PROBE_LOG"))
        rolle();
    auto p = starten(1500, "AHungCloseIsEndedAfterTheBoundWithTheLogWritten");
    ::kill(pid_t(p->processId()), SIGTERM);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(p->waitForFinished(20000)) << "still running 20 s after SIGTERM";
    EXPECT_GE(t.elapsed(), 1000) << "ended before the bound";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 128 + SIGTERM);
    const QString l = log();
    EXPECT_TRUE(l.contains(QStringLiteral("Signal erhalten: Programm wird beendet"))) << l.toStdString();
    EXPECT_TRUE(l.contains(QStringLiteral("Kein geordnetes Ende 1500 ms nach Signal 15"))) << l.toStdString();
    EXPECT_TRUE(l.trimmed().split(QLatin1Char('\n')).last().contains(QStringLiteral("Closed Logfile")))
        << l.toStdString();
}

// A second signal while the close hangs ends the process at once, long before the bound.
TEST_F(Haengend, ASecondSignalDuringAHungCloseEndsAtOnce)
{
    if (qEnvironmentVariableIsSet("VELKA_PROBE_LOG"))
        rolle();
    auto p = starten(600000, "ASecondSignalDuringAHungCloseEndsAtOnce");
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(ausgabe(*p, "HAENGT"));
    ::kill(pid_t(p->processId()), SIGINT);
    ASSERT_TRUE(p->waitForFinished(15000)) << "still running 15 s after the second signal";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 128 + SIGINT);
    EXPECT_TRUE(log().contains(QStringLiteral("Signal 2 während des Beendens"))) << log().toStdString();
}

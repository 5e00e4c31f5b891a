// The admin's client watchdog and its "Client" button, with a stand-in executable named like the
// client in the test's application directory.
#include "admin_fixtures.h"
#include "platform/processes.h"
#include "processenv.h"
#include "testwarten.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>

namespace {

class AdminWatchdog : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        // The admin looks for the client of its own directory: clients of other directories on
        // this machine do not disturb these tests.
        exe = Env().appDir + QStringLiteral("/Velka_Client");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELKA_CLIENT_STANDIN), exe));
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        // Only the stand-ins this test started (its own executable path).
        for (qint64 pid : pids())
            ::kill(pid_t(pid), SIGTERM);
        for (qint64 pid : pids(fremd))
            ::kill(pid_t(pid), SIGTERM);
        AdminFixture::TearDown();
    }
    QList<qint64> pids() const { return pids(exe); }
    static QList<qint64> pids(const QString &exe)
    {
        QList<qint64> r;
        if (exe.isEmpty())
            return r;
        const QString echt = QFileInfo(exe).canonicalFilePath();
        for (const TProcessEntry &p : ListProcesses())
            if (p.exePath == exe || (!echt.isEmpty() && p.exePath == echt))
                r << p.pid;
        return r;
    }
    QCheckBox *box() const { return window->findChild<QCheckBox *>(QStringLiteral("Clientwatchdog")); }

    QString exe;
    QString fremd; // a client of another directory
};

TEST_F(AdminWatchdog, RestartsAVanishedClientWhileChecked)
{
    programmStarten();
    QTimer *wd = window->timer(QStringLiteral("watchdog"));
    EXPECT_EQ(wd->interval(), 100000);
    ASSERT_TRUE(box()->isChecked());
    ASSERT_TRUE(wd->isActive());
    // A client of another installation runs beside: it is not the admin's client.
    fremd = tmp.filePath(QStringLiteral("andere/Velka_Client"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fremd).absolutePath()));
    ASSERT_TRUE(QFile::copy(exe, fremd));
    QFile::setPermissions(fremd, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QProcess::startDetached(fremd, {}));
    ASSERT_TRUE(waitFor([&] { return pids(fremd).size() == 1; }, 5000));

    // "Client" starts the program.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("BTN_Client")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pids().size() == 1; }, 5000));
    const qint64 erster = pids().constFirst();

    // Killed: the next watchdog tick starts it again.
    wd->setInterval(100);
    ::kill(pid_t(erster), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !pids().contains(erster); }, 5000));
    ASSERT_TRUE(waitFor([&] { return pids().size() == 1; }, 5000));
    const qint64 zweiter = pids().constFirst();
    QTest::qWait(400);
    EXPECT_EQ(pids(), QList<qint64> { zweiter }) << "no second client while one runs";

    // Unchecked: no restart.
    box()->setChecked(false);
    ::kill(pid_t(zweiter), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return pids().isEmpty(); }, 5000));
    QTest::qWait(500);
    EXPECT_TRUE(pids().isEmpty());
    EXPECT_EQ(pids(fremd).size(), 1) << "the other client is left alone";
}

TEST_F(AdminWatchdog, WorkingInTheAdminWindowDoesNotPutTheRestartOff)
{
    programmStarten();
    QTimer *wd = window->timer(QStringLiteral("watchdog"));
    wd->setInterval(400);
    wd->start();
    ASSERT_TRUE(box()->isChecked());
    ASSERT_TRUE(pids().isEmpty());
    // Someone works in the admin: the window is activated again and again, more often than the
    // watchdog's interval. The vanished client is started all the same.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QElapsedTimer uhr;
    uhr.start();
    while (pids().isEmpty() && uhr.elapsed() < 5000) {
        QEvent aktiv(QEvent::ActivationChange);
        QApplication::sendEvent(window.get(), &aktiv);
        QTest::qWait(100);
    }
    EXPECT_EQ(pids().size(), 1) << "the client was not started while the window was being used";
}

TEST_F(AdminWatchdog, ClientButtonSaysWhenTheProgramIsMissing)
{
    programmStarten();
    ASSERT_TRUE(QFile::remove(exe));
    exe.clear();
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("BTN_Client")), Qt::LeftButton);
    EXPECT_TRUE(texte("error").contains(QStringLiteral("Velka_Client konnte nicht gestartet werden")))
        << texte("error").join('|').toStdString();
}

class AdminOhneWatchdog : public AdminWatchdog
{
protected:
    QString zusatzEinstellungen() const override
    {
        return QStringLiteral("[Programm.Optionen]\r\nUse_Clientwatchdog=0\r\nClientwatchdog_aktiv=1\r\n");
    }
};

TEST_F(AdminOhneWatchdog, NoBoxAndNoRestarts)
{
    programmStarten();
    EXPECT_FALSE(box()->isVisible());
    EXPECT_FALSE(box()->isChecked());
    window->timer(QStringLiteral("watchdog"))->setInterval(100);
    QTest::qWait(500);
    EXPECT_TRUE(pids().isEmpty());
}

} // namespace

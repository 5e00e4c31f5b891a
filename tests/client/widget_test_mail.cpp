// Mail from the client window to a real SMTP server (aiosmtpd on a loopback port): the queue the
// bench link fills, the minute timer, recipients, authentication, a refusing and a silent server,
// the popup switch and the settings written back.
#include "captionpanel.h"
#include "client_fixture.h"
#include "mailsystem.h"

#include <QAction>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace {

// The server script runs as a child process for each test: its first stdout line is "PORT n", and
// every later line is a JSON report that meldungen collects. The subclasses below change the
// server's arguments and the extra settings in their constructors, which run before SetUp reads
// them.
class Mail : public ClientBench
{
protected:
    // Arguments of the SMTP server; set by a test before SetUp through the constructor.
    QStringList smtpArgumente;
    // Extra lines for the [SMTP_System] section. They are inserted at %2, after Timeout_s, so each
    // one must end in "\r\n" like the others.
    QString mailEinstellungen;
    // Written as Timeout_s. MailLangsam raises it to 20 so that a server which waits 2 s before
    // answering is not given up on.
    int timeoutS = 2; // longest silence of the server

    void SetUp() override
    {
        smtp.setProgram(QStringLiteral("/usr/bin/python3"));
        smtp.setArguments(QStringList { QStringLiteral(VELKA_SMTP_SERVER_PY) } + smtpArgumente);
        // Separate channels keep the server's stderr out of readLine, so only stdout lines are
        // parsed as the port or as JSON. Stderr is printed only when the port line never comes.
        smtp.setProcessChannelMode(QProcess::SeparateChannels);
        smtp.start();
        ASSERT_TRUE(smtp.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return smtp.canReadLine(); }, 10000))
            << smtp.readAllStandardError().toStdString();
        const QString z = QString::fromLatin1(smtp.readLine()).trimmed();
        ASSERT_TRUE(z.startsWith(QStringLiteral("PORT "))) << z.toStdString();
        // The number after "PORT ". For a line "PORT 2525", mid(5) gives "2525", so smtpPort is
        // 2525.
        smtpPort = z.mid(5).toInt();
        // Each QString::arg fills the lowest-numbered placeholder still open, not the next in the
        // text. So the port goes to %1, mailEinstellungen to %2 and timeoutS to %3. To holds two
        // addresses and Cc one, and the mail test expects all three as recipients.
        iniZusatz
            = QStringLiteral("[SMTP_System]\r\nHostName=127.0.0.1\r\nPort=%1\r\nFrom=bench@velka.test\r\n"
                             "To=a@velka.test; b@velka.test\r\nCc=c@velka.test\r\nTimeout_s=%3\r\n%2"
                             "[Errors_and_Events]\r\nMail_on_Statuschange=0\r\nMail_on_BAchange=0\r\n")
                  .arg(smtpPort)
                  .arg(mailEinstellungen)
                  .arg(timeoutS);
        // The base SetUp comes last, because the client it starts reads iniZusatz, which must
        // already hold the server's port.
        ClientBench::SetUp();
    }
    void TearDown() override
    {
        // The client is torn down before the server is killed. The kill only happens when the
        // process is still running, for example when it has not exited by itself.
        ClientBench::TearDown();
        if (smtp.state() != QProcess::NotRunning) {
            smtp.kill();
            smtp.waitForFinished(3000);
        }
    }

    // The JSON lines the server reported so far.
    QList<QJsonObject> meldungen()
    {
        // Reads every complete line available now and appends it to gesehen, so reports add up
        // across calls and are never read twice. A line that is not a JSON object is stored as an
        // empty object.
        while (smtp.canReadLine())
            gesehen << QJsonDocument::fromJson(smtp.readLine()).object();
        return gesehen;
    }
    // Builds a fresh list on each call from all reports seen so far, so its size is the total
    // number of mails the server has received.
    QList<QJsonObject> mails()
    {
        QList<QJsonObject> out;
        for (const QJsonObject &o : meldungen())
            if (o.value(QStringLiteral("art")).toString() == QStringLiteral("mail"))
                out << o;
        return out;
    }

    // Looked up through the window on every call, so the helpers only work after programmStarten.
    TMailSystem *mail() { return window->benchAnbindung()->mailsystem(); }
    QString maillog() { return mail()->maillogMemo()->toPlainText(); }
    // The minute timer of the window, shortened so the test does not wait a minute.
    void timerKurz() { window->timer(QStringLiteral("MailTimer"))->setInterval(300); }

    // Stays 0 until SetUp has read the port line.
    QProcess smtp;
    int smtpPort = 0;
    QList<QJsonObject> gesehen;
};

// The server accepts only the login bench with that password. The client is given the user name
// and Testmodus=1, but the password is typed on the page in the test.
class MailMitAnmeldung : public Mail
{
protected:
    MailMitAnmeldung()
    {
        smtpArgumente = QStringList { QStringLiteral("--auth"), QStringLiteral("bench:geheim-17") };
        mailEinstellungen = QStringLiteral("UserName=bench\r\nTestmodus=1\r\n");
    }
};
// With --refuse the test expects request 2 to end with error 554.
class MailAbgelehnt : public Mail
{
protected:
    MailAbgelehnt() { smtpArgumente = QStringList { QStringLiteral("--refuse") }; }
};
// With --silent the server never answers, and the test expects request 1 to end with error 28 once
// Timeout_s has passed.
class MailStumm : public Mail
{
protected:
    MailStumm() { smtpArgumente = QStringList { QStringLiteral("--silent") }; }
};
// A server that takes 2 s to accept the message data.
class MailLangsam : public Mail
{
protected:
    // The server delays its answer to the message data by 2 s, and the timeout is raised above
    // that so the transfer completes.
    MailLangsam()
    {
        smtpArgumente = QStringList { QStringLiteral("--slow"), QStringLiteral("2") };
        timeoutS = 20;
    }
};

} // namespace

TEST_F(Mail, TwoFaultsWithinAMinuteGiveOneMailToEveryRecipient)
{
    programmStarten();
    ASSERT_TRUE(mail()->aktiv());
    EXPECT_TRUE(window->timer(QStringLiteral("MailTimer"))->isActive());
    EXPECT_EQ(window->timer(QStringLiteral("MailTimer"))->interval(), 60000);
    // Two codes of the bench with mail switched on (the defaults for faults with a text).
    BenchLink *link = window->benchAnbindung()->link();
    // Each CodeText call with true queues a line for mail. The subject appears at once, before any
    // send.
    link->anlage.CodeText(102, true);
    link->anlage.CodeText(205, true);
    EXPECT_EQ(mail()->subjectEdit()->text(), QStringLiteral("Warnung an Velka"));
    // From now on the timer fires every 300 ms, so the first tick sends the queued mail within the
    // 8 s wait.
    timerKurz();
    ASSERT_TRUE(waitFor([&] { return mails().size() == 1; }, 8000)) << maillog().toStdString();
    const QJsonObject m = mails().first();
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), QStringLiteral("Warnung an Velka"));
    const QString body = m.value(QStringLiteral("body")).toString();
    EXPECT_TRUE(body.contains(QStringLiteral("Fehler Fehler in Anlage\r\nWarnung Fehler beim Lesen")))
        << body.toStdString();
    QStringList an;
    for (const QJsonValue &v : m.value(QStringLiteral("rcpttos")).toArray())
        an << v.toString();
    // The two To addresses come first in the order written in the ini, then the Cc address.
    EXPECT_EQ(an,
        (QStringList { QStringLiteral("a@velka.test"), QStringLiteral("b@velka.test"),
            QStringLiteral("c@velka.test") }));
    EXPECT_EQ(m.value(QStringLiteral("mailfrom")).toString(), QStringLiteral("bench@velka.test"));
    EXPECT_EQ(m.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));

    // Done: lamp off, pending mail cleared, the requests in the log; nothing is sent twice.
    ASSERT_TRUE(waitFor([&] { return maillog().contains(QStringLiteral("send complete")); }, 3000));
    for (const char *rq :
        { "RequestDone Rq=1 Error=0", "RequestDone Rq=2 Error=0", "RequestDone Rq=3 Error=0" })
        EXPECT_TRUE(maillog().contains(QString::fromLatin1(rq))) << rq;
    EXPECT_FALSE(mail()->sendet());
    EXPECT_TRUE(mail()->subjectEdit()->text().isEmpty());
    EXPECT_TRUE(mail()->msgMemo()->toPlainText().isEmpty());
    // 800 ms covers more than two 300 ms ticks, so a mail sent a second time would show up in the
    // count.
    waitFor([] { return false; }, 800);
    EXPECT_EQ(mails().size(), 1);

    // "Mailsystem aktiv" off in the popup: nothing is queued, the page goes, the setting follows.
    QAction *schalter = window->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Mailsystemaktiv"));
    ASSERT_TRUE(schalter);
    // aboutToShow is emitted by hand so the popup sets its check marks before the test reads them.
    emit window->mainPopup()->aboutToShow();
    EXPECT_TRUE(schalter->isChecked());
    schalter->trigger();
    EXPECT_FALSE(mail()->aktiv());
    // Index 6 is the mail page, reached with F7 in the next test.
    EXPECT_FALSE(window->pageControl()->isTabVisible(6));
    EXPECT_FALSE(window->timer(QStringLiteral("MailTimer"))->isActive());
    link->anlage.CodeText(102, true);
    EXPECT_TRUE(mail()->subjectEdit()->text().isEmpty());
    // The setting is read back with a default of true, so false can only come from a stored value.
    FreeIni();
    EXPECT_FALSE(ReadIniBool(QStringLiteral("Errors_and_Events"), QStringLiteral("Mail_aktiv"), true));
}

TEST_F(MailMitAnmeldung, PlainAndLoginWithAUserAndThePasswordStoredCoded)
{
    programmStarten();
    // Switches to the mail page, where the password field is.
    window->pageControl()->setCurrentIndex(6); // F7
    // The operator enters the password on the page: it is stored coded, never in the clear.
    QLineEdit *pw = window->findChild<QLineEdit *>(QStringLiteral("PasswordEdit"));
    ASSERT_TRUE(pw && !mail()->testgruppe()->isHidden());
    pw->clear();
    QTest::keyClicks(pw, QStringLiteral("geheim-17"));
    {
        // Looks for the plain password bytes anywhere in the raw ini file.
        QFile ini(Env().iniPath);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_FALSE(ini.readAll().contains("geheim-17"));
    }
    FreeIni();
    EXPECT_EQ(ReadIniCoded(QStringLiteral("SMTP_System"), QStringLiteral("Password"), QString()),
        QStringLiteral("geheim-17"));

    QComboBox *auth = window->findChild<QComboBox *>(QStringLiteral("AuthComboBox"));
    // Combo index 1 should give PLAIN and index 2 LOGIN, as reported by the server in its "auth"
    // lines.
    const struct {
        int index;
        const char *mechanismus;
    } faelle[] = { { 1, "PLAIN" }, { 2, "LOGIN" } };
    int n = 0;
    for (const auto &f : faelle) {
        auth->setCurrentIndex(f.index);
        // ++n numbers the body line and is also the mail count expected after this round.
        mail()->QueueMail(QStringLiteral("Test"), QStringLiteral("Zeile %1").arg(++n));
        QTest::mouseClick(mail()->btnSenden(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return mails().size() == n; }, 8000))
            << f.mechanismus << maillog().toStdString();
        // The transfer must end before the next round, so the next click starts a new send.
        ASSERT_TRUE(waitFor([&] { return !mail()->sendet(); }, 3000));
        // This local flag hides the member list of the same name inside the loop.
        bool gesehen = false;
        for (const QJsonObject &o : meldungen())
            if (o.value(QStringLiteral("art")).toString() == QStringLiteral("auth")
                && o.value(QStringLiteral("mechanism")).toString() == QString::fromLatin1(f.mechanismus)
                && o.value(QStringLiteral("ok")).toBool()
                && o.value(QStringLiteral("login")).toString() == QStringLiteral("bench"))
                gesehen = true;
        EXPECT_TRUE(gesehen) << f.mechanismus;
    }
    FreeIni();
    // The index chosen last, 2, is what is stored.
    EXPECT_EQ(ReadIniInteger(QStringLiteral("SMTP_System"), QStringLiteral("Authentification"), 0), 2);
    // The mail log carries no credentials.
    EXPECT_FALSE(maillog().contains(QStringLiteral("geheim-17")));
    // The PLAIN credential is a zero byte, "bench", a zero byte and the password: 1+5+1+9 = 16
    // bytes. The explicit length keeps both zero bytes, and its base64 form must not appear in the
    // log.
    EXPECT_FALSE(maillog().contains(QString::fromLatin1(QByteArray("\0bench\0geheim-17", 16).toBase64())));

    // A wrong password: refused, logged, the window goes on.
    pw->clear();
    QTest::keyClicks(pw, QStringLiteral("falsch"));
    mail()->QueueMail(QStringLiteral("Test"), QStringLiteral("nicht"));
    QTest::mouseClick(mail()->btnSenden(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !mail()->sendet(); }, 8000));
    EXPECT_TRUE(maillog().contains(QStringLiteral("RequestDone Rq=1 Error=535"))) << maillog().toStdString();
    // The refused login sends nothing, so the count stays at n.
    EXPECT_EQ(mails().size(), n);
}

TEST_F(MailAbgelehnt, RefusedRecipientsAreLoggedAndTheMailStaysPending)
{
    programmStarten();
    mail()->QueueMail(QStringLiteral("Fehler an Velka"), QStringLiteral("Fehler Fehler in Anlage"));
    mail()->SendMail();
    EXPECT_TRUE(mail()->sendet());
    // The lamp is green while the transfer is running.
    EXPECT_EQ(mail()->lampe()->farbe(), QColor(0, 255, 0));
    ASSERT_TRUE(waitFor([&] { return !mail()->sendet(); }, 8000));
    EXPECT_TRUE(maillog().contains(QStringLiteral("RequestDone Rq=2 Error=554"))) << maillog().toStdString();
    EXPECT_TRUE(maillog().contains(QStringLiteral("Fehler: ")));
    EXPECT_FALSE(maillog().contains(QStringLiteral("send complete")));
    EXPECT_NE(mail()->lampe()->farbe(), QColor(0, 255, 0));
    // After the refusal the subject stays queued for a later attempt.
    EXPECT_EQ(mail()->subjectEdit()->text(), QStringLiteral("Fehler an Velka"));
}

TEST_F(MailStumm, ASilentServerTimesOutWhileTheWindowGoesOn)
{
    programmStarten();
    mail()->QueueMail(QStringLiteral("Fehler an Velka"), QStringLiteral("Fehler Fehler in Anlage"));
    // A 20 ms timer in the same event loop counts ticks. The ticks show that the loop kept running
    // while the server was silent.
    int ticks = 0;
    QTimer uhr;
    QObject::connect(&uhr, &QTimer::timeout, [&] { ++ticks; });
    uhr.start(20);
    QElapsedTimer t;
    t.start();
    mail()->SendMail();
    // SendMail must return within 200 ms, before any answer from the server.
    EXPECT_LT(t.elapsed(), 200); // the window does not wait for the server
    ASSERT_TRUE(waitFor([&] { return !mail()->sendet(); }, 15000)) << maillog().toStdString();
    EXPECT_TRUE(maillog().contains(QStringLiteral("RequestDone Rq=1 Error=28"))) << maillog().toStdString();
    // More than 25 ticks, which is half of what one second at 20 ms would give.
    EXPECT_GT(ticks, 1000 / 20 / 2);
    std::printf("silent server given up after %lld ms, %d window ticks meanwhile\n", t.elapsed(), ticks);
}

// German texts arrive as they were written: the subject as encoded words, the body as UTF-8 in
// quoted-printable form; the message itself is 7-bit clean. Python's email parser decodes both.
TEST_F(Mail, GermanSubjectAndBodyArriveExactly)
{
    programmStarten();
    const QString langeZeile = QStringLiteral("Kühlsystem Strang 1: Durchfluss über Grenze, Temperatur "
                                              "größer 85 °C, Prüfling 03 abgeschaltet = Störung; "
                                              "Überwachung läuft weiter.");
    // The second case has a long subject with dashes and umlauts. Its body lines include a line
    // starting with a dot, a trailing "=" and a line longer than a usual mail line.
    const struct {
        QString betreff;
        QStringList zeilen;
    } faelle[] = {
        { QStringLiteral("Anlagenstatus geändert"), { QStringLiteral("Anlagenstatus: Störung") } },
        { QStringLiteral("Warnung an Velka – Prüfstand Süd: Kühlsystem, Durchfluss zu gering (Strang "
                         "1–3) ÄÖÜäöüß"),
            { QStringLiteral("Fehler bei Dü"), langeZeile, QStringLiteral(".Punkt am Anfang, Gleich = "),
                QStringLiteral("Betriebsart: Dauerversuch") } },
    };
    int n = 0;
    for (const auto &f : faelle) {
        // Each QueueMail with the same subject adds one line. The server reports the body as these
        // lines joined by CRLF, with a CRLF at the end.
        for (const QString &z : f.zeilen)
            mail()->QueueMail(f.betreff, z);
        mail()->SendMail();
        ++n;
        ASSERT_TRUE(waitFor([&] { return mails().size() == n; }, 8000)) << maillog().toStdString();
        ASSERT_TRUE(waitFor([&] { return !mail()->sendet(); }, 3000));
        const QJsonObject m = mails().last();
        EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), f.betreff);
        EXPECT_EQ(m.value(QStringLiteral("body")).toString(), f.zeilen.join(QStringLiteral("\r\n")) + "\r\n");
        EXPECT_EQ(m.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
        // The server marks whether the raw message had only 7-bit bytes.
        EXPECT_TRUE(m.value(QStringLiteral("ascii")).toBool()) << "raw 8-bit bytes in the message";
    }
}

// A status change while a mail is on its way is not lost with it: it waits for the next mail.
TEST_F(MailLangsam, TextsQueuedDuringATransferGoWithTheNextMail)
{
    programmStarten();
    mail()->QueueMail(QStringLiteral("Fehler an Velka"), QStringLiteral("Fehler Fehler in Anlage"));
    mail()->SendMail();
    // sendet is true as soon as SendMail returns.
    ASSERT_TRUE(mail()->sendet());
    // The server has the data and takes its time to answer.
    ASSERT_TRUE(waitFor([&] { return mails().size() == 1; }, 8000)) << maillog().toStdString();
    // The server has received the data but is still holding back its answer, so the transfer is
    // still running.
    ASSERT_TRUE(mail()->sendet());
    // Queued while the transfer is running, so it must not join the mail already sent.
    mail()->QueueMail(QStringLiteral("Anlagenstatus geändert"), QStringLiteral("Anlagenstatus: Störung"));
    ASSERT_TRUE(waitFor([&] { return !mail()->sendet(); }, 15000)) << maillog().toStdString();
    ASSERT_TRUE(maillog().contains(QStringLiteral("send complete")));
    EXPECT_FALSE(mails().first().value(QStringLiteral("body")).toString().contains(QStringLiteral("Störung")));
    // Still pending, and sent with the next mail (alone).
    EXPECT_EQ(mail()->subjectEdit()->text(), QStringLiteral("Anlagenstatus geändert"));
    EXPECT_EQ(mail()->msgMemo()->toPlainText(), QStringLiteral("Anlagenstatus: Störung"));
    // Sent by hand: this second mail carries only the line that was queued during the first
    // transfer.
    mail()->SendMail();
    ASSERT_TRUE(waitFor([&] { return mails().size() == 2; }, 8000)) << maillog().toStdString();
    ASSERT_TRUE(waitFor([&] { return !mail()->sendet(); }, 15000));
    const QJsonObject zweite = mails().last();
    EXPECT_EQ(zweite.value(QStringLiteral("subject")).toString(), QStringLiteral("Anlagenstatus geändert"));
    EXPECT_EQ(zweite.value(QStringLiteral("body")).toString(), QStringLiteral("Anlagenstatus: Störung\r\n"));
    EXPECT_TRUE(mail()->subjectEdit()->text().isEmpty());
    EXPECT_TRUE(mail()->msgMemo()->toPlainText().isEmpty());
}

/*
 * Builds the mail page inside the given widget and sends the pending mail over SMTP on a worker
 * thread. QueueMail gathers messages in the subject and text fields. SendMail copies the fields
 * into a TSmtpAuftrag and hands it to the worker through a queued signal; transferFertig then
 * either clears what was sent or leaves it for the next attempt. m_sendet allows one transfer at a
 * time, m_laden keeps the loading of settings from writing them back, and the optional timer
 * retries whenever a subject is pending. Settings live in the ini sections SMTP_System and
 * Errors_and_Events.
 */
#include "mailsystem.h"

#include "captionpanel.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "processenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kSmtp = QStringLiteral("SMTP_System");
const QString kEE = QStringLiteral("Errors_and_Events");
constexpr int kLogZeilen = 100;

// Gives each line edit a fixed object name, by which it can be found with findChild.
QLineEdit *feld(const char *name, QWidget *p)
{
    auto *e = new QLineEdit(p);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}
} // namespace

// Runs in m_thread, where the worker was moved; its signals reach TMailSystem queued, so log lines
// and the result are handled in the GUI thread. fertig follows once SmtpSenden has returned, once
// per job.
void TSmtpArbeiter::senden(const TSmtpAuftrag &a)
{
    const TSmtpErgebnis r = SmtpSenden(
        a, m_abbrechen, [this](const QString &z) { emit zeile(z); },
        [this](int rq, int f) { emit requestDone(rq, f); });
    emit fertig(r.ok, r.fehler);
}

TMailSystem::TMailSystem(QWidget *seite, QTimer *timer, QObject *parent)
    : QObject(parent)
    , m_timer(timer)
{
    // Needed before a TSmtpAuftrag can travel through the queued starteTransfer connection to the
    // worker thread.
    qRegisterMetaType<TSmtpAuftrag>();
    auto *inhalt = new QWidget(seite);
    inhalt->setObjectName(QStringLiteral("Panel_Mail"));
    auto *v = new QVBoxLayout(inhalt);
    // If the page already has a box layout, the panel is inserted at its top with stretch 1;
    // otherwise the page gets a new layout holding only the panel.
    if (auto *vorhanden = qobject_cast<QBoxLayout *>(seite->layout()))
        vorhanden->insertWidget(0, inhalt, 1);
    else
        (new QVBoxLayout(seite))->addWidget(inhalt);
    auto *oben = new QHBoxLayout;
    auto *adressen = new QGroupBox(QStringLiteral("Mail"), inhalt);
    adressen->setObjectName(QStringLiteral("GroupBox_Mail"));
    auto *f = new QFormLayout(adressen);
    m_from = feld("FromEdit", adressen);
    m_to = feld("ToEdit", adressen);
    m_to->setToolTip(QStringLiteral("Empfänger, getrennt durch ;"));
    m_cc = feld("CcEdit", adressen);
    m_subject = feld("SubjectEdit", adressen);
    m_subject->setToolTip(QStringLiteral("Betreffzeile der Mail"));
    m_msg = new QPlainTextEdit(adressen);
    m_msg->setObjectName(QStringLiteral("MsgMemo"));
    m_msg->setToolTip(QStringLiteral("Nachrichtentext"));
    f->addRow(QStringLiteral("From"), m_from);
    f->addRow(QStringLiteral("To"), m_to);
    f->addRow(QStringLiteral("Cc"), m_cc);
    f->addRow(QStringLiteral("Betreff"), m_subject);
    f->addRow(QStringLiteral("Nachricht"), m_msg);
    m_chLebensende = new QCheckBox(QStringLiteral("Mail bei Verschleiß/Lebensende"), adressen);
    m_chLebensende->setObjectName(QStringLiteral("Ch_MailLebensende"));
    // Stays checked until einstellungenLesen loads the stored value.
    m_chLebensende->setChecked(true);
    m_chLebensende->setToolTip(
        QStringLiteral("Eine Mail, wenn ein Prüfling zu altern beginnt oder seinen Grenzwert erreicht"));
    f->addRow(m_chLebensende);
    auto *lampeZeile = new QHBoxLayout;
    m_lampe = new TLed(adressen);
    m_lampe->setObjectName(QStringLiteral("mail_Statusanzeige"));
    m_lampe->setFarbe(QColor(0, 80, 0));
    lampeZeile->addWidget(m_lampe);
    lampeZeile->addWidget(new QLabel(QStringLiteral("Versand"), adressen));
    lampeZeile->addStretch(1);
    f->addRow(lampeZeile);
    oben->addWidget(adressen, 1);

    m_test = new QGroupBox(QStringLiteral("Mail testen"), inhalt);
    m_test->setObjectName(QStringLiteral("GroupBox_Mailtesten"));
    auto *tf = new QFormLayout(m_test);
    m_server = feld("ServerEdit", m_test);
    m_port = feld("PortEdit", m_test);
    m_user = feld("UsernameEdit", m_test);
    m_pass = feld("PasswordEdit", m_test);
    m_pass->setEchoMode(QLineEdit::Password);
    m_auth = new QComboBox(m_test);
    m_auth->setObjectName(QStringLiteral("AuthComboBox"));
    m_auth->addItems(
        { QStringLiteral("None"), QStringLiteral("Plain"), QStringLiteral("Login"), QStringLiteral("CramMD5"),
            QStringLiteral("CramSHA1"), QStringLiteral("NTLM"), QStringLiteral("AutoSelect") });
    tf->addRow(QStringLiteral("Server"), m_server);
    tf->addRow(QStringLiteral("Port"), m_port);
    tf->addRow(QStringLiteral("Benutzer"), m_user);
    tf->addRow(QStringLiteral("Passwort"), m_pass);
    tf->addRow(QStringLiteral("Authentifizierung"), m_auth);
    auto *knoepfe = new QHBoxLayout;
    m_senden = new QPushButton(QStringLiteral("manuell senden"), m_test);
    m_senden->setObjectName(QStringLiteral("SendButton"));
    m_abbruch = new QPushButton(QStringLiteral("Abbruch"), m_test);
    m_abbruch->setObjectName(QStringLiteral("AbortButton"));
    knoepfe->addWidget(m_senden);
    knoepfe->addWidget(m_abbruch);
    tf->addRow(knoepfe);
    oben->addWidget(m_test, 1);
    v->addLayout(oben, 1);

    auto *logGruppe = new QGroupBox(QStringLiteral("Nachrichten Log"), inhalt);
    logGruppe->setObjectName(QStringLiteral("GroupBox_Maillog"));
    auto *lv = new QVBoxLayout(logGruppe);
    m_log = new QPlainTextEdit(logGruppe);
    m_log->setObjectName(QStringLiteral("MaillogMemo"));
    m_log->setReadOnly(true);
    // The log keeps only the last kLogZeilen blocks; older lines drop off the top.
    m_log->setMaximumBlockCount(kLogZeilen);
    lv->addWidget(m_log);
    v->addWidget(logGruppe, 1);

    // Every change of the connection settings is written back at once (password coded).
    for (QLineEdit *e : { m_from, m_to, m_cc, m_server, m_port, m_user, m_pass })
        connect(e, &QLineEdit::textEdited, this, &TMailSystem::einstellungenSchreiben);
    connect(m_auth, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &TMailSystem::einstellungenSchreiben);
    connect(m_chLebensende, &QCheckBox::toggled, this, [this](bool on) {
        // Same guard: loading the stored state must not write it back.
        if (m_laden)
            return;
        WriteIniBool(kEE, QStringLiteral("Mail_on_Lebensende"), on);
        CloseIni();
    });
    connect(m_senden, &QPushButton::clicked, this, &TMailSystem::SendMail);
    connect(m_abbruch, &QPushButton::clicked, this, &TMailSystem::abbrechen);
    // Each timeout sends only if a subject is pending; QueueMail sets one, and a successful send
    // leaves the subject empty unless mail came in during the transfer.
    if (m_timer)
        connect(m_timer, &QTimer::timeout, this, [this] {
            if (!m_subject->text().isEmpty())
                SendMail();
        });

    // The worker has no parent so that it can be moved to m_thread; it is deleted there through
    // deleteLater when the thread finishes.
    auto *arbeiter = new TSmtpArbeiter(m_abbrechen);
    arbeiter->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, arbeiter, &QObject::deleteLater);
    connect(this, &TMailSystem::starteTransfer, arbeiter, &TSmtpArbeiter::senden);
    connect(arbeiter, &TSmtpArbeiter::zeile, this, &TMailSystem::logZeile);
    connect(arbeiter, &TSmtpArbeiter::requestDone, this, [this](int rq, int fehler) {
        logZeile(QStringLiteral("RequestDone Rq=%1 Error=%2").arg(rq).arg(fehler));
    });
    connect(arbeiter, &TSmtpArbeiter::fertig, this, &TMailSystem::transferFertig);
    m_thread.setObjectName(QStringLiteral("Mail"));
    m_thread.start();
}

TMailSystem::~TMailSystem()
{
    // The abort flag lets a running transfer stop early; wait() returns only after the thread's
    // event loop has ended, including any job still running.
    if (m_timer)
        m_timer->stop();
    m_abbrechen = true;
    m_thread.quit();
    m_thread.wait();
}

void TMailSystem::einstellungenLesen()
{
    m_laden = true;
    m_from->setText(ReadIniString(kSmtp, QStringLiteral("From"), QString()));
    m_to->setText(ReadIniString(kSmtp, QStringLiteral("To"), QString()));
    m_cc->setText(ReadIniString(kSmtp, QStringLiteral("Cc"), QString()));
    m_server->setText(ReadIniString(kSmtp, QStringLiteral("HostName"), QStringLiteral("localhost")));
    m_port->setText(ReadIniString(kSmtp, QStringLiteral("Port"), QStringLiteral("smtp")));
    m_user->setText(ReadIniString(kSmtp, QStringLiteral("UserName"), QString()));
    m_pass->setText(ReadIniCoded(kSmtp, QStringLiteral("Password"), QStringLiteral("tulperon")));
    // Clamped to the seven entries of m_auth; the timeout is at least 1 s.
    m_auth->setCurrentIndex(qBound(0, ReadIniInteger(kSmtp, QStringLiteral("Authentification"), 0), 6));
    m_timeoutS = qMax(1, ReadIniInteger(kSmtp, QStringLiteral("Timeout_s"), 30));
    // The test group with the server and login fields is shown only in test mode.
    m_test->setVisible(ReadIniBool(kSmtp, QStringLiteral("Testmodus"), false));
    m_chLebensende->setChecked(ReadIniBool(kEE, QStringLiteral("Mail_on_Lebensende"), true));
    m_lebensendeKopf = ReadIniString(kEE, QStringLiteral("LebensendeHeader"), QStringLiteral("Lebensdauer an Velka"));
    const bool aktiv = ReadIniBool(kEE, QStringLiteral("Mail_aktiv"), true);
    // m_laden is lowered before setAktiv, and setAktiv is told not to write, so loading leaves the
    // ini file as it was.
    m_laden = false;
    setAktiv(aktiv, false);
}

void TMailSystem::einstellungenSchreiben()
{
    if (m_laden)
        return;
    WriteIniString(kSmtp, QStringLiteral("HostName"), m_server->text());
    WriteIniString(kSmtp, QStringLiteral("Port"), m_port->text());
    WriteIniString(kSmtp, QStringLiteral("From"), m_from->text());
    WriteIniString(kSmtp, QStringLiteral("To"), m_to->text());
    WriteIniString(kSmtp, QStringLiteral("Cc"), m_cc->text());
    WriteIniString(kSmtp, QStringLiteral("UserName"), m_user->text());
    WriteIniCoded(kSmtp, QStringLiteral("Password"), m_pass->text());
    WriteIniInteger(kSmtp, QStringLiteral("Authentification"), m_auth->currentIndex());
    CloseIni();
}

void TMailSystem::setAktiv(bool on, bool schreiben)
{
    // During shutdown the state, the page and the timer are left unchanged.
    if (Terminating())
        return;
    m_aktiv = on;
    // seiteZeigen is an optional callback that shows or hides the mail page.
    if (seiteZeigen)
        seiteZeigen(on);
    if (m_timer) {
        if (on)
            m_timer->start();
        else
            m_timer->stop();
    }
    if (schreiben) {
        WriteIniBool(kEE, QStringLiteral("Mail_Aktiv"), on);
        CloseIni();
    }
}

void TMailSystem::QueueMail(const QString &subject, const QString &text)
{
    // Nothing is queued while mail is inactive; otherwise each call overwrites the subject, so the
    // last one wins, and appends its text as a new paragraph.
    if (!m_aktiv || Terminating())
        return;
    m_subject->setText(subject);
    m_msg->appendPlainText(text);
    // During a transfer the text is also kept aside, since a successful send clears the field. For
    // example, while A is sent, B arrives: after success only B remains, with B's subject; after a
    // failure A and B are both sent next time.
    if (m_sendet) {
        m_nachgereiht << text;
        m_nachgereihterBetreff = subject;
    }
}

void TMailSystem::LebensendeMelden(const QString &text)
{
    // An empty LebensendeHeader setting falls back to the default subject.
    if (m_chLebensende->isChecked())
        QueueMail(m_lebensendeKopf.isEmpty() ? QStringLiteral("Lebensdauer an Velka") : m_lebensendeKopf, text);
}

void TMailSystem::logZeile(const QString &z)
{
    m_log->appendPlainText(z); // the block limit keeps the last 100 lines
}

void TMailSystem::SendMail()
{
    // Ignored while inactive or while a transfer runs; a timer tick then simply waits for the next
    // one.
    if (!m_aktiv || m_sendet || Terminating())
        return;
    // Resets the abort flag and the aside list, since this job now carries everything in the
    // fields.
    m_sendet = true;
    m_abbrechen = false;
    m_nachgereiht.clear();
    m_nachgereihterBetreff.clear();
    m_lampe->setFarbe(QColor(0, 255, 0));
    TSmtpAuftrag a;
    a.server = m_server->text();
    a.port = m_port->text();
    a.absender = m_from->text();
    // MailEmpfaenger builds the recipient list from To and Cc, while the raw To and Cc texts
    // travel separately.
    a.empfaenger = MailEmpfaenger(m_to->text(), m_cc->text());
    a.toKopf = m_to->text();
    a.ccKopf = m_cc->text();
    a.benutzer = m_user->text();
    a.passwort = m_pass->text();
    a.auth = TSmtpAuth(m_auth->currentIndex());
    a.betreff = m_subject->text();
    // One entry per line of the text field.
    a.zeilen = m_msg->toPlainText().split(QLatin1Char('\n'));
    a.timeoutS = m_timeoutS;
    WriteProgramLog(6, QStringLiteral("Mail: ") + a.betreff);
    // Queued to the worker thread with a copy of the job, so later edits of the fields do not
    // change it.
    emit starteTransfer(a);
}

void TMailSystem::abbrechen()
{
    // Only raises m_abbrechen; the running transfer and its result are left to the worker.
    m_abbrechen = true;
}

void TMailSystem::transferFertig(bool ok, const QString &fehler)
{
    // Frees SendMail for the next attempt and dims the lamp, whatever the outcome.
    m_sendet = false;
    m_lampe->setFarbe(QColor(0, 80, 0));
    if (ok) {
        logZeile(QStringLiteral("send complete"));
        // What was sent goes; what came in during the transfer waits for the next mail.
        m_subject->setText(m_nachgereihterBetreff);
        m_msg->clear();
        for (const QString &z : qAsConst(m_nachgereiht))
            m_msg->appendPlainText(z);
    } else {
        // The mail stays pending and goes with the next attempt.
        logZeile(QStringLiteral("Fehler: ") + fehler);
        WriteProgramLog(6, QStringLiteral("Mail nicht gesendet: ") + fehler);
    }
    // Cleared in both cases; after a failure the text set aside is still in the field.
    m_nachgereiht.clear();
    m_nachgereihterBetreff.clear();
}

#pragma once
// Mail notifications of the client: the page "Mail-System" (sender, recipients, pending subject
// and text, lamp, mail log, the test group with the server settings), the mail queue that the
// bench link fills, and the transfer on a worker thread every minute or on "manuell senden".
// The window never waits for the mail server.
#include "smtpversand.h"

#include <QObject>
#include <QThread>
#include <atomic>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;
class TLed;

class TMailSystem : public QObject
{
    Q_OBJECT
public:
    // seite: the page the fields are built into; timer: the window's `MailTimer`.
    TMailSystem(QWidget *seite, QTimer *timer, QObject *parent = nullptr);
    ~TMailSystem() override;

    // Reads "Errors_and_Events"/"Mail_aktiv" and section "SMTP_System" into the fields.
    void einstellungenLesen();
    // Mail on or off: page shown or hidden by the caller's `seiteZeigen`, timer started or
    // stopped, the setting written (unless `schreiben` is false).
    void setAktiv(bool on, bool schreiben = true);
    bool aktiv() const { return m_aktiv; }
    bool sendet() const { return m_sendet; }
    // Called with the page's visibility on every change of the active state.
    std::function<void(bool)> seiteZeigen;

    // A text for the pending mail: the subject becomes this one, the text a new line.
    void QueueMail(const QString &subject, const QString &text);
    // A device changed to "Verschleiß" or "Lebensende": queued under the header "LebensendeHeader"
    // when the switch "Mail bei Verschleiß/Lebensende" (Ch_MailLebensende) is on.
    void LebensendeMelden(const QString &text);
    QCheckBox *chLebensende() const { return m_chLebensende; }
    // Starts a transfer of the pending mail unless one is running or mail is off.
    void SendMail();
    void abbrechen();

    QLineEdit *subjectEdit() const { return m_subject; }
    QPlainTextEdit *msgMemo() const { return m_msg; }
    QPlainTextEdit *maillogMemo() const { return m_log; }
    TLed *lampe() const { return m_lampe; }
    QPushButton *btnSenden() const { return m_senden; }
    QPushButton *btnAbbruch() const { return m_abbruch; }
    QGroupBox *testgruppe() const { return m_test; }

signals:
    void starteTransfer(const TSmtpAuftrag &a);

private:
    void logZeile(const QString &z);
    void einstellungenSchreiben();
    void transferFertig(bool ok, const QString &fehler);

    QLineEdit *m_from, *m_to, *m_cc, *m_server, *m_port, *m_user, *m_pass, *m_subject;
    QComboBox *m_auth;
    QPlainTextEdit *m_msg, *m_log;
    TLed *m_lampe;
    QPushButton *m_senden, *m_abbruch;
    QGroupBox *m_test;
    QCheckBox *m_chLebensende;
    QString m_lebensendeKopf;
    QTimer *m_timer;
    bool m_aktiv = true;
    bool m_sendet = false;
    bool m_laden = false; // fields are being filled from the settings
    // Texts queued while a transfer runs: they were not in that mail and stay pending after it.
    QStringList m_nachgereiht;
    QString m_nachgereihterBetreff;
    int m_timeoutS = 30;
    QThread m_thread;
    std::atomic<bool> m_abbrechen { false };
};

// Runs transfers on the mail thread.
class TSmtpArbeiter : public QObject
{
    Q_OBJECT
public:
    explicit TSmtpArbeiter(const std::atomic<bool> &abbrechen)
        : m_abbrechen(abbrechen)
    { }
    void senden(const TSmtpAuftrag &a);
signals:
    void zeile(const QString &text);
    void requestDone(int rq, int fehler);
    void fertig(bool ok, const QString &fehler);

private:
    const std::atomic<bool> &m_abbrechen;
};

Q_DECLARE_METATYPE(TSmtpAuftrag)

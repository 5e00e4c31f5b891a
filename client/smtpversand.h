#pragma once
// One SMTP transfer through libcurl: open (greeting, EHLO, authentication), mail (sender,
// recipients, data) and quit. Blocking; the mail system runs it on its worker thread. Progress
// lines and the completion of each request are reported through callbacks; the password and
// the authentication exchange never appear in them.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// Authentication choices of the mail settings.
enum class TSmtpAuth { None = 0, Plain = 1, Login = 2, CramMD5 = 3, CramSHA1 = 4, NTLM = 5, AutoSelect = 6 };

// Requests as the mail log reports them ("RequestDone Rq=<n> Error=<code>").
enum TSmtpRequest { SmtpRqOpen = 1, SmtpRqMail = 2, SmtpRqQuit = 3 };

struct TSmtpAuftrag {
    QString server;
    QString port; // number or service name ("smtp")
    QString absender;
    QStringList empfaenger; // envelope recipients
    QString toKopf, ccKopf; // header texts as entered
    QString benutzer, passwort;
    TSmtpAuth auth = TSmtpAuth::None;
    QString betreff;
    QStringList zeilen; // plain-text body
    int timeoutS = 30; // longest silence of the server, and of the whole transfer x 4
};

// Recipients: "To" trimmed, then ";" and "Cc" when that is not empty; a leading ";" removed;
// every trimmed part between ";" is one recipient (empty parts are skipped).
QStringList MailEmpfaenger(const QString &to, const QString &cc);
// The port number of a port text: a number, or a TCP service name; 25 when neither.
int SmtpPort(const QString &port);
// The libcurl login option of an authentication choice; empty: no authentication.
QString SmtpLoginOption(TSmtpAuth auth);
// Header and body of the message, 7-bit clean with CR LF line ends: a subject with other than
// printable ASCII characters as RFC 2047 encoded words (UTF-8, base64, folded), the body as
// text/plain in UTF-8, quoted-printable.
QByteArray MailText(const TSmtpAuftrag &a);
// A header value as it goes on the wire: unchanged when it is printable ASCII, else encoded words
// of at most 75 characters each, joined by CR LF and a space.
QByteArray KopfKodiert(const QString &text);
// One line of text in quoted-printable form (UTF-8), lines of at most 76 characters joined by
// soft line breaks; no line end at its end.
QByteArray QuotedPrintableZeile(const QString &zeile);

struct TSmtpErgebnis {
    bool ok = false;
    QString fehler; // libcurl's text of the failure
};

// Runs the transfer. `abbrechen` set from another thread ends it at the next progress check.
// `zeile` gets the progress lines, `requestDone` each completed request with its error code
// (0, the server's reply code of a refused step, or the libcurl error number).
TSmtpErgebnis SmtpSenden(const TSmtpAuftrag &a, const std::atomic<bool> &abbrechen,
    const std::function<void(const QString &)> &zeile,
    const std::function<void(int rq, int fehler)> &requestDone);

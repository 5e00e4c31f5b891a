/*
 * Builds the wire text of a plain-text mail and sends it through libcurl's SMTP client in one
 * blocking call. MailEmpfaenger, SmtpPort and SmtpLoginOption turn the settings texts into
 * envelope recipients, a port number and a login option. MailText, helped by KopfKodiert and
 * QuotedPrintableZeile, produces the 7-bit message. SmtpSenden fills a Transfer record on its
 * stack and hands it to three callbacks: lesen feeds the message, fortschritt polls the cancel
 * flag, and protokoll turns libcurl's trace into log lines and into request completions. After the
 * transfer, SmtpSenden finishes the reporting from the step the trace reached.
 */
#include "smtpversand.h"

#include <QDateTime>
#include <QLocale>
#include <curl/curl.h>
#include <netdb.h>

QStringList MailEmpfaenger(const QString &to, const QString &cc)
{
    // Example: to " a@x ", cc "b@y; c@z" gives "a@x;b@y; c@z" and then ["a@x", "b@y", "c@z"]; an
    // empty to with cc "b@y" gives ";b@y", which loses its leading ";".
    QString t = to.trimmed();
    const QString c = cc.trimmed();
    if (!c.isEmpty())
        t += QLatin1Char(';') + c;
    if (t.startsWith(QLatin1Char(';')))
        t.remove(0, 1);
    QStringList out;
    for (const QString &teil : t.split(QLatin1Char(';'))) {
        const QString e = teil.trimmed();
        if (!e.isEmpty())
            out << e;
    }
    return out;
}

int SmtpPort(const QString &port)
{
    bool ok = false;
    // "587" is taken as it stands; "0" or "70000" fail the range check and are then tried as a
    // service name.
    const int n = port.trimmed().toInt(&ok);
    if (ok && n > 0 && n < 65536)
        return n;
    const QByteArray name = port.trimmed().toLatin1();
    if (!name.isEmpty())
        if (const servent *s = getservbyname(name.constData(), "tcp"))
            return ntohs(quint16(s->s_port));
    // Neither a number in 1..65535 nor a known TCP service name: the standard SMTP port.
    return 25;
}

QString SmtpLoginOption(TSmtpAuth auth)
{
    switch (auth) {
    case TSmtpAuth::None:
        return QString();
    case TSmtpAuth::Plain:
        return QStringLiteral("AUTH=PLAIN");
    case TSmtpAuth::Login:
        return QStringLiteral("AUTH=LOGIN");
    case TSmtpAuth::CramMD5:
    case TSmtpAuth::CramSHA1:
        // libcurl has no CRAM-SHA1: the nearest challenge-response, which never sends the
        // password itself (an automatic choice could fall back to PLAIN on a plain connection).
        return QStringLiteral("AUTH=CRAM-MD5");
    case TSmtpAuth::NTLM:
        return QStringLiteral("AUTH=NTLM");
    case TSmtpAuth::AutoSelect:
        return QStringLiteral("AUTH=*");
    }
    return QString();
}

QByteArray KopfKodiert(const QString &text)
{
    // Any control character or any non-ASCII character makes the whole subject go out as encoded
    // words.
    bool einfach = true;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            einfach = false;
    if (einfach)
        return text.toLatin1();
    // "=?UTF-8?B?" + base64 of at most 45 bytes (60 characters) + "?=" = 72 characters; a
    // character's bytes are never split between two words.
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> woerter;
    int anfang = 0;
    while (anfang < utf8.size()) {
        int ende = qMin(anfang + 45, utf8.size());
        // A UTF-8 continuation byte (10xxxxxx) at the cut moves the cut back to the character's
        // lead byte. Example: "ä" is C3 A4; with C3 at offset 44 of the chunk, ende drops from 45
        // to 44 and "ä" starts the next word. The ende > anfang test stops the walk at the chunk
        // start.
        while (ende < utf8.size() && ende > anfang && (uchar(utf8[ende]) & 0xC0) == 0x80)
            --ende;
        woerter << QByteArrayLiteral("=?UTF-8?B?") + utf8.mid(anfang, ende - anfang).toBase64()
                + QByteArrayLiteral("?=");
        anfang = ende;
    }
    // CR LF plus a space folds the header, so each encoded word sits on its own continuation line.
    return woerter.join("\r\n ");
}

QByteArray QuotedPrintableZeile(const QString &zeile)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = zeile.toUtf8();
    QByteArray out;
    int laenge = 0; // of the current output line
    for (int i = 0; i < utf8.size(); ++i) {
        const uchar b = uchar(utf8[i]);
        const bool letztes = i == utf8.size() - 1;
        QByteArray stueck;
        // Space and tab stay readable except at the end of a line, where transports drop them.
        if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !letztes))
            stueck = QByteArray(1, char(b));
        else
            stueck = QByteArray("=") + hex[b >> 4] + hex[b & 15];
        // Soft break: "=" at the end of a line of at most 76 characters.
        if (laenge + stueck.size() > 75) {
            out += "=\r\n";
            laenge = 0;
        }
        out += stueck;
        laenge += stueck.size();
    }
    return out;
}

QByteArray MailText(const TSmtpAuftrag &a)
{
    const QDateTime jetzt = QDateTime::currentDateTime();
    // offsetFromUtc is in seconds: 3600 gives 60 min and "+0100"; -16200 gives -270 min and
    // "-0430" (270 / 60 = 4, 270 % 60 = 30).
    const int versatz = jetzt.offsetFromUtc() / 60; // min
    // CR is dropped and LF becomes a space, so an entered value can never start a new header line
    // and each body entry stays one line.
    auto zeile = [](const QString &s) {
        QString t = s;
        t.remove(QLatin1Char('\r'));
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return t;
    };
    QByteArray t;
    // The C locale keeps day and month names in English, whatever the user's language.
    t += "Date: " + QLocale::c().toString(jetzt, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1()
        + QByteArray(QString::asprintf(
            " %c%02d%02d\r\n", versatz < 0 ? '-' : '+', qAbs(versatz) / 60, qAbs(versatz) % 60)
                         .toLatin1());
    // Addresses stay as entered (an encoded word is not allowed inside an address).
    t += "From: " + zeile(a.absender).toUtf8() + "\r\n";
    if (!a.toKopf.trimmed().isEmpty())
        t += "To: " + zeile(a.toKopf).toUtf8() + "\r\n";
    if (!a.ccKopf.trimmed().isEmpty())
        t += "Cc: " + zeile(a.ccKopf).toUtf8() + "\r\n";
    t += "Subject: " + KopfKodiert(zeile(a.betreff)) + "\r\n";
    t += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    // Each body entry becomes one quoted-printable line closed by CR LF.
    for (const QString &z : a.zeilen)
        t += QuotedPrintableZeile(zeile(z)) + "\r\n";
    return t;
}

namespace {

// State shared by the three callbacks of one transfer; it lives on SmtpSenden's stack for the
// whole blocking perform. The function pointers point at SmtpSenden's own parameters.
struct Transfer {
    QByteArray text;
    qsizetype gelesen = 0;
    const std::atomic<bool> *abbrechen = nullptr;
    const std::function<void(const QString &)> *zeile = nullptr;
    const std::function<void(int, int)> *requestDone = nullptr;
    // The step in progress; protokoll advances it from Open to Mail when MAIL goes out, and to
    // Quit when QUIT goes out.
    int request = SmtpRqOpen;
    int antwortcode = 0; // last reply code of the server
    int ersterFehler = 0; // first refusal of the server (reply code 400 and above)
    // Set by the server's 221 reply to QUIT, so a failed transfer can still report the quit as
    // clean.
    bool quitOk = false;
    bool authFolgt = false; // client lines of an authentication exchange follow
};

// libcurl's read callback: copies the next piece of the message into libcurl's buffer; returning 0
// once everything is read ends the upload.
size_t lesen(char *buf, size_t size, size_t n, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const qsizetype rest = t->text.size() - t->gelesen;
    const qsizetype k = qMin<qsizetype>(rest, qsizetype(size * n));
    memcpy(buf, t->text.constData() + t->gelesen, size_t(k));
    t->gelesen += k;
    return size_t(k);
}

int fortschritt(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    // A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
    return t->abbrechen->load() ? 1 : 0;
}

int protokoll(CURL *, curl_infotype typ, char *data, size_t size, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    // Only libcurl's info texts and the protocol lines in both directions reach the log; data
    // chunks are ignored.
    if (typ != CURLINFO_TEXT && typ != CURLINFO_HEADER_IN && typ != CURLINFO_HEADER_OUT)
        return 0;
    const QString text = QString::fromLatin1(data, int(size)).trimmed();
    for (const QString &z : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QString line = z.trimmed();
        if (typ == CURLINFO_HEADER_OUT) {
            const QString cmd = line.section(QLatin1Char(' '), 0, 0).toUpper();
            // The first MAIL command means greeting, EHLO and authentication are over; the open
            // step is reported without error.
            if (cmd == QLatin1String("MAIL") && t->request == SmtpRqOpen) {
                (*t->requestDone)(SmtpRqOpen, 0);
                t->request = SmtpRqMail;
            } else if (cmd == QLatin1String("QUIT") && t->request != SmtpRqQuit) {
                // The step before the quit ends here, refused when the server said so.
                (*t->requestDone)(t->request, t->ersterFehler);
                t->request = SmtpRqQuit;
            }
            if (cmd == QLatin1String("AUTH")) {
                // The mechanism only; credentials stay out of the log.
                line = QStringLiteral("AUTH ") + line.section(QLatin1Char(' '), 1, 1);
                t->authFolgt = true;
            } else if (t->authFolgt && cmd != QLatin1String("EHLO") && cmd != QLatin1String("HELO")
                && cmd != QLatin1String("MAIL") && cmd != QLatin1String("QUIT")) {
                // Client lines after AUTH answer the server's challenges and may carry
                // credentials; they are masked until a command that ends the exchange.
                line = QStringLiteral("***");
            } else {
                t->authFolgt = false;
            }
            (*t->zeile)(QStringLiteral("> ") + line);
        } else if (typ == CURLINFO_HEADER_IN) {
            bool ok = false;
            const int code = line.left(3).toInt(&ok);
            if (ok) {
                t->antwortcode = code;
                // Only the first refusal is kept, so a later error (for instance on QUIT) cannot
                // hide the step that actually failed.
                if (code >= 400 && !t->ersterFehler)
                    t->ersterFehler = code;
                if (code == 221)
                    t->quitOk = true;
                // 334 is a challenge that continues the exchange; any final reply (200 and above)
                // ends masking, while a preliminary reply below 200 leaves it as it was.
                if (code != 334)
                    t->authFolgt = t->authFolgt && code < 200;
            }
            (*t->zeile)(QStringLiteral("< ") + (code == 334 ? QStringLiteral("334 ***") : line));
        } else {
            (*t->zeile)(line);
        }
    }
    // A debug callback must return 0.
    return 0;
}

} // namespace

TSmtpErgebnis SmtpSenden(const TSmtpAuftrag &a, const std::atomic<bool> &abbrechen,
    const std::function<void(const QString &)> &zeile, const std::function<void(int, int)> &requestDone)
{
    TSmtpErgebnis r;
    Transfer t;
    t.text = MailText(a);
    t.abbrechen = &abbrechen;
    t.zeile = &zeile;
    t.requestDone = &requestDone;
    CURL *c = curl_easy_init();
    if (!c) {
        r.fehler = QStringLiteral("libcurl nicht verfügbar");
        // Without a handle nothing was sent, so only the open step is reported as failed.
        requestDone(SmtpRqOpen, CURLE_FAILED_INIT);
        return r;
    }
    char fehlerText[CURL_ERROR_SIZE] = { 0 };
    const QByteArray url = (QStringLiteral("smtp://") + a.server.trimmed() + QLatin1Char(':')
        + QString::number(SmtpPort(a.port)))
                               .toUtf8();
    // Addresses go into the envelope in angle brackets; the header texts keep the form the user
    // entered.
    const QByteArray from = (QLatin1Char('<') + a.absender.trimmed() + QLatin1Char('>')).toUtf8();
    curl_slist *rcpt = nullptr;
    for (const QString &e : a.empfaenger)
        rcpt = curl_slist_append(rcpt, (QLatin1Char('<') + e + QLatin1Char('>')).toUtf8().constData());
    const QByteArray user = a.benutzer.toUtf8(), pass = a.passwort.toUtf8();
    const QByteArray login = SmtpLoginOption(a.auth).toLatin1();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    // With no authentication chosen, user name and password are never handed to libcurl.
    if (!login.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, login.constData());
    }
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, lesen);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(t.text.size()));
    // The progress callback is called only when NOPROGRESS is 0; libcurl calls the debug callback
    // only with VERBOSE on.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, fortschritt);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, protokoll);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, fehlerText);
    curl_easy_setopt(c, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    // An empty proxy string makes libcurl ignore proxy environment variables.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals for its timeouts, which matters because the transfer runs
    // on a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Example: timeoutS 30 gives 30 s to connect, 30 s per server reply and 120 s for the whole
    // transfer; 0 or less becomes 1 s.
    const long timeout = qMax(1, a.timeoutS);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout * 4);
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) {
        // The trace may not show MAIL or QUIT, so the steps it did not close are reported as
        // successful here, before the quit.
        if (t.request == SmtpRqOpen)
            requestDone(SmtpRqOpen, 0);
        if (t.request != SmtpRqQuit)
            requestDone(SmtpRqMail, 0);
        requestDone(SmtpRqQuit, 0);
        r.ok = true;
    } else {
        // The refused step reports the server's reply code when there was one.
        const int code = t.ersterFehler ? t.ersterFehler : int(rc);
        if (t.request != SmtpRqQuit)
            requestDone(t.request, code);
        requestDone(SmtpRqQuit, t.quitOk ? 0 : code);
        // libcurl's detailed error buffer is preferred; when it is empty, the generic text of the
        // result code is used.
        r.fehler = QString::fromLatin1(fehlerText[0] ? fehlerText : curl_easy_strerror(rc));
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(c);
    return r;
}

#include "messdatenspeicher.h"

#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "speicherspool.h"
#include "tdmvelka.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <ibase.h>
#include <unistd.h>

namespace {

constexpr int LogDB = 4;

const char *const kInsMd
    = "EXECUTE PROCEDURE "
      "INS_MESSDATENSATZ(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
      "?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char *const kInsAkk = "EXECUTE PROCEDURE INS_AKKURVE(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char *const kInsEreignis = "EXECUTE PROCEDURE INS_EREIGNIS(?,?,?,?,?,?,?,?,?)";
const char *const kUpdAuftrag = "EXECUTE PROCEDURE UPD_AUFTRAG(?,?,?,?,?)";

const char *anweisung(const QString &art)
{
    if (art == QLatin1String("MD"))
        return kInsMd;
    if (art == QLatin1String("EV"))
        return kInsEreignis;
    if (art == QLatin1String("AKK"))
        return kInsAkk;
    if (art == QLatin1String("ZAE"))
        return kUpdAuftrag;
    return nullptr;
}

bool zeileAnhaengen(const QString &pfad, const QByteArray &zeile)
{
    QFile f(pfad);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = zeile + '\n';
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    ::fsync(f.handle());
    return ok;
}

} // namespace

TFehlerArt FehlerArtAusCode(long code)
{
    switch (code) {
    case isc_arith_except: // numeric overflow, string truncation
    case isc_convert_error:
    case isc_string_truncation:
    case isc_numeric_out_of_range:
    case isc_malformed_string:
    case isc_transliteration_failed:
    case isc_date_range_exceeded:
    case isc_datetime_range_exceeded:
    case isc_expression_eval_err:
    case isc_not_valid: // validation error for a column
    case isc_not_valid_for:
    case isc_no_dup: // unique index
    case isc_unique_key_violation:
    case isc_foreign_key:
    case isc_check_constraint:
        return TFehlerArt::Inhalt;
    default:
        return TFehlerArt::Voruebergehend;
    }
}

TFehlerArt FehlerArtAusCodes(const QVector<long> &codes)
{
    for (long c : codes)
        if (FehlerArtAusCode(c) == TFehlerArt::Inhalt)
            return TFehlerArt::Inhalt;
    return TFehlerArt::Voruebergehend;
}

TMessdatenSpeicher::TMessdatenSpeicher(const FbConnectionParams &verbindung, const QString &datenverzeichnis,
    std::function<void(const QString &)> trace, QObject *parent)
    : QObject(parent)
    , m_params(verbindung)
    , m_verzeichnis(datenverzeichnis)
    , m_trace(std::move(trace))
{
    qRegisterMetaType<TMessdatensatz>();
    QDir().mkpath(m_verzeichnis);
    // The spool belongs to one process for the thread's whole life. A second client on the same
    // data directory (started with an argument) keeps its own.
    m_spoolPfad = m_verzeichnis + QStringLiteral("/Speicher_Spool.txt");
    m_sperre = std::make_unique<QLockFile>(m_spoolPfad + QStringLiteral(".lock"));
    m_sperre->setStaleLockTime(0);
    if (!m_sperre->tryLock(200)) {
        QString kennung = Env().firstArgument();
        kennung.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
        if (kennung.isEmpty())
            kennung = QString::number(QCoreApplication::applicationPid());
        m_spoolPfad = m_verzeichnis + QStringLiteral("/Speicher_Spool_") + kennung + QStringLiteral(".txt");
        m_sperre = std::make_unique<QLockFile>(m_spoolPfad + QStringLiteral(".lock"));
        m_sperre->setStaleLockTime(0);
        if (!m_sperre->tryLock(200))
            WriteProgramLog(LogDB, QStringLiteral("Spool gesperrt: ") + m_spoolPfad);
        WriteProgramLog(LogDB,
            QStringLiteral("Spool eines anderen Programms belegt, eigener Spool: ")
                + QFileInfo(m_spoolPfad).fileName());
    }
    m_spool = std::make_unique<TSpeicherSpool>(m_spoolPfad);
    m_spoolOffen = m_spool->anzahlOffen();
    if (m_spoolOffen == 0 && !m_spool->leer())
        m_spool->erledigt(0, true); // everything in it was stored already
    m_abgelehnt = TSpeicherSpool::abgelehnteZeilen(abgelehntPfad()).size();
    m_thread = QThread::create([this] { arbeiten(); });
    m_thread->setObjectName(QStringLiteral("Messdatenspeicher"));
    m_thread->start();
}

TMessdatenSpeicher::~TMessdatenSpeicher()
{
    schliessen();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

QString TMessdatenSpeicher::abgelehntPfad() const
{
    return m_spoolPfad + QStringLiteral(".abgelehnt");
}

QString TMessdatenSpeicher::datensatzAblehnungPfad() const
{
    return m_verzeichnis + QStringLiteral("/Abgelehnte_Datensaetze.txt");
}

int TMessdatenSpeicher::spoolAnzahl() const
{
    QMutexLocker l(&m_mutex);
    return m_spoolOffen;
}

int TMessdatenSpeicher::abgelehntAnzahl() const
{
    return m_abgelehnt;
}

int TMessdatenSpeicher::warteschlange() const
{
    QMutexLocker l(&m_mutex);
    return int(m_queue.size());
}

QString TMessdatenSpeicher::fehlerText(const QString &art)
{
    if (art == QLatin1String("EV"))
        return QStringLiteral("Fehler beim Speichern (Doku)");
    if (art == QLatin1String("AKK"))
        return QStringLiteral("Fehler beim Speichern (AKK)");
    if (art == QLatin1String("ZAE"))
        return QStringLiteral("Fehler bei Speichern (Zähler)");
    return QStringLiteral("Fehler beim Speichern (Messdaten)");
}

// ---- Hand-over (main thread) ------------------------------------------------------------------

void TMessdatenSpeicher::Messdatensatz(const TMessdatensatz &md, const QVariantList &werte)
{
    einreihen({ 0, QStringLiteral("MD"), werte }, &md);
}

void TMessdatenSpeicher::Ereignis(const TMessdatensatz &md, const QVariantList &werte)
{
    einreihen({ 0, QStringLiteral("EV"), werte }, &md);
}

void TMessdatenSpeicher::Abkuehlkurve(const QVariantList &werte)
{
    einreihen({ 0, QStringLiteral("AKK"), werte }, nullptr);
}

void TMessdatenSpeicher::Zaehler(const QVariantList &werte)
{
    einreihen({ 0, QStringLiteral("ZAE"), werte }, nullptr);
}

void TMessdatenSpeicher::DatensatzAblehnen(const QString &rohtext, const QString &grund)
{
    const QString zeile = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"))
        + QLatin1Char('\t') + QString(grund).replace(QLatin1Char('\t'), QLatin1Char(' ')) + QLatin1Char('\t')
        + QString(rohtext)
              .replace(QLatin1Char('\n'), QLatin1Char(' '))
              .replace(QLatin1Char('\r'), QLatin1Char(' '));
    const int n = ++m_rohAbgelehnt;
    WriteProgramLog(LogDB,
        QStringLiteral("Datensatz abgelehnt (%1 seit Start, %2): %3").arg(n).arg(grund, rohtext.left(200)));
    einreihen({ 0, QStringLiteral("ROH"), { zeile } }, nullptr);
    emit hinweis(QStringLiteral("%1 Datensätze abgelehnt: %2")
                     .arg(n)
                     .arg(QFileInfo(datensatzAblehnungPfad()).fileName()));
    emit zaehlerGeaendert();
}

void TMessdatenSpeicher::AbgelehnteErneutSpeichern()
{
    einreihen({ 0, QStringLiteral("RETRY"), {} }, nullptr);
}

void TMessdatenSpeicher::einreihen(Auftrag a, const TMessdatensatz *md)
{
    a.nr = m_naechsteNr++;
    if (md)
        m_offen.emplace(a.nr, *md);
    QMutexLocker l(&m_mutex);
    if (m_stop) {
        // After the close nothing is stored any more; a row still arriving waits in the spool.
        m_queue.push_back(std::move(a));
        ueberlaufen();
        return;
    }
    m_queue.push_back(std::move(a));
    if (int(m_queue.size()) > m_maxWarteschlange)
        ueberlaufen();
    m_arbeit.wakeOne();
}

// The queue is full (the database takes far longer than the bench needs) or the thread has ended:
// every waiting row goes to the spool in order, the head as well when the thread is working on it
// (it is then taken from the spool, or left there, when the thread is done with it).
void TMessdatenSpeicher::ueberlaufen()
{
    QByteArray zeilen;
    int n = 0;
    std::vector<qint64> gespoolt;
    for (size_t i = 0; i < m_queue.size(); ++i) {
        const Auftrag &a = m_queue[i];
        const bool zeile = anweisung(a.art) && a.art != QLatin1String("ZAE");
        if (i == 0 && m_kopfInArbeit) {
            // The thread is working on it: it learns that the row left the queue.
            m_kopfEntnommen = true;
            if (zeile && !m_kopfGespoolt && !m_kopfFertig) {
                zeilen += TSpeicherSpool::zeileText({ a.art, a.werte }).toUtf8() + '\n';
                ++n;
                m_kopfGespoolt = true;
            }
            continue;
        }
        if (a.art == QLatin1String("ZAE")) {
            m_offenerZaehler = a.werte; // only the newest counters matter
        } else if (a.art == QLatin1String("ROH")) {
            zeileAnhaengen(datensatzAblehnungPfad(), a.werte.value(0).toString().toUtf8());
        } else if (zeile) {
            zeilen += TSpeicherSpool::zeileText({ a.art, a.werte }).toUtf8() + '\n';
            ++n;
            gespoolt.push_back(a.nr);
        }
    }
    m_queue.clear();
    if (n > 0) {
        zeilen.chop(1);
        if (!zeileAnhaengen(m_spoolPfad, zeilen))
            WriteProgramLog(LogDB, QStringLiteral("Spool nicht schreibbar: ") + m_spoolPfad);
        m_spoolOffen += n;
    }
    WriteProgramLog(LogDB, QStringLiteral("Speicherwarteschlange: %1 Zeilen in den Spool").arg(n));
    // Their results: waiting in the spool.
    QMetaObject::invokeMethod(
        this,
        [this, gespoolt] {
            for (qint64 nr : gespoolt)
                ergebnisMelden(nr, SpeichernDbFehler);
            emit zaehlerGeaendert();
        },
        Qt::QueuedConnection);
}

void TMessdatenSpeicher::ergebnisMelden(qint64 nr, int ergebnis)
{
    auto it = m_offen.find(nr);
    if (it == m_offen.end())
        return;
    const TMessdatensatz md = it->second;
    m_offen.erase(it);
    emit gespeichert(md, ergebnis);
}

void TMessdatenSpeicher::schliessen(int maxMs)
{
    if (m_geschlossen)
        return;
    m_geschlossen = true;
    QElapsedTimer t;
    t.start();
    {
        QMutexLocker l(&m_mutex);
        m_stop = true;
        m_arbeit.wakeAll();
    }
    // The thread works off the queue and ends.
    while (!m_thread->wait(20) && t.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (m_thread->isRunning()) {
        // Still inside a statement: what waits goes to the spool now; the thread ends when the
        // database answers (the destructor waits for it).
        QMutexLocker l(&m_mutex);
        ueberlaufen();
        WriteProgramLog(
            LogDB, QStringLiteral("Messdatenspeicher: Anweisung läuft noch, Warteschlange im Spool"));
        return;
    }
    QCoreApplication::processEvents(); // the last results
    delete m_thread;
    m_thread = nullptr;
}

void TMessdatenSpeicher::setPruefIntervall(int ms)
{
    m_pruefIntervallMs = ms;
    QMutexLocker l(&m_mutex);
    m_arbeit.wakeAll(); // a wait with the old interval ends now
}

bool TMessdatenSpeicher::leerlaufAbwarten(int maxMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        bool leer;
        {
            QMutexLocker l(&m_mutex);
            leer = m_queue.empty() && !m_kopfInArbeit;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (leer && m_offen.empty())
            return true;
        if (t.elapsed() >= maxMs)
            return false;
        if (!leer)
            QThread::msleep(1);
    }
}

// ---- Storage thread ---------------------------------------------------------------------------

void TMessdatenSpeicher::melden(const QString &text)
{
    if (m_fehlerGemeldet)
        return;
    m_fehlerGemeldet = true;
    QMetaObject::invokeMethod(
        this, [text] { ShowError(text); }, Qt::QueuedConnection);
}

void TMessdatenSpeicher::arbeiten()
{
    m_db = std::make_unique<FbDatabase>();
    if (m_trace)
        m_db->setTrace(m_trace);
    verbunden();
    nachholen();
    QMutexLocker l(&m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            if (m_stop)
                break;
            const bool geweckt = m_arbeit.wait(&m_mutex, unsigned(qMax(1, m_pruefIntervallMs.load())));
            if (!geweckt && (m_spoolOffen > 0 || !m_offenerZaehler.isEmpty())) {
                l.unlock();
                nachholen();
                l.relock();
            }
            continue;
        }
        const Auftrag a = m_queue.front();
        m_kopfInArbeit = true;
        m_kopfGespoolt = m_kopfEntnommen = m_kopfFertig = false;
        l.unlock();
        const Ausgang aus = verarbeiten(a);
        l.relock();
        if (!m_kopfEntnommen)
            m_queue.pop_front();
        m_kopfInArbeit = m_kopfGespoolt = m_kopfEntnommen = m_kopfFertig = false;
        const int ergebnis = aus == Ausgang::Gespeichert ? SpeichernOk : SpeichernDbFehler;
        const qint64 nr = a.nr;
        QMetaObject::invokeMethod(
            this, [this, nr, ergebnis] { ergebnisMelden(nr, ergebnis); }, Qt::QueuedConnection);
    }
    l.unlock();
    m_anweisungen.clear();
    m_db->disconnect();
    m_db.reset();
}

bool TMessdatenSpeicher::verbunden()
{
    if (m_db->isConnected())
        return true;
    const qint64 jetzt = QDateTime::currentMSecsSinceEpoch();
    if (m_letzterVerbindungsversuch != 0 && jetzt - m_letzterVerbindungsversuch < m_wiederverbindenMs)
        return false;
    m_anweisungen.clear();
    const bool wieder = m_letzterVerbindungsversuch != 0 || m_warVerbunden;
    m_letzterVerbindungsversuch = jetzt;
    if (m_db->connect(m_params)) {
        if (wieder)
            WriteProgramLog(LogDB, QStringLiteral("Datenbank wieder verbunden"));
        m_warVerbunden = true;
        m_letzterVerbindungsversuch = 0;
        return true;
    }
    WriteProgramLog(LogDB, QStringLiteral("Messdatenspeicher: ") + m_db->lastError());
    return false;
}

// The database answers a trivial statement; a broken attachment is dropped so that the next
// attempt attaches anew.
bool TMessdatenSpeicher::erreichbar()
{
    if (m_db->isConnected() && m_db->ping())
        return true;
    m_anweisungen.clear();
    m_db->disconnect();
    m_letzterVerbindungsversuch = QDateTime::currentMSecsSinceEpoch();
    return false;
}

bool TMessdatenSpeicher::ausfuehren(
    const QString &art, const QVariantList &werte, QString *grund, TFehlerArt *fehlerArt)
{
    *fehlerArt = TFehlerArt::Voruebergehend;
    const char *sql = anweisung(art);
    if (!sql) {
        *grund = QStringLiteral("unbekannte Zeilenart ") + art;
        *fehlerArt = TFehlerArt::Inhalt; // an unreadable row can never be stored
        return false;
    }
    std::unique_ptr<FbQuery> &q = m_anweisungen[art];
    if (!q)
        q = std::make_unique<FbQuery>(*m_db, QString::fromLatin1(sql));
    if (q->exec(werte)) {
        q->close();
        return true;
    }
    *grund = q->lastError();
    *fehlerArt = FehlerArtAusCodes(q->lastErrorCodes());
    q.reset(); // prepared again on the next attempt (the attachment may have gone)
    return false;
}

void TMessdatenSpeicher::zeileAbgelehnt(const TSpoolZeile &z, const QString &grund)
{
    {
        QMutexLocker l(&m_mutex);
        m_spool->ablehnen(z, grund);
    }
    const int n = ++m_abgelehnt;
    WriteProgramLog(LogDB, QStringLiteral("Zeile abgelehnt (%1): %2").arg(z.art, grund));
    if (!m_abgelehntGemeldet) {
        // Told once; the count stays on the status line.
        m_abgelehntGemeldet = true;
        const QString text = QStringLiteral("%1 abgelehnte Datensätze in %2")
                                 .arg(n)
                                 .arg(QFileInfo(abgelehntPfad()).fileName());
        WriteProgramLog(LogDB, text);
        QMetaObject::invokeMethod(
            this, [this, text] { emit hinweis(text); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        this, [this] { emit zaehlerGeaendert(); }, Qt::QueuedConnection);
}

TMessdatenSpeicher::Ausgang TMessdatenSpeicher::verarbeiten(const Auftrag &a)
{
    if (a.art == QLatin1String("ZAE")) {
        zaehlerSpeichern(a.werte);
        return Ausgang::Gespeichert;
    }
    if (a.art == QLatin1String("ROH")) {
        if (!zeileAnhaengen(datensatzAblehnungPfad(), a.werte.value(0).toString().toUtf8()))
            WriteProgramLog(LogDB, QStringLiteral("Nicht schreibbar: ") + datensatzAblehnungPfad());
        return Ausgang::Gespeichert;
    }
    if (a.art == QLatin1String("RETRY")) {
        abgelehnteVersuchen();
        return Ausgang::Gespeichert;
    }
    const TSpoolZeile zeile { a.art, a.werte };
    // Rows waiting in the spool go first: the order of arrival is kept.
    nachholen();
    auto spoolen = [&] {
        QMutexLocker l(&m_mutex);
        if (!m_kopfGespoolt) {
            if (!m_spool->anhaengen(zeile))
                WriteProgramLog(LogDB, QStringLiteral("Spool nicht schreibbar: ") + m_spoolPfad);
            ++m_spoolOffen;
            m_kopfGespoolt = true;
        }
        m_kopfFertig = true;
    };
    {
        QMutexLocker l(&m_mutex);
        if (m_kopfGespoolt) {
            m_kopfFertig = true;
            return Ausgang::Gespoolt; // the full queue put it into the spool; it is stored from there
        }
        if (m_spoolOffen > 0) {
            l.unlock();
            spoolen();
            melden(fehlerText(a.art));
            QMetaObject::invokeMethod(
                this, [this] { emit zaehlerGeaendert(); }, Qt::QueuedConnection);
            return Ausgang::Gespoolt;
        }
    }
    QString grund;
    TFehlerArt art = TFehlerArt::Voruebergehend;
    if (verbunden() && ausfuehren(a.art, a.werte, &grund, &art)) {
        m_fehlerGemeldet = false;
        QMutexLocker l(&m_mutex);
        if (m_kopfGespoolt) {
            // The queue overflowed meanwhile: the row is the first of the spool; it is stored.
            m_spool->erledigt(1, m_spoolOffen == 1);
            --m_spoolOffen;
        }
        m_kopfFertig = true;
        return Ausgang::Gespeichert;
    }
    if (m_db->isConnected())
        WriteProgramLog(LogDB, fehlerText(a.art) + QStringLiteral(": ") + grund);
    if (m_db->isConnected() && art == TFehlerArt::Inhalt) {
        // The row itself cannot be stored: set aside, reported; the next row follows.
        QMetaObject::invokeMethod(
            this, [t = fehlerText(a.art)] { ShowError(t); }, Qt::QueuedConnection);
        zeileAbgelehnt(zeile, grund);
        QMutexLocker l(&m_mutex);
        if (m_kopfGespoolt) {
            m_spool->erledigt(1, m_spoolOffen == 1);
            --m_spoolOffen;
        }
        m_kopfFertig = true;
        return Ausgang::Abgelehnt;
    }
    // Away, or a fault of the database rather than of the row: it waits in the spool, in order.
    if (m_db->isConnected())
        erreichbar();
    spoolen();
    melden(fehlerText(a.art));
    QMetaObject::invokeMethod(
        this, [this] { emit zaehlerGeaendert(); }, Qt::QueuedConnection);
    return Ausgang::Gespoolt;
}

void TMessdatenSpeicher::nachholen()
{
    bool gespeichert = false;
    for (;;) {
        QVector<TSpoolZeile> zeilen;
        {
            QMutexLocker l(&m_mutex);
            if (m_spoolOffen == 0)
                break;
            zeilen = m_spool->offeneZeilen();
            m_spoolOffen = zeilen.size();
            if (zeilen.isEmpty()) {
                m_spool->erledigt(0, true);
                break;
            }
        }
        if (!verbunden())
            return;
        bool angehalten = false;
        for (const TSpoolZeile &z : qAsConst(zeilen)) {
            {
                // At the close the spooled rows stay where they are safe: in the spool, for the
                // next start. Only the rows in memory must be dealt with before the end.
                QMutexLocker l(&m_mutex);
                if (m_stop) {
                    WriteProgramLog(LogDB,
                        QStringLiteral("Spool: %1 Zeilen bleiben für den nächsten Start").arg(m_spoolOffen));
                    angehalten = true;
                    break;
                }
            }
            QString grund;
            TFehlerArt art = TFehlerArt::Voruebergehend;
            if (!ausfuehren(z.art, z.werte, &grund, &art)) {
                if (!m_db->isConnected() || art != TFehlerArt::Inhalt) {
                    // Not the row's fault: the rest waits for the next attempt, in order.
                    WriteProgramLog(LogDB, QStringLiteral("Spool wartet: ") + grund);
                    erreichbar();
                    angehalten = true;
                    break;
                }
                zeileAbgelehnt(z, grund);
            } else {
                gespeichert = true;
            }
            // Progress after every row: a crash stores at most the last row a second time.
            QMutexLocker l(&m_mutex);
            --m_spoolOffen;
            m_spool->erledigt(1, m_spoolOffen == 0);
        }
        if (angehalten)
            break;
        WriteProgramLog(LogDB, QStringLiteral("Spool gespeichert: %1 Zeilen").arg(zeilen.size()));
    }
    if (gespeichert) {
        m_fehlerGemeldet = false;
        QMetaObject::invokeMethod(
            this, [this] { emit zaehlerGeaendert(); }, Qt::QueuedConnection);
    }
    QVariantList zaehler;
    {
        QMutexLocker l(&m_mutex);
        if (m_spoolOffen == 0)
            zaehler.swap(m_offenerZaehler);
    }
    if (!zaehler.isEmpty())
        zaehlerSpeichern(zaehler);
}

void TMessdatenSpeicher::zaehlerSpeichern(const QVariantList &werte)
{
    QString grund;
    TFehlerArt art = TFehlerArt::Voruebergehend;
    if (verbunden() && ausfuehren(QStringLiteral("ZAE"), werte, &grund, &art))
        return;
    if (m_db->isConnected())
        WriteProgramLog(LogDB, QStringLiteral("UPD Zähler: ") + grund);
    erreichbar();
    // The newest counters are written as soon as the database takes statements again.
    {
        QMutexLocker l(&m_mutex);
        m_offenerZaehler = werte;
    }
    QMetaObject::invokeMethod(
        this, [] { ShowError(QStringLiteral("Fehler bei Speichern (Zähler)")); }, Qt::QueuedConnection);
}

void TMessdatenSpeicher::abgelehnteVersuchen()
{
    const QVector<TSpoolZeile> zeilen = TSpeicherSpool::abgelehnteZeilen(abgelehntPfad());
    int gespeichert = 0;
    QStringList bleiben;
    bool angehalten = false;
    for (const TSpoolZeile &z : zeilen) {
        QString grund;
        TFehlerArt art = TFehlerArt::Voruebergehend;
        if (!angehalten && verbunden() && ausfuehren(z.art, z.werte, &grund, &art)) {
            ++gespeichert;
            continue;
        }
        if (!angehalten && (!m_db->isConnected() || art != TFehlerArt::Inhalt)) {
            angehalten = true; // the database is away: the rest stays for the next try
            erreichbar();
        }
        bleiben << TSpeicherSpool::zeileText(z) + QStringLiteral("\t# ")
                + (grund.isEmpty() ? QStringLiteral("nicht versucht")
                                   : QString(grund).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    {
        QMutexLocker l(&m_mutex);
        m_spool->abgelehnteErsetzen(bleiben);
    }
    m_abgelehnt = bleiben.size();
    m_abgelehntGemeldet = false;
    WriteProgramLog(LogDB,
        QStringLiteral("Abgelehnte Datensätze erneut gespeichert: %1, weiter abgelehnt: %2")
            .arg(gespeichert)
            .arg(bleiben.size()));
    const int rest = bleiben.size();
    QMetaObject::invokeMethod(
        this,
        [this, gespeichert, rest] {
            emit abgelehntErneutVersucht(gespeichert, rest);
            emit zaehlerGeaendert();
        },
        Qt::QueuedConnection);
}

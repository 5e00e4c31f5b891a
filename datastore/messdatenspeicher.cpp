/*
 * Stores measurement, event, cooling-curve and counter rows in the database through a durable
 * journal. Hand-over calls on the link's thread append rows to TMessJournal and wake a storage
 * thread. That thread's loop in arbeiten calls schritt, which reads a group from the journal,
 * executes it in one transaction together with PYRAMIDE_SPEICHERN, and marks the entries done only
 * after the commit. Rows refused for their content go to a rejected file that can be retried;
 * while the database is away, everything waits in the journal and the thread retries at an
 * interval. m_mutex and m_arbeit guard the flags shared between the threads, and m_anweisungSeit
 * lets this object's own thread notice a statement that hangs.
 */
#include "messdatenspeicher.h"

#include "korvlib_logging.h"
#include "messjournal.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "speicherspool.h"
#include "tdmvelka.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <ibase.h>
#include <unistd.h>

namespace {

// Channel number passed to WriteProgramLog for every message of the storage.
constexpr int LogDB = 4;

// Statements per row type; their placeholders must match the values of a journal row in count and
// order. satzAusWerten reads a measurement row back by index in that same order.
const char *const kInsMd
    = "EXECUTE PROCEDURE "
      "INS_MESSDATENSATZ(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
      "?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char *const kInsAkk = "EXECUTE PROCEDURE INS_AKKURVE(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char *const kInsEreignis = "EXECUTE PROCEDURE INS_EREIGNIS(?,?,?,?,?,?,?,?,?)";
const char *const kUpdAuftrag = "EXECUTE PROCEDURE UPD_AUFTRAG(?,?,?,?,?)";

// Maps the row type tag stored in the journal to its statement. An unknown tag gives nullptr,
// which ausfuehren treats as a content fault, so the row is set aside instead of being retried
// forever.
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

// The fields of a measurement or event row that its result carries (the log dump of a refused row).
TMessdatensatz satzAusWerten(const TSpoolZeile &z)
{
    TMessdatensatz md;
    const QVariantList &w = z.werte;
    md.AUFTRAGKEY = w.value(0).toInt();
    md.ZYKLUSNR = w.value(1).toInt();
    md.ZEITPUNKT = w.value(2).toDateTime();
    md.EREIGNIS = w.value(3).toInt();
    md.EREIGNISTEXT = w.value(4).toString();
    md.STRANG = w.value(5).toInt();
    md.BAUTEILNR = w.value(6).toInt();
    // Event rows carry current and voltage at 7 and 8. Measurement rows carry them at 36 and 37,
    // behind the values 7..35, so the indices depend on the type.
    const bool ev = z.art == QLatin1String("EV");
    md.SUMMENSTROM = w.value(ev ? 7 : 36).toDouble();
    md.SPANNUNG = w.value(ev ? 8 : 37).toDouble();
    if (ev)
        return md;
    // Every value of a measurement row, in the order of the data module's parameter list, so that
    // what listens to the results (the end-of-life marks) sees the row as it was stored.
    auto d = [&w](int i) { return w.value(i).toDouble(); };
    double *const werte[] = { &md.TEMP_MAX_A, &md.TEMP_MIN_A, &md.TEMP_MAX_B, &md.TEMP_MIN_B, &md.TEMP_MAX_C,
        &md.TEMP_MIN_C, &md.TEMP_MAX_D, &md.TEMP_MIN_D, &md.TEMP_MAX_KK, &md.TEMP_MIN_KK, &md.VF_ANFANG, &md.VF_ENDE,
        &md.VD_ANFANG, &md.VD_ENDE, &md.TVD_ANFANG, &md.TVD_ENDE, &md.DELTA_TVD, &md.TVD_0, &md.VM_ANFANG,
        &md.VM_ENDE, &md.TVM_ANFANG, &md.TVM_ENDE, &md.DELTA_TVM, &md.TVM_0 }; // parameters 7..30
    // Element i of werte takes parameter 7 + i, so this array follows the procedure's parameter
    // list and not the field order of the struct.
    for (int i = 0; i < int(sizeof werte / sizeof werte[0]); ++i)
        *werte[i] = d(7 + i);
    md.WT = w.value(31).toInt() != 0;
    md.IG = d(32);
    md.VG = d(33);
    md.VGETH = d(34);
    md.FUNKTION = qint16(w.value(35).toInt());
    md.TEMP_KUEHLWASSER = d(38);
    md.TEMP_VORLAUF = d(39);
    md.TEMP_STRANG = d(40);
    md.DURCHFLUSS_STRANG = d(41);
    md.DURCHFLUSS_BAUTEIL = d(42);
    md.PV = d(43);
    md.RTH_A = d(44);
    md.RTH_B = d(45);
    md.RTH_C = d(46);
    md.RTH_D = d(47);
    md.EXPOL_STEIGUNG = d(48);
    md.KLIMA_AKTIV = w.value(49).toInt() != 0;
    md.KLIMA_TEMPERATUR = d(50);
    md.KLIMA_FEUCHTE = d(51);
    md.DRUCK_STRANG = d(52);
    md.VM_0 = d(53);
    md.VD_0 = d(54);
    return md;
}

// Marks the storage thread as inside the database for its lifetime.
struct ImDatenbankaufruf {
    // Writes the epoch milliseconds on entry and 0 on exit. anweisungLaeuftMs reads the value from
    // another thread, hence the atomic; 0 means no database call is running.
    explicit ImDatenbankaufruf(std::atomic<qint64> &seit)
        : m_seit(seit)
    {
        m_seit = QDateTime::currentMSecsSinceEpoch();
    }
    ~ImDatenbankaufruf() { m_seit = 0; }
    std::atomic<qint64> &m_seit;
};

// Only measurement and event rows produce a gespeichert result; cooling curves and counters are
// stored without one.
bool hatErgebnis(const QString &art)
{
    return art == QLatin1String("MD") || art == QLatin1String("EV");
}

} // namespace

TFehlerArt FehlerArtAusCode(long code)
{
    // The listed data and constraint errors are content faults, where retrying the same row fails
    // again. Every other code, including connection loss, counts as transient, and the row waits
    // in the journal.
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
    // A single content code anywhere in the status vector makes the whole error a content fault;
    // an empty vector counts as transient.
    for (long c : codes)
        if (FehlerArtAusCode(c) == TFehlerArt::Inhalt)
            return TFehlerArt::Inhalt;
    return TFehlerArt::Voruebergehend;
}

QString TMessdatenSpeicher::JournalPfad(const QString &datenverzeichnis, const QString &argument)
{
    // Every character outside A-Z, a-z, 0-9, _ and - is removed, so the argument "Prüf 2" gives
    // Messjournal_Prf2.txt. An argument with nothing left gives plain Messjournal.txt.
    QString kennung = argument;
    kennung.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
    return datenverzeichnis + QStringLiteral("/Messjournal")
        + (kennung.isEmpty() ? QString() : QStringLiteral("_") + kennung) + QStringLiteral(".txt");
}

QStringList TMessdatenSpeicher::VerwaisteJournale(const QString &datenverzeichnis, const QString &eigenes)
{
    QStringList out;
    const QFileInfo eigen(eigenes);
    // Only other journals in the directory are counted. One whose lock cannot be taken at once is
    // skipped because its client is running. setStaleLockTime(0) keeps an old lock file from being
    // judged stale by its age. The lock is released right after counting.
    QDirIterator it(datenverzeichnis, { QStringLiteral("Messjournal*.txt") }, QDir::Files);
    while (it.hasNext()) {
        const QString pfad = it.next();
        if (QFileInfo(pfad) == eigen)
            continue;
        QLockFile sperre(pfad + QStringLiteral(".lock"));
        sperre.setStaleLockTime(0);
        if (!sperre.tryLock(0))
            continue; // its client is running
        const int n = TMessJournal::offeneEintraege(pfad);
        sperre.unlock();
        if (n > 0)
            out << QStringLiteral("%1: %2 Zeilen").arg(QFileInfo(pfad).fileName()).arg(n);
    }
    return out;
}

TMessdatenSpeicher::TMessdatenSpeicher(const FbConnectionParams &verbindung, const QString &datenverzeichnis,
    std::function<void(const QString &)> trace, QObject *parent, const QString &argument)
    : QObject(parent)
    , m_params(verbindung)
    , m_verzeichnis(datenverzeichnis)
    , m_trace(std::move(trace))
{
    qRegisterMetaType<TMessdatensatz>();
    QDir().mkpath(m_verzeichnis);
    m_journalPfad = JournalPfad(m_verzeichnis, argument);
    m_journal = std::make_unique<TMessJournal>(m_journalPfad);
    // The journal belongs to one process for the thread's whole life.
    m_sperre = std::make_unique<QLockFile>(m_journalPfad + QStringLiteral(".lock"));
    m_sperre->setStaleLockTime(0);
    // tryLock waits up to 200 ms, and only LockFailedError means another process holds the lock.
    // The object then stays without a timer or thread, and every hand-over is refused.
    if (!m_sperre->tryLock(200) && m_sperre->error() == QLockFile::LockFailedError) {
        m_gesperrt = true;
        m_journalOk = false;
        const QString t = QStringLiteral("Messjournal von einem anderen Programm belegt: ")
            + QFileInfo(m_journalPfad).fileName();
        m_startMeldungen << t;
        WriteProgramLog(LogDB, t);
        return;
    }
    // Without the lock (a read-only directory) the journal still works as far as it can.
    if (!m_journal->oeffnen()) {
        m_journalOk = false;
        m_startMeldungen << m_journal->fehler();
    } else {
        m_startMeldungen << m_journal->meldungen();
        // Only a journal that opened takes over an old spool.
        altenSpoolUebernehmen();
    }
    // The rejected count comes from the file, so it survives restarts.
    m_abgelehnt = TSpeicherSpool::abgelehnteZeilen(abgelehntPfad()).size();
    // A one-second timer on this object's thread drives haengenPruefen, independent of the storage
    // thread, which may be blocked inside a statement.
    auto *waechter = new QTimer(this);
    waechter->setInterval(1000);
    connect(waechter, &QTimer::timeout, this, &TMessdatenSpeicher::haengenPruefen);
    waechter->start();
    // The thread starts last, after the journal is open, because arbeiten reads from the journal
    // at once.
    m_thread = QThread::create([this] { arbeiten(); });
    m_thread->setObjectName(QStringLiteral("Messdatenspeicher"));
    m_thread->start();
}

TMessdatenSpeicher::~TMessdatenSpeicher()
{
    // When schliessen returned with the thread still running, m_thread is still set, and wait()
    // blocks until the thread ends.
    schliessen();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
    m_journal.reset();
}

// Rows an earlier version left in its spool move into the journal (in front of everything new).
void TMessdatenSpeicher::altenSpoolUebernehmen()
{
    const QString spool = m_verzeichnis + QStringLiteral("/Speicher_Spool.txt");
    // Only the default journal (no argument) takes over the old spool, so it is imported once and
    // not by every named journal.
    if (m_journalPfad != JournalPfad(m_verzeichnis, QString()))
        return;
    if (QFile::exists(spool)) {
        const QVector<TSpoolZeile> zeilen = TSpeicherSpool(spool).offeneZeilen();
        for (const TSpoolZeile &z : zeilen)
            m_journal->anhaengen(z);
        // The spool files are removed only after the journal has made the rows durable; if sichern
        // fails, the spool stays for the next start.
        if (m_journal->sichern()) {
            // The counter first: a counter left without its spool would skip rows of a later one.
            QFile::remove(spool + QStringLiteral(".erledigt"));
            QFile::remove(spool);
            if (!zeilen.isEmpty()) {
                const QString t = QStringLiteral("%1 Zeilen aus Speicher_Spool.txt ins Messjournal übernommen").arg(zeilen.size());
                m_startMeldungen << t;
                WriteProgramLog(LogDB, t);
            }
        }
    }
    const QString alt = spool + QStringLiteral(".abgelehnt");
    // The old rejected file is moved only when the journal has no rejected file yet, so existing
    // rejections are not overwritten.
    if (QFile::exists(alt) && !QFile::exists(abgelehntPfad()))
        QFile::rename(alt, abgelehntPfad());
}

QString TMessdatenSpeicher::abgelehntPfad() const
{
    return m_journalPfad + QStringLiteral(".abgelehnt");
}

QString TMessdatenSpeicher::datensatzAblehnungPfad() const
{
    return m_verzeichnis + QStringLiteral("/Abgelehnte_Datensaetze.txt");
}

int TMessdatenSpeicher::offeneZeilen() const
{
    return m_journal ? m_journal->anzahlOffen() : 0;
}

int TMessdatenSpeicher::abgelehntAnzahl() const
{
    return m_abgelehnt;
}

QString TMessdatenSpeicher::journalFehler() const
{
    if (m_gesperrt)
        return m_startMeldungen.value(0);
    return m_journal ? m_journal->fehler() : QString();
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

// ---- Hand-over (the link's thread) ----------------------------------------------------------

bool TMessdatenSpeicher::Messdatensatz(const TMessdatensatz &, const QVariantList &werte)
{
    return uebergeben(QStringLiteral("MD"), werte);
}

bool TMessdatenSpeicher::Ereignis(const TMessdatensatz &, const QVariantList &werte)
{
    return uebergeben(QStringLiteral("EV"), werte);
}

bool TMessdatenSpeicher::Abkuehlkurve(const QVariantList &werte)
{
    return uebergeben(QStringLiteral("AKK"), werte);
}

bool TMessdatenSpeicher::Zaehler(const QVariantList &werte)
{
    return uebergeben(QStringLiteral("ZAE"), werte);
}

void TMessdatenSpeicher::wecken()
{
    // m_neu is set under the mutex so that a wake arriving while the thread is inside schritt is
    // not lost: arbeiten checks m_neu after each step, before it waits.
    QMutexLocker l(&m_mutex);
    m_neu = true;
    m_ruhend = false;
    m_arbeit.wakeOne();
}

bool TMessdatenSpeicher::uebergeben(const QString &art, const QVariantList &werte)
{
    if (m_gesperrt) {
        // The journal belongs to another storage: the row is not taken (the caller reports it).
        WriteProgramLog(LogDB, QStringLiteral("Nicht gespeichert (%1): %2").arg(art, journalFehler()));
        return false;
    }
    // The row is appended but not made durable here. Durability comes from sichern, called by the
    // link, or from the storage thread itself in schritt.
    m_journal->anhaengen({ art, werte });
    wecken();
    return true;
}

void TMessdatenSpeicher::zustand(bool ok)
{
    // Logs and signals only on a change, so a failing journal is reported once until it recovers.
    if (ok == m_journalOk)
        return;
    m_journalOk = ok;
    const QString text = ok ? QStringLiteral("Messjournal wieder schreibbar") : journalFehler();
    WriteProgramLog(LogDB, text);
    emit journalZustand(ok, text);
}

bool TMessdatenSpeicher::sichern()
{
    if (m_gesperrt)
        return false;
    // neu must be read before sichern, because afterwards the journal reports itself durable.
    const bool neu = m_journal->offen() && !m_journal->gesichert();
    const bool ok = m_journal->sichern();
    if (ok && neu)
        wecken(); // rows that became durable now are read at once, not at the next check
    // Only a failure ends the good state here; it comes back with the next successful reservation
    // (the link asks for it before it fetches the next record).
    if (!ok)
        zustand(false);
    else if (!m_journalOk && m_journal->reservieren())
        zustand(true);
    return ok;
}

bool TMessdatenSpeicher::aufnahmebereit()
{
    if (m_gesperrt)
        return false;
    // The link is ready for a record only when pending rows are durable and the reservation
    // succeeds. The state follows this answer in both directions.
    const bool ok = m_journal->sichern() && m_journal->reservieren();
    zustand(ok);
    return ok;
}

void TMessdatenSpeicher::DatensatzAblehnen(const QString &rohtext, const QString &grund)
{
    // One line per rejection, with time, reason and raw text separated by tabs. Tabs in the reason
    // and line breaks in the raw text become spaces.
    const QString zeile = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"))
        + QLatin1Char('\t') + QString(grund).replace(QLatin1Char('\t'), QLatin1Char(' ')) + QLatin1Char('\t')
        + QString(rohtext)
              .replace(QLatin1Char('\n'), QLatin1Char(' '))
              .replace(QLatin1Char('\r'), QLatin1Char(' '));
    const int n = ++m_rohAbgelehnt;
    WriteProgramLog(LogDB,
        QStringLiteral("Datensatz abgelehnt (%1 seit Start, %2): %3").arg(n).arg(grund, rohtext.left(200)));
    // Durable before the next poll, like every row of the journal.
    QFile f(datensatzAblehnungPfad());
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        const QByteArray b = zeile.toUtf8() + '\n';
        // fdatasync forces the line to disk before the method goes on, so the rejection survives a
        // crash right after it.
        ok = f.write(b) == b.size() && f.flush() && ::fdatasync(f.handle()) == 0;
    }
    if (!ok)
        WriteProgramLog(LogDB, QStringLiteral("Nicht schreibbar: ") + datensatzAblehnungPfad());
    emit hinweis(QStringLiteral("%1 Datensätze abgelehnt: %2")
                     .arg(n)
                     .arg(QFileInfo(datensatzAblehnungPfad()).fileName()));
    emit zaehlerGeaendert();
}

void TMessdatenSpeicher::AbgelehnteErneutSpeichern()
{
    QMutexLocker l(&m_mutex);
    // Picked up by arbeiten, which runs abgelehnteVersuchen before the next journal step.
    m_retry = true;
    m_ruhend = false;
    m_arbeit.wakeOne();
}

bool TMessdatenSpeicher::schliessen(int maxMs)
{
    // A second call only reports whether the thread has finished.
    if (m_geschlossen)
        return !m_thread || m_thread->isFinished();
    m_geschlossen = true;
    if (m_gesperrt || !m_thread)
        return true;
    // Rows handed over are made durable before the stop flag is set, so whatever the thread leaves
    // behind is in the journal.
    m_journal->sichern();
    QElapsedTimer t;
    t.start();
    {
        QMutexLocker l(&m_mutex);
        m_stop = true;
        m_arbeit.wakeAll();
    }
    // The thread commits what it can and ends; what it leaves stays in the journal. A statement
    // the server does not answer is not waited for long.
    while (!m_thread->wait(20) && t.elapsed() < maxMs) {
        // Events are processed while waiting, so results and signals queued by the thread still
        // arrive.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (t.elapsed() >= kHaengtWarteMs && anweisungLaeuftMs() >= kHaengtBeimSchliessenMs)
            break;
    }
    if (m_thread->isRunning()) {
        {
            QMutexLocker l(&m_mutex);
            // Makes arbeiten leave its loop without another step if the hanging statement ever
            // returns.
            m_aufgeben = true;
        }
        WriteProgramLog(LogDB,
            QStringLiteral("Messdatenspeicher: Datenbank antwortet nicht seit %1 s; %2 Zeilen bleiben im Messjournal")
                .arg(anweisungLaeuftMs() / 1000)
                .arg(offeneZeilen()));
        // The thread is left to the end of the process: everything acknowledged is durable in
        // the journal, which is closed here (the thread finds it closed should it come back).
        FbDatabase::HaengendeMelden();
        m_journal->sichern();
        m_journal->schliessen();
        if (m_sperre)
            m_sperre->unlock();
        return false;
    }
    QCoreApplication::processEvents(); // the last results
    delete m_thread;
    m_thread = nullptr;
    m_journal->schliessen();
    return true;
}

qint64 TMessdatenSpeicher::anweisungLaeuftMs() const
{
    const qint64 seit = m_anweisungSeit.load();
    // 0 means no call is running; the difference is clamped at 0 in case the clock steps
    // backwards.
    return seit == 0 ? 0 : qMax<qint64>(0, QDateTime::currentMSecsSinceEpoch() - seit);
}

int TMessdatenSpeicher::antwortetNichtSeit() const
{
    const qint64 ms = anweisungLaeuftMs();
    // Seconds a call has run, but only once it reaches the answer limit: with m_antwortFristS 30,
    // a call running 45 s gives 45 and one running 20 s gives 0.
    return ms >= qint64(m_antwortFristS.load()) * 1000 ? int(ms / 1000) : 0;
}

void TMessdatenSpeicher::haengenPruefen()
{
    const int n = antwortetNichtSeit();
    // Logs once when the database stops answering and once when it answers again. zaehlerGeaendert
    // is emitted whenever the shown seconds change, so about every second during a hang.
    if (n > 0 && !m_haengtGemeldet) {
        m_haengtGemeldet = true;
        WriteProgramLog(LogDB,
            QStringLiteral("Datenbank antwortet nicht seit %1 s; %2 Zeilen warten im Messjournal").arg(n).arg(offeneZeilen()));
    } else if (n == 0 && m_haengtGemeldet) {
        m_haengtGemeldet = false;
        WriteProgramLog(LogDB, QStringLiteral("Datenbank antwortet wieder"));
    }
    if (n != m_haengtAngezeigt) {
        m_haengtAngezeigt = n;
        emit zaehlerGeaendert();
    }
}

void TMessdatenSpeicher::setPruefIntervall(int ms)
{
    // Stored before the wake, so the thread's next wait uses the new interval.
    m_pruefIntervallMs = ms;
    QMutexLocker l(&m_mutex);
    m_arbeit.wakeAll(); // a wait with the old interval ends now
}

bool TMessdatenSpeicher::leerlaufAbwarten(int maxMs)
{
    QElapsedTimer t;
    t.start();
    if (m_gesperrt || !m_thread)
        return true;
    // Pending rows are made durable so that the thread sees them before the idle check.
    if (!m_journal->gesichert() && m_journal->sichern())
        wecken();
    for (;;) {
        bool ruhend;
        {
            QMutexLocker l(&m_mutex);
            // Idle means the thread is waiting with no new rows and no retry pending, so the
            // journal is drained as far as the database allows. The loop polls every millisecond
            // and returns false once maxMs passes.
            ruhend = m_ruhend && !m_neu && !m_retry;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (ruhend) {
            QCoreApplication::processEvents(); // results queued before the thread went to rest
            return true;
        }
        if (t.elapsed() >= maxMs)
            return false;
        QThread::msleep(1);
    }
}

// ---- Storage thread ---------------------------------------------------------------------------

void TMessdatenSpeicher::melden(const QString &text)
{
    // Shows only the first error, on this object's thread, until a successful commit in schritt
    // clears m_fehlerGemeldet.
    if (m_fehlerGemeldet)
        return;
    m_fehlerGemeldet = true;
    QMetaObject::invokeMethod(
        this, [text] { ShowError(text); }, Qt::QueuedConnection);
}

void TMessdatenSpeicher::arbeiten()
{
    // The database object is created, used and destroyed only on this thread.
    m_db = std::make_unique<FbDatabase>();
    if (m_trace)
        m_db->setTrace(m_trace);
    {
        ImDatenbankaufruf aufruf(m_anweisungSeit);
        // The first connect runs under the in-call mark, so a server that does not answer at start
        // shows as hanging.
        verbunden();
    }
    // The mutex is held while the flags are checked and released around every database step, so
    // hand-over calls can set flags in the meantime.
    QMutexLocker l(&m_mutex);
    QElapsedTimer seitStop;
    for (;;) {
        if (m_aufgeben)
            break;
        if (m_stop) {
            // At the end a short backlog is still committed; a long one waits in the journal for
            // the next start rather than hold up the close.
            if (!seitStop.isValid())
                seitStop.start();
            else if (seitStop.elapsed() > kStopArbeitMs)
                break;
        }
        // A retry request goes before the journal step and loops back, so flags set meanwhile are
        // checked again.
        if (m_retry) {
            m_retry = false;
            l.unlock();
            {
                ImDatenbankaufruf aufruf(m_anweisungSeit);
                abgelehnteVersuchen();
            }
            l.relock();
            continue;
        }
        // Cleared before the step; rows handed over during the step set it again and cause another
        // step instead of a wait.
        m_neu = false;
        l.unlock();
        const Schritt s = schritt();
        l.relock();
        if (s == Schritt::Fortschritt)
            continue;
        if (m_neu || m_retry)
            continue;
        if (m_stop)
            break; // nothing left, or the database is away: the rest waits in the journal
        m_ruhend = true;
        // After a database failure the thread tries again after the check interval, at least 1 ms.
        // With nothing to do it sleeps up to 60 s, since every hand-over wakes it anyway.
        const int warten = s == Schritt::DatenbankWartet ? qMax(1, m_pruefIntervallMs.load()) : 60000;
        m_arbeit.wait(&m_mutex, unsigned(warten));
        m_ruhend = false;
    }
    // Set for leerlaufAbwarten. Statements are dropped before the rollback and disconnect, all
    // under the in-call mark, so a hang there is visible too.
    m_ruhend = true;
    l.unlock();
    ImDatenbankaufruf aufruf(m_anweisungSeit);
    m_anweisungen.clear();
    if (m_db->inTransaction())
        m_db->rollback();
    m_db->disconnect();
    m_db.reset();
}

void TMessdatenSpeicher::ergebnisse(const QVector<TJournalEintrag> &e, int von, int bis, int ergebnis)
{
    // Rows of e[von, bis) that have results are converted here. gespeichert is emitted for each on
    // this object's thread, with the same result code for all.
    QVector<TMessdatensatz> saetze;
    for (int i = von; i < bis; ++i)
        if (hatErgebnis(e.at(i).zeile.art))
            saetze << satzAusWerten(e.at(i).zeile);
    if (saetze.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, saetze, ergebnis] {
            for (const TMessdatensatz &md : saetze)
                emit gespeichert(md, ergebnis);
        },
        Qt::QueuedConnection);
}

// Executes entries 0..bis-1 in the open transaction. false: *fehlerBei is the failing one.
bool TMessdatenSpeicher::gruppeAusfuehren(
    const QVector<TJournalEintrag> &e, int bis, int *fehlerBei, QString *grund, TFehlerArt *art)
{
    for (int i = 0; i < bis; ++i) {
        if (!ausfuehren(e.at(i).zeile.art, e.at(i).zeile.werte, grund, art)) {
            *fehlerBei = i;
            return false;
        }
    }
    return true;
}

TMessdatenSpeicher::Schritt TMessdatenSpeicher::schritt()
{
    // m_gruppe bounds how many entries one transaction takes.
    QVector<TJournalEintrag> e = m_journal->lesen(m_gruppe);
    if (e.isEmpty()) {
        // Rows handed over but not yet durable: the storage makes them durable itself rather than
        // wait for the link (both may; the journal takes care of it).
        if (!m_journal->gesichert() && m_journal->sichern())
            e = m_journal->lesen(m_gruppe);
        if (e.isEmpty()) {
            // An empty journal is closed off at its current position and rotated. A position below
            // m_gemeldetBis afterwards means a new file, so the reported mark starts over.
            m_journal->festschreiben(m_journal->festgeschrieben(), 0, true);
            m_journal->rotieren();
            if (m_journal->festgeschrieben() < m_gemeldetBis)
                m_gemeldetBis = 0; // a new file
            return Schritt::Nichts;
        }
    }
    auto warten = [&](const QString &grund) {
        if (!grund.isEmpty())
            WriteProgramLog(LogDB, fehlerText(e.first().zeile.art) + QStringLiteral(": ") + grund);
        melden(fehlerText(e.first().zeile.art));
        // Each waiting row reports once that it is not stored now.
        int von = 0;
        // Entries starting before m_gemeldetBis already got SpeichernDbFehler in an earlier failed
        // step. With m_gemeldetBis 500 and entries starting at 300, 450 and 520, only the last is
        // reported.
        while (von < e.size() && e.at(von).beginn < m_gemeldetBis)
            ++von;
        ergebnisse(e, von, e.size(), SpeichernDbFehler);
        m_gemeldetBis = qMax(m_gemeldetBis, e.last().ende);
        m_datenbankWeg = true;
        QMetaObject::invokeMethod(
            this, [this] { emit zaehlerGeaendert(); }, Qt::QueuedConnection);
        return Schritt::DatenbankWartet;
    };
    // The in-call mark covers connect, the transaction and the commit.
    ImDatenbankaufruf aufruf(m_anweisungSeit);
    if (!verbunden())
        return warten(QString());
    int fehlerBei = -1;
    QString grund;
    TFehlerArt art = TFehlerArt::Voruebergehend;
    bool ok = m_db->startTransaction() && gruppeAusfuehren(e, e.size(), &fehlerBei, &grund, &art);
    if (ok) {
        QString pGrund;
        if (!pyramideFortschreiben(e, e.size(), &pGrund)) {
            // The rows go in regardless; the tests' summaries are marked incomplete in the same
            // transaction, so that nothing shows a summary that disagrees with its rows.
            if (!m_pyramideFehlerGemeldet)
                WriteProgramLog(LogDB, QStringLiteral("Übersicht der Messdaten nicht fortgeschrieben: ") + pGrund);
            m_pyramideFehlerGemeldet = true;
            // The rollback discards the rows as well, so the group runs again in a new
            // transaction, followed this time by pyramideVerwerfen instead of the summary update.
            m_db->rollback();
            ok = m_db->startTransaction() && gruppeAusfuehren(e, e.size(), &fehlerBei, &grund, &art)
                && pyramideVerwerfen(e, e.size(), &grund);
        }
    }
    if (ok && m_db->commit()) {
        // The journal advances only after a successful commit; a crash between the two makes the
        // group run again at the next start.
        m_journal->festschreiben(e.last().ende, e.size());
        ergebnisse(e, 0, e.size(), SpeichernOk);
        const bool warWeg = m_datenbankWeg.exchange(false);
        // Counters are refreshed when this success ends an outage, an error report or reported
        // rows of this group.
        if (warWeg || m_fehlerGemeldet || m_gemeldetBis > e.first().beginn)
            QMetaObject::invokeMethod(
                this, [this] { emit zaehlerGeaendert(); }, Qt::QueuedConnection);
        m_fehlerGemeldet = false;
        return Schritt::Fortschritt;
    }
    if (ok) { // the commit failed
        grund = m_db->lastError();
        art = TFehlerArt::Voruebergehend;
        fehlerBei = -1;
    }
    if (m_db->inTransaction())
        m_db->rollback();
    // A failure with no entry named, with the connection lost, or of a transient kind leaves the
    // whole group in the journal. The ping in erreichbar drops an attachment that no longer
    // answers.
    if (fehlerBei < 0 || !m_db->isConnected() || art != TFehlerArt::Inhalt) {
        // Away, or a fault of the database rather than of a row: everything waits in the journal.
        if (m_db->isConnected())
            erreichbar();
        return warten(grund);
    }
    // Entry fehlerBei cannot be stored for its content: the ones before it go in, it is set aside
    // and reported, the rows behind it follow.
    const TJournalEintrag &schlecht = e.at(fehlerBei);
    WriteProgramLog(LogDB, fehlerText(schlecht.zeile.art) + QStringLiteral(": ") + grund);
    int f2 = -1;
    QString g2;
    TFehlerArt a2 = TFehlerArt::Voruebergehend;
    // Entries before the bad one are stored in a transaction of their own, with their summaries or
    // their tests marked for a rebuild. If that fails too, the whole group waits.
    if (fehlerBei > 0) {
        if (!m_db->startTransaction() || !gruppeAusfuehren(e, fehlerBei, &f2, &g2, &a2)
            || (!pyramideFortschreiben(e, fehlerBei, &g2) && !pyramideVerwerfen(e, fehlerBei, &g2))
            || !m_db->commit()) {
            if (m_db->inTransaction())
                m_db->rollback();
            erreichbar();
            return warten(g2);
        }
        ergebnisse(e, 0, fehlerBei, SpeichernOk);
    }
    QMetaObject::invokeMethod(
        this, [t = fehlerText(schlecht.zeile.art)] { ShowError(t); }, Qt::QueuedConnection);
    zeileAbgelehnt(schlecht.zeile, grund);
    // The journal moves past the bad entry only after it was written to the rejected file, so a
    // crash before that leaves it to be tried again.
    m_journal->festschreiben(schlecht.ende, fehlerBei + 1);
    ergebnisse(e, fehlerBei, fehlerBei + 1, SpeichernDbFehler);
    return Schritt::Fortschritt;
}

bool TMessdatenSpeicher::verbunden()
{
    if (m_db->isConnected())
        return true;
    const qint64 jetzt = QDateTime::currentMSecsSinceEpoch();
    // At most one attempt per m_wiederverbindenMs: with 5000 ms, a failed attempt at time t makes
    // every call before t + 5000 return false without trying.
    if (m_letzterVerbindungsversuch != 0 && jetzt - m_letzterVerbindungsversuch < m_wiederverbindenMs)
        return false;
    // Prepared statements and the cached procedure check belong to the old attachment and are
    // dropped.
    m_anweisungen.clear();
    m_pyramide = -1;
    // True after an earlier attempt or connection, so only reconnects are logged, not the first
    // connect.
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
    m_pyramide = -1;
    m_db->disconnect();
    // Setting the last attempt to now makes verbunden wait the reconnect interval before it
    // attaches again.
    m_letzterVerbindungsversuch = QDateTime::currentMSecsSinceEpoch();
    return false;
}

namespace {

// Tests and cycle ranges of the measurement and event rows of e[0..bis): one range per test and
// run of neighbouring blocks of 16 cycles.
struct TPyramidenBereich {
    qint32 key, von, bis;
};
QVector<TPyramidenBereich> pyramidenBereiche(const QVector<TJournalEintrag> &e, int bis)
{
    QVector<TPyramidenBereich> b;
    for (int i = 0; i < bis; ++i) {
        const TSpoolZeile &z = e.at(i).zeile;
        if (z.art != QLatin1String("MD") && z.art != QLatin1String("EV"))
            continue;
        const qint32 key = z.werte.value(0).toInt();
        const qint32 zyklus = z.werte.value(1).toInt();
        if (key == 0)
            continue;
        bool drin = false;
        for (TPyramidenBereich &x : b) {
            // A row joins a range of its test when its 16-cycle block lies within one block of the
            // range's ends. Cycles 5, 20 and 40 (blocks 0, 1, 2) give one range 5..40, and cycle
            // 100 (block 6) starts a new one. Rows with key 0 are skipped.
            if (x.key != key || (zyklus >> 4) + 1 < (x.von >> 4) || (zyklus >> 4) > (x.bis >> 4) + 1)
                continue;
            x.von = qMin(x.von, zyklus);
            x.bis = qMax(x.bis, zyklus);
            drin = true;
            break;
        }
        if (!drin)
            b.append({ key, zyklus, zyklus });
    }
    return b;
}

} // namespace

bool TMessdatenSpeicher::pyramideVorhanden()
{
    // Cached per attachment, with -1 meaning unknown. A failed lookup returns false without
    // caching, so the next call asks again.
    if (m_pyramide < 0) {
        FbQuery q(*m_db,
            QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PYRAMIDE_SPEICHERN'"));
        if (!q.exec() || !q.next())
            return false;
        m_pyramide = q.value(0).toInt() > 0 ? 1 : 0;
        q.close();
    }
    return m_pyramide == 1;
}

bool TMessdatenSpeicher::pyramideFortschreiben(const QVector<TJournalEintrag> &e, int bis, QString *grund)
{
    const QVector<TPyramidenBereich> bereiche = pyramidenBereiche(e, bis);
    if (bereiche.isEmpty() || !pyramideVorhanden())
        return true;
    // Kept with the row statements under the key #PYR, which is not one of the tags anweisung
    // maps. One call is made per range.
    std::unique_ptr<FbQuery> &q = m_anweisungen[QStringLiteral("#PYR")];
    if (!q)
        q = std::make_unique<FbQuery>(*m_db, QStringLiteral("EXECUTE PROCEDURE PYRAMIDE_SPEICHERN(?,?,?)"));
    for (const TPyramidenBereich &b : bereiche) {
        if (!q->exec({ b.key, b.von, b.bis })) {
            *grund = q->lastError();
            // Dropped on failure and prepared again on the next use, as the statements of
            // ausfuehren are.
            q.reset();
            return false;
        }
        q->close();
    }
    return true;
}

bool TMessdatenSpeicher::pyramideVerwerfen(const QVector<TJournalEintrag> &e, int bis, QString *grund)
{
    const QVector<TPyramidenBereich> bereiche = pyramidenBereiche(e, bis);
    if (bereiche.isEmpty() || !pyramideVorhanden())
        return true;
    // Without its PYRAMIDE_STAND row, a test that has rows is reported as Unvollstaendig by
    // PyramidenZustand, and the next PyramideBauen recomputes it from the start. The delete runs
    // once per range, so one test may be deleted more than once.
    FbQuery q(*m_db, QStringLiteral("DELETE FROM PYRAMIDE_STAND WHERE AUFTRAGKEY = ?"));
    for (const TPyramidenBereich &b : bereiche) {
        if (!q.exec({ b.key })) {
            *grund = q.lastError();
            return false;
        }
        q.close();
    }
    return true;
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
    // Prepared once per row type and attachment and reused for every following row.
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
    // The row and its reason go to the rejected file beside the journal. The hint below is given
    // once, until the next retry resets m_abgelehntGemeldet.
    TSpeicherSpool(m_journalPfad).ablehnen(z, grund);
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

void TMessdatenSpeicher::abgelehnteVersuchen()
{
    const QVector<TSpoolZeile> zeilen = TSpeicherSpool::abgelehnteZeilen(abgelehntPfad());
    int gespeichert = 0;
    QStringList bleiben;
    bool angehalten = false;
    for (const TSpoolZeile &z : zeilen) {
        QString grund;
        TFehlerArt art = TFehlerArt::Voruebergehend;
        // Each rejected row is executed again on its own, and a stored row gets its summary
        // update. Once the database is away or a failure is transient, the remaining rows are not
        // tried and are kept as "nicht versucht".
        if (!angehalten && verbunden() && ausfuehren(z.art, z.werte, &grund, &art)) {
            ++gespeichert;
            // The summary of the row's blocks follows (or its test is marked for the build).
            const QVector<TJournalEintrag> eine { TJournalEintrag { 0, 0, z } };
            QString pGrund;
            if (!pyramideFortschreiben(eine, 1, &pGrund) && !pyramideVerwerfen(eine, 1, &pGrund))
                WriteProgramLog(LogDB, QStringLiteral("Übersicht der Messdaten nicht fortgeschrieben: ") + pGrund);
            continue;
        }
        // A content fault keeps the row with its new reason, and the loop goes on with the next
        // row.
        if (!angehalten && (!m_db->isConnected() || art != TFehlerArt::Inhalt)) {
            angehalten = true; // the database is away: the rest stays for the next try
            erreichbar();
        }
        bleiben << TSpeicherSpool::zeileText(z) + QStringLiteral("\t# ")
                + (grund.isEmpty() ? QStringLiteral("nicht versucht")
                                   : QString(grund).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    // The rejected file is rewritten with only the rows that are still refused, and the count
    // follows it.
    TSpeicherSpool(m_journalPfad).abgelehnteErsetzen(bleiben);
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

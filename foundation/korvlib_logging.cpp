#include "korvlib_logging.h"

#include "korvlib_str.h"
#include "platform/dateisync.h"
#include "processenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <limits>

namespace {

struct TLogItem {
    QDateTime stamp;
    QString category; // exactly 10 characters
    QString text; // trimmed
};

const int kFlushIntervalMs = 60000;

// Settings of the log object; they outlive it, so a test can set them before the first entry.
struct LogConfig {
    LogClock clock;
    QString directory;
    QString baseName;
    int queueLimit = 100000;
    std::atomic<bool> writeThrough { true };
    // The hooks are replaced on the main thread while other threads (the storage thread) log:
    // calls hold the lock for reading, setters for writing.
    QReadWriteLock hookLock { QReadWriteLock::Recursive };
    std::function<QChar()> awaitedLetter;
    std::function<void(const QString &)> listHook;
    std::function<QByteArray()> settingsSnapshot;
    std::atomic<bool> listShown { false };
};

// TKorvLogFile: the queue (any thread) and the day's file (main thread only).
struct TKorvLogFile {
    // Queue, guarded by queueLock.
    QMutex queueLock;
    std::deque<TLogItem> queue;
    qint64 dropped = 0;
    QString lastText; // the last text queued in this flush period (consecutive duplicates)

    // File side, guarded by fileLock (the flush runs on the main thread; the lock only protects
    // against a direct FlushLog call from elsewhere).
    QRecursiveMutex fileLock;
    bool opened = false;
    QString filePath;
    QString day; // "yymmdd" of the open file
    QFile file;
    bool flushing = false;
    bool shutdownPending = false; // ShutdownLog came in while a flush was processing events
    QPointer<QTimer> timer;
    bool timerRequested = false; // the flush timer is created on the main thread once an application exists
};

QRecursiveMutex g_objectLock; // creation and destruction of the object
std::atomic<bool> g_forcedEnd { false }; // the process ends now: the file may still be opened
TKorvLogFile *g_log = nullptr;
quint64 g_generation = 0; // counts created objects; deferred calls check it

LogConfig &config()
{
    static LogConfig c;
    return c;
}

// The local clock for the stamps. Asking the C library for local time checks the zone file on
// disk at every call, which costs more than the whole log call; the offset from UTC is taken once
// per minute instead (zones change their offset only on whole minutes) and applied to the UTC clock.
QDateTime localNow()
{
    static QBasicMutex lock;
    static qint64 validUntilMs = std::numeric_limits<qint64>::min();
    static qint64 validFromMs = 0;
    static int offsetS = 0;
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    int offset;
    {
        QMutexLocker l(&lock);
        if (utcMs >= validUntilMs || utcMs < validFromMs) { // a new minute, or the clock went back
            offsetS = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc();
            validFromMs = utcMs - utcMs % 60000;
            validUntilMs = validFromMs + 60000;
        }
        offset = offsetS;
    }
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC, offset);
}

QDateTime now()
{
    const LogConfig &c = config();
    return c.clock ? c.clock() : localNow();
}

QTextCodec *cp1252()
{
    static QTextCodec *c = QTextCodec::codecForName("Windows-1252");
    return c;
}

QByteArray encodeLine(const QString &line)
{
    const QString withEnd = line + QStringLiteral("\r\n");
    return cp1252() ? cp1252()->fromUnicode(withEnd) : withEnd.toLatin1();
}

QString dayOf(const QDateTime &t)
{
    return StampText12(t).left(6);
}

QString baseName()
{
    const LogConfig &c = config();
    if (!c.baseName.isEmpty())
        return c.baseName;
    const ProcessEnv &env = Env();
    QString name = env.programName;
    if (name.isEmpty()) {
        const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QStringLiteral("VELKA");
        name = IdentText(QFileInfo(exe).completeBaseName());
    }
    if (!env.arguments.isEmpty())
        name += QLatin1Char('_') + env.firstArgument();
    return name;
}

QString directory()
{
    const LogConfig &c = config();
    QString dir = c.directory.isEmpty() ? Env().commonAppDir : c.directory;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString controlLine(const QString &what, const QString &path)
{
    return TimeOfDayText(now()) + QStringLiteral(";LOG       ;") + what + QLatin1Char(' ') + path
        + QLatin1Char(';');
}

bool writeRaw(TKorvLogFile &log, const QString &line)
{
    const QByteArray bytes = encodeLine(line);
    return log.file.write(bytes) == bytes.size();
}

void closeFile(TKorvLogFile &log, bool withControlLine)
{
    if (!log.opened)
        return;
    if (withControlLine)
        writeRaw(log, controlLine(QStringLiteral("Closed Logfile"), log.filePath));
    log.file.close();
    log.opened = false;
}

// Opens the file of the given day: created with its control line when new, settings snapshot at
// the day's first opening, then opened for appending with the "Open Logfile" line.
bool openDay(TKorvLogFile &log, const QString &day)
{
    if ((Terminating() && !g_forcedEnd) || !Env().comLogging)
        return false;
    const QString dir = directory();
    if (dir.isEmpty())
        return false;
    const QString base = baseName();
    const QString path = dir + QLatin1Char('/') + base + QLatin1Char('_') + day + QStringLiteral(".Log");
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(dir);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray bytes = encodeLine(controlLine(QStringLiteral("Create Logfile"), path));
        if (f.write(bytes) != bytes.size()) {
            f.close();
            f.remove();
            return false;
        }
        f.close();
    }
    const QString snapshot
        = dir + QLatin1Char('/') + base + QStringLiteral("_Brenmar_") + day + QStringLiteral(".ini");
    const QByteArray bytes = [&] {
        QReadLocker hooks(&config().hookLock);
        return !QFileInfo::exists(snapshot) && config().settingsSnapshot ? config().settingsSnapshot() : QByteArray();
    }();
    if (!bytes.isEmpty()) {
        QFile f(snapshot);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            if (f.write(bytes) != bytes.size()) {
                f.close();
                f.remove();
            }
        }
    }
    log.file.setFileName(path);
    // Unbuffered: a full disk shows at the line that failed, which then stays queued.
    if (!log.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    log.filePath = path;
    log.day = day;
    log.opened = true;
    if (!writeRaw(log, controlLine(QStringLiteral("Open Logfile"), path))) {
        log.file.close();
        log.opened = false;
        return false;
    }
    return true;
}

QString entryLine(const TLogItem &e)
{
    return CleanText(TimeOfDayText(e.stamp) + QLatin1Char(';') + e.category + QLatin1Char(';') + e.text);
}

void startTimer(TKorvLogFile *log)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || log->timerRequested)
        return;
    log->timerRequested = true;
    auto arm = [log, generation = g_generation]() {
        QMutexLocker guard(&g_objectLock);
        if (g_log != log || generation != g_generation || log->timer)
            return;
        auto *t = new QTimer(QCoreApplication::instance());
        t->setInterval(kFlushIntervalMs);
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, t, []() { FlushLog(); });
        log->timer = t;
        t->start();
    };
    if (QThread::currentThread() == app->thread())
        arm();
    else
        QMetaObject::invokeMethod(app, arm, Qt::QueuedConnection);
}

bool writeQueue(TKorvLogFile &log, bool mayProcessEvents);

TKorvLogFile *logObject(bool create)
{
    QMutexLocker guard(&g_objectLock);
    if (!g_log && create) {
        g_log = new TKorvLogFile;
        ++g_generation;
        startTimer(g_log);
        // The file is opened at the next turn of the event loop (or at the first flush), never
        // inside the caller's log call.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [generation = g_generation]() {
                    QMutexLocker guard(&g_objectLock);
                    TKorvLogFile *log = logObject(false);
                    if (!log || generation != g_generation)
                        return;
                    QMutexLocker fl(&log->fileLock);
                    if (!log->opened && !log->flushing && openDay(*log, dayOf(now())) && config().writeThrough) {
                        // What came before the file was open goes through now.
                        log->flushing = true;
                        writeQueue(*log, false);
                        log->flushing = false;
                    }
                },
                Qt::QueuedConnection);
    }
    return g_log;
}

// Writes everything queued; false when writing failed (the rest stays queued).
bool writeQueue(TKorvLogFile &log, bool mayProcessEvents)
{
    std::deque<TLogItem> batch;
    qint64 dropped = 0;
    {
        QMutexLocker q(&log.queueLock);
        batch.swap(log.queue);
        dropped = log.dropped;
        log.dropped = 0;
    }
    bool ok = true;
    int written = 0;
    while (!batch.empty()) {
        const TLogItem &e = batch.front();
        const QString day = dayOf(e.stamp);
        if (!log.opened || (log.day != day && !Terminating())) {
            // Day change (or a file that could not be opened before): close the old file and
            // open the day of the entry.
            if (log.opened)
                closeFile(log, true);
            if (!openDay(log, day)) {
                ok = false;
                break;
            }
        }
        if (!writeRaw(log, entryLine(e))) {
            ok = false;
            closeFile(log, false);
            break;
        }
        batch.pop_front();
        if (++written % 500 == 0 && mayProcessEvents && QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (ok && dropped > 0) {
        if (!log.opened && !openDay(log, dayOf(now())))
            ok = false;
        else if (!writeRaw(log,
                     TimeOfDayText(now()) + QStringLiteral(";LOG       ;")
                         + QStringLiteral("Warteschlange voll: %1 Einträge verworfen").arg(dropped)))
            ok = false;
        else
            dropped = 0;
    }
    if (log.opened)
        log.file.flush();
    if (!batch.empty() || dropped > 0) {
        // Put back what was not written, in front of what came in meanwhile; the bound holds.
        QMutexLocker q(&log.queueLock);
        const int limit = qMax(1, config().queueLimit);
        for (auto it = log.queue.begin(); it != log.queue.end(); ++it)
            batch.push_back(*it);
        log.queue.swap(batch);
        log.dropped += dropped;
        while (int(log.queue.size()) > limit) {
            log.queue.pop_back();
            ++log.dropped;
        }
    }
    return ok;
}

// A line that tells of a failure: made durable at once (a crash right after it must not take it).
bool isErrorLine(const QString &text)
{
    static const char *const words[] = { "fehler", "nicht", "abgelehnt", "verworfen", "signal", "abgebrochen" };
    for (const char *w : words)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

// Written through: the queued lines go to the open file in the caller's call, unless the file is
// busy (a flush runs, or another thread writes: it takes these lines too), not open yet, or the
// day changed (both left to the flush, which may load the settings).
void writeThrough(TKorvLogFile &log, bool sync)
{
    if (!config().writeThrough || !log.fileLock.try_lock())
        return;
    if (log.opened && !log.flushing && (Terminating() || log.day == dayOf(now()))) {
        log.flushing = true;
        const bool ok = writeQueue(log, false);
        log.flushing = false;
        if (ok && sync && log.opened)
            DateiDatenSichern(log.file.handle());
    }
    log.fileLock.unlock();
}

} // namespace

void LibLog(const QString &category, const QString &text)
{
    if (!Env().comLogging)
        return;
    // The object lock is held for the whole call so that ShutdownLog cannot free the queue under
    // another thread; the line written through is one append to the open file.
    QMutexLocker guard(&g_objectLock);
    TKorvLogFile *log = logObject(true);
    if (!log->timerRequested)
        startTimer(log); // first entries came before the application object existed
    TLogItem item;
    item.text = text.trimmed();
    {
        QMutexLocker q(&log->queueLock);
        if (log->lastText == item.text)
            return; // consecutive duplicates are written once per flush period
        if (int(log->queue.size()) >= qMax(1, config().queueLimit)) {
            ++log->dropped;
            return;
        }
        item.stamp = now();
        item.category = PadRight(category, 10);
        log->lastText = item.text;
        log->queue.push_back(std::move(item));
    }
    writeThrough(*log, isErrorLine(text));
}

void SetLogWriteThrough(bool on)
{
    config().writeThrough = on;
}

QString ProgramLogCategory(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("S");
    case 2:
        return QStringLiteral("I");
    case 3:
        return QStringLiteral("O");
    case 4:
        return QStringLiteral("DB");
    case 5:
        return QStringLiteral("WD");
    case 6:
        return QStringLiteral("EX");
    case 7:
        return QStringLiteral("APP");
    default:
        return QStringLiteral(" ");
    }
}

void WriteProgramLog(int code, const QString &text)
{
    if (text.isEmpty())
        return;
    QString category = ProgramLogCategory(code);
    LogConfig &c = config();
    QReadLocker hooks(&c.hookLock);
    if (c.awaitedLetter) {
        const QChar letter = c.awaitedLetter();
        if (letter >= QLatin1Char('A') && letter <= QLatin1Char('Z'))
            category += QStringLiteral(" (") + letter + QLatin1Char(')');
    }
    LibLog(category, text);
    if (c.listShown && c.listHook)
        c.listHook(text);
}

void SetAwaitedLetterHook(std::function<QChar()> hook)
{
    // The old hook is destroyed outside the lock (its captures may log).
    std::function<QChar()> alt;
    {
        QWriteLocker l(&config().hookLock);
        alt.swap(config().awaitedLetter);
        config().awaitedLetter = std::move(hook);
    }
}
void SetLogListHook(std::function<void(const QString &)> hook)
{
    std::function<void(const QString &)> alt;
    {
        QWriteLocker l(&config().hookLock);
        alt.swap(config().listHook);
        config().listHook = std::move(hook);
    }
}
void SetLogSettingsSnapshot(std::function<QByteArray()> source)
{
    std::function<QByteArray()> alt;
    {
        QWriteLocker l(&config().hookLock);
        alt.swap(config().settingsSnapshot);
        config().settingsSnapshot = std::move(source);
    }
}
void SetLogListShown(bool shown)
{
    config().listShown = shown;
}
bool LogListShown()
{
    return config().listShown;
}
void SetLogClock(LogClock clock)
{
    config().clock = std::move(clock);
}
void SetLogDirectory(const QString &dir)
{
    config().directory = dir;
}
void SetLogBaseName(const QString &base)
{
    config().baseName = base;
}
void SetLogEnabled(bool on)
{
    Env().comLogging = on;
}
void SetLogQueueLimit(int maxEntries)
{
    config().queueLimit = qMax(1, maxEntries);
}

void FlushLog()
{
    TKorvLogFile *log = logObject(false);
    if (!log)
        return;
    QMutexLocker fl(&log->fileLock);
    if (log->flushing)
        return;
    log->flushing = true;
    if (log->timer)
        log->timer->stop();
    if (Env().comLogging)
        writeQueue(*log, true);
    {
        // A new flush period: the same text may be written again.
        QMutexLocker q(&log->queueLock);
        if (log->queue.empty())
            log->lastText.clear();
    }
    log->flushing = false;
    if (log->shutdownPending) {
        fl.unlock();
        ShutdownLog();
        return;
    }
    if (log->timer && !Terminating())
        log->timer->start();
}

void ShutdownLog()
{
    TKorvLogFile *log = nullptr;
    {
        QMutexLocker guard(&g_objectLock);
        log = g_log;
    }
    if (!log)
        return;
    {
        QMutexLocker fl(&log->fileLock);
        if (log->flushing) {
            log->shutdownPending = true; // the running flush finishes and then closes
            return;
        }
        if (log->timer)
            log->timer->stop();
        if (Env().comLogging)
            writeQueue(*log, true);
        if (log->opened) {
            writeRaw(*log, controlLine(QStringLiteral("Closed Logfile"), log->filePath));
            DateiDatenSichern(log->file.handle());
        }
        closeFile(*log, false);
    }
    {
        QMutexLocker guard(&g_objectLock);
        g_log = nullptr;
    }
    if (log->timer)
        log->timer->deleteLater();
    delete log;
}

bool LogAtForcedEnd(const QString &category, const QString &text, int waitMs)
{
    g_forcedEnd = true;
    if (!g_objectLock.tryLock(waitMs))
        return false;
    bool ok = false;
    TKorvLogFile *log = Env().comLogging ? logObject(true) : g_log;
    if (log && log->fileLock.tryLock(waitMs)) {
        if (Env().comLogging && log->queueLock.tryLock(waitMs)) {
            TLogItem item;
            item.stamp = now();
            item.category = PadRight(category, 10);
            item.text = text.trimmed();
            log->queue.push_back(std::move(item));
            log->queueLock.unlock();
        }
        ok = !Env().comLogging || writeQueue(*log, true);
        if (log->opened) {
            writeRaw(*log, controlLine(QStringLiteral("Closed Logfile"), log->filePath));
            DateiDatenSichern(log->file.handle());
        }
        closeFile(*log, false);
        log->fileLock.unlock();
    }
    g_objectLock.unlock();
    return ok;
}

QString CurrentLogFilePath()
{
    TKorvLogFile *log = logObject(false);
    if (!log)
        return QString();
    QMutexLocker fl(&log->fileLock);
    return log->opened ? log->filePath : QString();
}

int PendingLogEntries()
{
    TKorvLogFile *log = logObject(false);
    if (!log)
        return 0;
    QMutexLocker q(&log->queueLock);
    return int(log->queue.size());
}

/*
 * Wraps the Firebird 3 OO client API in two classes: FbDatabase, one attachment with an optional
 * explicit transaction, and FbQuery, a prepared statement with bound values and a result cursor.
 * It also converts Windows-1252, used for all SQL text and string values. The client library is
 * loaded with dlopen, and its master interface is cached per path; for embedded use,
 * SetupEmbeddedRoot prepares a private root and sets FIREBIRD and FIREBIRD_LOCK to it. Each
 * FbQuery registers a hook with its connection, so detach releases its statement first, and a
 * generation counter makes statements re-prepare after a reconnect. Without an explicit
 * transaction, each prepare and execute runs in a short transaction of its own.
 */
#include "fbdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVector>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <firebird/Interface.h>
#include <ibase.h>
#include <unistd.h>

using namespace Firebird;

// ---------------------------------------------------------------------------------------------
// Windows-1252

namespace {

// Code points of the bytes 0x80..0x9F; 0 = unassigned in Windows-1252 (read as the C1 control).
const char16_t kCp1252High[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
    0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

} // namespace

// Works per code point. ASCII and 0xA0..0xFF map to the byte of the same value; anything else is
// looked up in the 0x80..0x9F table, and a code point found nowhere becomes '?', with *replaced
// telling whether that happened. Working on UCS-4 means a character outside the BMP gives one '?'
// rather than two.
QByteArray FbToWin1252(const QString &text, bool *replaced)
{
    QByteArray out;
    out.reserve(text.size());
    bool any = false;
    const QVector<uint> ucs = text.toUcs4();
    for (uint c : ucs) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(char(c));
            continue;
        }
        char b = 0;
        for (int i = 0; i < 32; ++i) {
            if (kCp1252High[i] != 0 && kCp1252High[i] == c) {
                b = char(0x80 + i);
                break;
            }
        }
        if (b == 0) {
            b = '?';
            any = true;
        }
        out.append(b);
    }
    if (replaced)
        *replaced = any;
    return out;
}

// Every byte gives exactly one QChar. Bytes 0x80..0x9F with a table entry map to that entry; all
// other bytes, the unassigned slots included, map to the code point of the same value, so decoding
// never fails.
QString FbFromWin1252(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const uchar b = uchar(ch);
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
            out.append(QChar(kCp1252High[b - 0x80]));
        else
            out.append(QChar(b));
    }
    return out;
}

// With a host this gives the remote form host:database; with an empty host it is the plain path
// used by the embedded engine.
QString FbConnectionParams::connectString() const
{
    return host.isEmpty() ? database : host + QLatin1Char(':') + database;
}

// ---------------------------------------------------------------------------------------------
// Client library and embedded root

namespace {

// Guards g_masters, g_embeddedRoot and g_shutdownFns.
QMutex g_clientMutex;
// Entries are only dropped by EngineBeenden; the library itself stays loaded.
QHash<QString, IMaster *> g_masters; // per loaded client library
QString g_embeddedRoot;
using ShutdownFn = int (*)(unsigned int, const int);
QVector<ShutdownFn> g_shutdownFns; // fb_shutdown of every loaded client library

// Confirmation step of an engine shutdown: refuses one that a signal started.
int shutdownBestaetigen(const int reason, const int, void *)
{
    return reason == fb_shutrsn_signal ? 1 : 0;
}

// Returns the cached master for a library path, or loads the library with dlopen and resolves
// fb_get_master_interface; an empty path means the default client library. The whole load runs
// under g_clientMutex, so two threads cannot load the same path twice. On failure *error is set
// and nothing is cached, so a later call tries again.
IMaster *loadMaster(const QString &library, QString *error)
{
    QMutexLocker lock(&g_clientMutex);
    const QString lib = library.isEmpty() ? FbDatabase::DefaultClientLibrary() : library;
    if (IMaster *m = g_masters.value(lib))
        return m;
    void *handle = dlopen(QFile::encodeName(lib).constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        *error = QStringLiteral("Firebird-Client-Bibliothek nicht ladbar: %1 (%2)")
                     .arg(lib, QString::fromLocal8Bit(dlerror()));
        return nullptr;
    }
    using GetMaster = IMaster *(*)();
    auto fn = reinterpret_cast<GetMaster>(dlsym(handle, "fb_get_master_interface"));
    if (!fn) {
        *error = QStringLiteral("%1 ist keine Firebird-3-Client-Bibliothek").arg(lib);
        return nullptr;
    }
    IMaster *m = fn();
    g_masters.insert(lib, m);
    // The client library catches SIGINT/SIGTERM itself and starts an engine shutdown on a thread
    // of its own, which races the program's orderly close (a detach then never returns). The
    // program stays in charge of its signals: a shutdown asked for by a signal is refused, and the
    // program ends the engine itself once it has closed in order (FbDatabase::EngineBeenden).
    using ShutdownCallback = ISC_STATUS (*)(ISC_STATUS *, FB_SHUTDOWN_CALLBACK, const int, void *);
    if (auto cb = reinterpret_cast<ShutdownCallback>(dlsym(handle, "fb_shutdown_callback"))) {
        ISC_STATUS_ARRAY status = {};
        cb(status, &shutdownBestaetigen, fb_shut_confirmation, nullptr);
    }
    // Stored even when dlsym finds no fb_shutdown, in which case the entry is null; EngineBeenden
    // skips null entries.
    g_shutdownFns.append(reinterpret_cast<ShutdownFn>(dlsym(handle, "fb_shutdown")));
    return m;
}

// Candidates are tried in order: the directory from the environment variable, if it is set, then
// the usual distribution paths. The first one that holds intl/libfbintl.so wins; the result is
// empty when none does.
QString systemFirebirdRoot()
{
    QStringList candidates;
    const QByteArray env = qgetenv("VELKA_SYSTEM_FIREBIRD");
    if (!env.isEmpty())
        candidates << QString::fromLocal8Bit(env);
    candidates << QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0")
               << QStringLiteral("/usr/lib/aarch64-linux-gnu/firebird/3.0")
               << QStringLiteral("/usr/lib/firebird/3.0") << QStringLiteral("/opt/firebird");
    for (const QString &c : candidates) {
        if (QFileInfo::exists(c + QStringLiteral("/intl/libfbintl.so")))
            return c;
    }
    return QString();
}

// Writes file only when its content differs (another process may be using it).
bool writeIfDifferent(const QString &path, const QByteArray &content, QString *error)
{
    // A file with the same bytes is left untouched, so a root another process has open is not
    // rewritten. Otherwise QSaveFile replaces the file with a single rename.
    QFile in(path);
    if (in.open(QIODevice::ReadOnly) && in.readAll() == content)
        return true;
    in.close();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        *error = QStringLiteral("Kann %1 nicht schreiben").arg(path);
        return false;
    }
    return true;
}

// Copies the bytes, then the source's permissions; the permissions are set even when the content
// was already the same.
bool copyIfDifferent(const QString &from, const QString &to, QString *error)
{
    QFile src(from);
    if (!src.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Kann %1 nicht lesen").arg(from);
        return false;
    }
    const QByteArray data = src.readAll();
    if (!writeIfDifferent(to, data, error))
        return false;
    QFile::setPermissions(to, QFile::permissions(from));
    return true;
}

// The GDS codes that lastErrorIsConnectionLoss treats as a lost connection.
const long kConnectionLossCodes[] = { isc_network_error, isc_net_read_err, isc_net_write_err,
    isc_lost_db_connection, isc_shutdown, isc_att_shutdown, isc_conn_lost, isc_unavailable };

} // namespace

// Runs once per process: once g_embeddedRoot is set, the call returns true at once. The steps go
// in order: the system root, then firebird.conf and the character-set files in the private root,
// then the lock directory. The environment variables and g_embeddedRoot are set only after every
// step succeeded, so a failure leaves nothing marked as done and a later call retries.
bool FbDatabase::SetupEmbeddedRoot(const QString &rootDir, const QString &lockDir, QString *error)
{
    QString dummy;
    // err refers to the caller's string, or to a local one when error is null, so the steps below
    // can always write to it.
    QString &err = error ? *error : dummy;
    {
        QMutexLocker lock(&g_clientMutex);
        if (!g_embeddedRoot.isEmpty())
            return true;
    }
    const QString system = systemFirebirdRoot();
    if (system.isEmpty()) {
        err = QStringLiteral("Firebird-Installation (intl/libfbintl.so) nicht gefunden");
        return false;
    }
    const QString root = QDir(rootDir).absolutePath();
    if (!QDir().mkpath(root + QStringLiteral("/intl"))) {
        err = QStringLiteral("Kann Verzeichnis %1 nicht anlegen").arg(root);
        return false;
    }
    // SuperClassic lets several processes open one database file with the embedded engine.
    const QByteArray conf = "# Written by the program: several processes share the database files.\n"
                            "ServerMode = SuperClassic\n";
    if (!writeIfDifferent(root + QStringLiteral("/firebird.conf"), conf, &err))
        return false;
    // The character-set library must be a real file in the root (a link is resolved to the
    // system root and the lookup of its configuration then fails).
    if (!copyIfDifferent(
            system + QStringLiteral("/intl/libfbintl.so"), root + QStringLiteral("/intl/libfbintl.so"), &err))
        return false;
    // fbintl.conf is copied only when the system root has one.
    if (QFileInfo::exists(system + QStringLiteral("/intl/fbintl.conf"))
        && !copyIfDifferent(
            system + QStringLiteral("/intl/fbintl.conf"), root + QStringLiteral("/intl/fbintl.conf"), &err))
        return false;
    const QString lockPath = lockDir.isEmpty() ? EmbeddedLockDir() : QDir(lockDir).absolutePath();
    if (!QDir().mkpath(lockPath)) {
        err = QStringLiteral("Kann Verzeichnis %1 nicht anlegen").arg(lockPath);
        return false;
    }
    // Owner and group get full access and others none, so processes of the same group can share
    // the lock files.
    QFile::setPermissions(lockPath,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    qputenv("FIREBIRD", QFile::encodeName(root));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lockPath));
    QMutexLocker lock(&g_clientMutex);
    g_embeddedRoot = root;
    return true;
}

QString FbDatabase::EmbeddedRoot()
{
    QMutexLocker lock(&g_clientMutex);
    return g_embeddedRoot;
}

// The environment variable overrides. Otherwise the directory name ends in the user id, so a uid
// of 1000 gives a name ending in _1000 under the temp directory.
QString FbDatabase::EmbeddedLockDir()
{
    const QByteArray env = qgetenv("VELKA_FIREBIRD_LOCK");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // One directory per user for every process of ours: processes that open the same file must
    // share their lock files.
    return QDir::tempPath() + QStringLiteral("/velka_firebird_") + QString::number(getuid());
}

QString FbDatabase::DefaultClientLibrary()
{
    return QStringLiteral("libfbclient.so.2");
}

namespace {
// Counts connections left to a helper thread that is still detaching; while it is non-zero,
// EngineBeenden bounds its wait.
std::atomic<int> g_haengend { 0 };
}

int FbDatabase::HaengendeVerbindungen()
{
    return g_haengend.load();
}

// Lets callers count a hang they detected themselves; it has the same effect on EngineBeenden.
void FbDatabase::HaengendeMelden()
{
    ++g_haengend;
}

// Takes the shutdown functions and clears both caches under the mutex, then calls each fb_shutdown
// outside it, so a later connect loads its master again. With no hanging connection the calls run
// on this thread. Otherwise they run on a detached thread that is polled every 10 ms for at most
// 100 rounds, about a second; after that the function returns even if the shutdown has not
// finished.
void FbDatabase::EngineBeenden()
{
    QVector<ShutdownFn> fns;
    {
        QMutexLocker lock(&g_clientMutex);
        fns = g_shutdownFns;
        g_shutdownFns.clear();
        g_masters.clear();
    }
    // fns is captured by value, so the detached thread keeps its own copy after this function
    // returns.
    auto beenden = [fns] {
        for (ShutdownFn fn : fns) {
            if (fn)
                fn(0, fb_shutrsn_app_stopped);
        }
    };
    if (g_haengend.load() == 0) {
        beenden();
        return;
    }
    // The engine would wait for the attachment the server does not answer: at most a second.
    auto fertig = std::make_shared<std::atomic<bool>>(false);
    std::thread([beenden, fertig] {
        beenden();
        *fertig = true;
    }).detach();
    for (int i = 0; i < 100 && !*fertig; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// ---------------------------------------------------------------------------------------------
// Connection

struct FbDatabase::Private {
    IMaster *master = nullptr;
    IUtil *util = nullptr;
    IProvider *provider = nullptr;
    IAttachment *att = nullptr;
    ITransaction *tra = nullptr; // explicit transaction
    FbConnectionParams params;
    bool haveParams = false;
    // Compared with FbQuery::Private::generation in ensurePrepared.
    quint64 generation = 0; // bumps on every attach; statements of older ones are stale
    QString lastError;
    long lastCode = 0;
    QVector<long> lastCodes; // every GDS code of the status vector, outermost first
    std::function<void(const QString &)> trace;
    // Hooks of the live statements: release (dbGone = false) or forget the connection (true).
    QHash<void *, std::function<void(bool dbGone)>> queries;
    // Left to a helper thread that detaches from a server that does not answer: nothing touches
    // this object again (it is never freed).
    std::atomic<bool> verlassen { false };

    void clearError()
    {
        lastError.clear();
        lastCode = 0;
        lastCodes.clear();
    }
    // With a single code, lastCodes holds just that code, or nothing when the code is 0.
    void setError(const QString &text, long code = 0)
    {
        lastError = text;
        lastCode = code;
        lastCodes = code ? QVector<long> { code } : QVector<long>();
    }
    // The text comes from formatStatus, decoded as Windows-1252 and trimmed; lastCode is the first
    // GDS code when the vector starts with one. The loop then collects every isc_arg_gds code.
    // Each entry is a kind followed by one value, except isc_arg_cstring, which has a length and a
    // pointer, hence the skip of two.
    void setError(const FbException &e)
    {
        char buf[2048];
        util->formatStatus(buf, sizeof buf, e.getStatus());
        const intptr_t *v = e.getStatus()->getErrors();
        setError(FbFromWin1252(QByteArray(buf)).trimmed(), (v && v[0] == isc_arg_gds) ? long(v[1]) : 0);
        // The specific cause often follows a general one ("Dynamic SQL Error", then the overflow).
        lastCodes.clear();
        for (const intptr_t *p = v; p && *p != isc_arg_end;) {
            const intptr_t art = *p++;
            if (art == isc_arg_cstring) {
                p += 2;
                continue;
            }
            if (art == isc_arg_gds)
                lastCodes.append(long(*p));
            ++p;
        }
    }
    void traceSql(const QString &sql)
    {
        if (trace)
            trace(sql);
    }

    // Both kinds are read committed with record versions and nowait, so a lock conflict fails at
    // once instead of waiting; only the read/write flag differs.
    QByteArray tpb(bool nurLesen = false) const
    {
        static const unsigned char t[] = { isc_tpb_version3, isc_tpb_write, isc_tpb_nowait,
            isc_tpb_read_committed, isc_tpb_rec_version };
        static const unsigned char r[]
            = { isc_tpb_version3, isc_tpb_read, isc_tpb_nowait, isc_tpb_read_committed, isc_tpb_rec_version };
        return nurLesen ? QByteArray(reinterpret_cast<const char *>(r), sizeof r)
                        : QByteArray(reinterpret_cast<const char *>(t), sizeof t);
    }

    // Starts a transaction of the connection's kind; nullptr on error (lastError set).
    ITransaction *begin(bool nurLesen = false)
    {
        // ThrowStatusWrapper turns every failing call into an FbException, so all errors end up in
        // the catch below.
        ThrowStatusWrapper st(master->getStatus());
        try {
            const QByteArray t = tpb(nurLesen);
            ITransaction *tr = att->startTransaction(
                &st, unsigned(t.size()), reinterpret_cast<const unsigned char *>(t.constData()));
            st.dispose();
            return tr;
        } catch (const FbException &e) {
            setError(e);
        }
        st.dispose();
        return nullptr;
    }
    // Takes the transaction by reference and always leaves it null: after a commit or rollback
    // that succeeded, after a failed commit undone by a rollback, or after the handle was
    // released. A null transaction counts as success, so commit and rollback without an open
    // transaction return true.
    bool finish(ITransaction *&tr, bool doCommit)
    {
        if (!tr)
            return true;
        ThrowStatusWrapper st(master->getStatus());
        bool ok = true;
        try {
            if (doCommit)
                tr->commit(&st);
            else
                tr->rollback(&st);
            tr = nullptr;
        } catch (const FbException &e) {
            setError(e);
            ok = false;
            if (doCommit) {
                // The transaction stays usable after a failed commit: undo it so that its locks go.
                try {
                    tr->rollback(&st);
                    tr = nullptr;
                } catch (const FbException &) { }
            }
            // Used when the undo also failed, or when a plain rollback failed: release drops the
            // client handle so that the pointer is not used again.
            if (tr) {
                tr->release();
                tr = nullptr;
            }
        }
        st.dispose();
        return ok;
    }

    bool attach(const FbConnectionParams &p, bool create, int pageSize);
    void detach();
};

FbDatabase::FbDatabase()
    : d(new Private)
{ }

FbDatabase::~FbDatabase()
{
    // An abandoned Private is released from the unique pointer without being freed.
    if (d->verlassen) {
        (void)d.release(); // the helper thread may still use it
        return;
    }
    // disconnect already releases every query's statement; the second pass with true then makes
    // the remaining queries forget this connection, so their later calls fail instead of touching
    // it.
    disconnect();
    const auto hooks = d->queries;
    for (const auto &h : hooks)
        h(true);
}

// Loads the client library or reuses it, builds the DPB from the parameters, and then attaches or
// creates. On success generation is bumped, so statements prepared on an earlier attachment
// re-prepare. The password is left out when it is empty, the connect timeout is set only for a
// remote host, and page size, database charset and forced writes are set only when creating.
bool FbDatabase::Private::attach(const FbConnectionParams &p, bool create, int pageSize)
{
    clearError();
    QString err;
    IMaster *m = loadMaster(p.clientLibrary, &err);
    if (!m) {
        setError(err);
        return false;
    }
    master = m;
    util = m->getUtilInterface();
    // The dispatcher is kept across reconnects; master and util are refreshed on every attach.
    if (!provider)
        provider = m->getDispatcher();
    ThrowStatusWrapper st(m->getStatus());
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, p.user.toUtf8().constData());
        if (!p.password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, p.password.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, p.charset.toLatin1().constData());
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        if (!p.host.isEmpty() && p.connectTimeoutS > 0)
            dpb->insertInt(&st, isc_dpb_connect_timeout, p.connectTimeoutS);
        if (create) {
            dpb->insertInt(&st, isc_dpb_page_size, pageSize);
            dpb->insertString(&st, isc_dpb_set_db_charset, p.charset.toLatin1().constData());
            dpb->insertInt(&st, isc_dpb_force_write, 1);
        }
        // A local path goes through the file-name encoding; a remote host:path string goes as
        // UTF-8.
        const QByteArray path = p.host.isEmpty() ? QFile::encodeName(p.database) : p.connectString().toUtf8();
        if (create)
            att = provider->createDatabase(
                &st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        else
            att = provider->attachDatabase(
                &st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
        dpb = nullptr;
        ++generation;
        st.dispose();
        return true;
    } catch (const FbException &e) {
        setError(e);
    }
    if (dpb)
        dpb->dispose();
    st.dispose();
    // On failure att is null, so isConnected reports false.
    att = nullptr;
    return false;
}

void FbDatabase::Private::detach()
{
    // Open statements and cursors of this attachment go first.
    const auto hooks = queries;
    for (const auto &h : hooks)
        h(false);
    // An explicit transaction that is still open is rolled back, never committed.
    if (tra)
        finish(tra, false);
    // The hooks and the rollback run even when there is no attachment.
    if (!att)
        return;
    ThrowStatusWrapper st(master->getStatus());
    try {
        att->detach(&st);
        att = nullptr;
    } catch (const FbException &) {
        // A lost connection cannot be detached cleanly; drop the handle.
        att->release();
        att = nullptr;
    }
    st.dispose();
}

// Refused on an abandoned connection. Any old attachment is closed first, and the parameters are
// stored so that reconnect can use them.
bool FbDatabase::connect(const FbConnectionParams &params)
{
    if (d->verlassen)
        return false;
    disconnect();
    d->params = params;
    d->haveParams = true;
    d->traceSql(QStringLiteral("CONNECT %1 AS %2").arg(params.connectString(), params.user));
    return d->attach(params, false, 0);
}

// Same sequence as connect, but the attach creates the file with the given page size.
bool FbDatabase::createDatabase(const FbConnectionParams &params, int pageSize)
{
    if (d->verlassen)
        return false;
    disconnect();
    d->params = params;
    d->haveParams = true;
    d->traceSql(QStringLiteral("CREATE DATABASE %1").arg(params.connectString()));
    return d->attach(params, true, pageSize);
}

// Uses the parameters of the last connect or createDatabase, but always attaches without creating.
bool FbDatabase::reconnect()
{
    if (d->verlassen)
        return false;
    if (!d->haveParams) {
        d->setError(QStringLiteral("Keine Verbindungsdaten"));
        return false;
    }
    disconnect();
    d->traceSql(QStringLiteral("CONNECT %1 AS %2").arg(d->params.connectString(), d->params.user));
    return d->attach(d->params, false, 0);
}

void FbDatabase::disconnect()
{
    if (d->verlassen)
        return;
    if (d->att)
        d->traceSql(QStringLiteral("DISCONNECT"));
    d->detach();
}

// With nothing to end, a plain disconnect still runs the query hooks. Otherwise detach runs on a
// helper thread, polled every 5 ms for up to maxMs, where a negative value counts as 0. If it
// finishes in time, the thread is joined. If not, the thread is detached and the connection is
// marked abandoned and counted, and from then on every call on it does nothing.
bool FbDatabase::disconnectBounded(int maxMs)
{
    if (d->verlassen)
        return false;
    if (!d->att && !d->tra) {
        disconnect();
        return true;
    }
    d->traceSql(QStringLiteral("DISCONNECT"));
    // The helper gets the raw Private pointer; this is why the destructor never frees an abandoned
    // Private.
    Private *p = d.get();
    auto fertig = std::make_shared<std::atomic<bool>>(false);
    std::thread helfer([p, fertig] {
        p->detach();
        *fertig = true;
    });
    const auto bis = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, maxMs));
    while (!*fertig && std::chrono::steady_clock::now() < bis)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (*fertig) {
        helfer.join();
        return true;
    }
    helfer.detach();
    d->verlassen = true;
    ++g_haengend;
    return false;
}

bool FbDatabase::isConnected() const
{
    return !d->verlassen && d->att != nullptr;
}
const FbConnectionParams &FbDatabase::params() const
{
    return d->params;
}

// A one-row query on rdb$database. Its error is copied to the connection so that
// lastErrorIsConnectionLoss can judge it.
bool FbDatabase::ping()
{
    FbQuery q(*this, QStringLiteral("select 1 from rdb$database"));
    if (!q.exec() || !q.next()) {
        d->setError(q.lastError(), q.lastErrorCode());
        return false;
    }
    q.close();
    return true;
}

// A call while a transaction is open returns true and keeps that transaction, so calls do not
// nest.
bool FbDatabase::startTransaction()
{
    d->clearError();
    if (!d->att) {
        d->setError(QStringLiteral("Keine Verbindung zur Datenbank"));
        return false;
    }
    if (d->tra)
        return true;
    d->tra = d->begin();
    return d->tra != nullptr;
}

bool FbDatabase::startReadOnlyTransaction()
{
    d->clearError();
    if (!d->att) {
        d->setError(QStringLiteral("Keine Verbindung zur Datenbank"));
        return false;
    }
    if (d->tra)
        return false; // an open transaction cannot become read-only
    d->tra = d->begin(true);
    return d->tra != nullptr;
}

// With no explicit transaction, finish returns true, so commit and rollback then succeed without
// doing anything.
bool FbDatabase::commit()
{
    d->clearError();
    d->traceSql(QStringLiteral("COMMIT"));
    return d->finish(d->tra, true);
}

bool FbDatabase::rollback()
{
    d->clearError();
    d->traceSql(QStringLiteral("ROLLBACK"));
    return d->finish(d->tra, false);
}

bool FbDatabase::inTransaction() const
{
    return d->tra != nullptr;
}

// On failure the query's error is copied to the connection; on success the connection's error is
// cleared.
bool FbDatabase::execute(const QString &sql, const QVariantList &params)
{
    FbQuery q(*this);
    if (!q.prepare(sql) || !q.exec(params)) {
        d->setError(q.lastError(), q.lastErrorCode());
        return false;
    }
    q.close();
    d->clearError();
    return true;
}

QString FbDatabase::lastError() const
{
    return d->lastError;
}
long FbDatabase::lastErrorCode() const
{
    return d->lastCode;
}

// Besides the listed codes, any error while no attachment exists counts as a lost connection, for
// example after a failed reconnect.
bool FbDatabase::lastErrorIsConnectionLoss() const
{
    for (long c : kConnectionLossCodes) {
        if (c == d->lastCode)
            return true;
    }
    return !d->att && !d->lastError.isEmpty();
}

void FbDatabase::setTrace(std::function<void(const QString &)> trace)
{
    d->trace = std::move(trace);
}
IMaster *FbDatabase::Master(const QString &clientLibrary, QString *error)
{
    return loadMaster(clientLibrary, error);
}

IMaster *FbDatabase::master() const
{
    return d->master;
}
IAttachment *FbDatabase::attachment() const
{
    return d->att;
}
IUtil *FbDatabase::util() const
{
    return d->util;
}

// ---------------------------------------------------------------------------------------------
// Statements

namespace {

// Only the first 40 characters are checked, upper-cased after trimming. Statements of other kinds
// are sent with their colons unchanged.
bool isParamDml(const QString &sql)
{
    const QString s = sql.trimmed().left(40).toUpper();
    static const char *const heads[]
        = { "SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "WITH", "EXECUTE PROCEDURE" };
    for (const char *h : heads) {
        if (s.startsWith(QLatin1String(h)))
            return true;
    }
    return false;
}

// Replaces ":NAME" parameters outside literals and comments by "?"; names in order of use.
QString convertNamedParams(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // Quoted text is copied as it is. A doubled quote character stays part of the literal, so
        // in 'it''s :x' the :x remains text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int start = i++;
            while (i < n) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out += sql.midRef(start, i - start);
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const int start = i;
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            out += sql.midRef(start, i - start);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            // An unterminated block comment runs to the end of the text.
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            out += sql.midRef(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char(':') && i + 1 < n
            && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            // A name starts with a letter or underscore and continues with letters, digits, '_' or
            // '$'. It is stored upper-cased once per occurrence: "A = :x or B = :X" gives two '?'
            // and the names X, X, so binding X fills both positions.
            int j = i + 1;
            while (j < n
                && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')
                    || sql.at(j) == QLatin1Char('$')))
                ++j;
            names->append(sql.mid(i + 1, j - i - 1).toUpper());
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// One message field as IMessageMetadata describes it; offset and nullOffset locate the value and
// its 2-byte null flag in the message buffer.
struct FieldDesc {
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    QString name;
};

} // namespace

struct FbQuery::Private {
    // Null when the connection was abandoned at construction or destroyed since; prepare, exec and
    // next fail at once then.
    FbDatabase::Private *db = nullptr;
    QString sql;
    QByteArray wireSql;
    QStringList paramNames; // per "?" position when the statement used names
    // The connection generation the statement was prepared for; 0 forces a prepare.
    quint64 generation = 0;
    IStatement *stmt = nullptr;
    unsigned stmtType = 0;
    bool hasCursor = false;
    QVector<FieldDesc> inFields; // as the statement describes them
    // Values by position; the list may be longer than inFields, and extra values are ignored.
    QVector<QVariant> binds;

    // Input message built for the last binding; reused while the shapes stay the same.
    IMessageMetadata *inMeta = nullptr;
    // The kind and length of each bound value at the time inMeta was built.
    QVector<quint64> inShape;
    QByteArray inBuf;

    IMessageMetadata *outMeta = nullptr;
    QVector<FieldDesc> outFields;
    QByteArray outBuf;
    IResultSet *rs = nullptr;
    ITransaction *ownTra = nullptr; // the statement's own transaction (no explicit one)
    bool pendingRow = false; // "execute procedure" output not yet handed out by next()
    // True while outBuf holds a row that next handed out; isNull and value read the buffer only
    // then.
    bool haveRow = false;
    QString lastError;
    long lastCode = 0;
    QVector<long> lastCodes;

    void setError(const QString &t, long code = 0, const QVector<long> &codes = {})
    {
        lastError = t;
        lastCode = code;
        lastCodes = codes.isEmpty() && code ? QVector<long> { code } : codes;
    }
    // Writes the error to the connection as well and copies it back, so both report the same text
    // and codes.
    void setError(const FbException &e)
    {
        db->setError(e);
        setError(db->lastError, db->lastCode, db->lastCodes);
    }
    // The connection's explicit transaction takes precedence over the statement's own.
    ITransaction *currentTra() const { return db->tra ? db->tra : ownTra; }

    // Closes the cursor, rolling back the statement's own transaction, frees the statement and
    // drops both metadata objects. inShape is cleared so the next exec builds its input metadata
    // afresh. Does nothing without a connection or master.
    void releaseStatement()
    {
        if (!db || !db->master)
            return;
        closeCursor(false);
        ThrowStatusWrapper st(db->master->getStatus());
        if (stmt) {
            try {
                // free ends the statement on the server; if that fails, release only drops the
                // client handle.
                stmt->free(&st);
            } catch (const FbException &) {
                stmt->release();
            }
            stmt = nullptr;
        }
        if (inMeta) {
            inMeta->release();
            inMeta = nullptr;
        }
        if (outMeta) {
            outMeta->release();
            outMeta = nullptr;
        }
        inShape.clear();
        st.dispose();
    }

    // Closes an open cursor; the statement's own transaction is committed (or rolled back).
    bool closeCursor(bool doCommit)
    {
        // The row flags are reset first, so value reads null after a close even if closing fails.
        bool ok = true;
        haveRow = false;
        pendingRow = false;
        if (rs) {
            ThrowStatusWrapper st(db->master->getStatus());
            try {
                rs->close(&st);
            } catch (const FbException &) {
                rs->release();
            }
            rs = nullptr;
            st.dispose();
        }
        // An explicit transaction is not ended here; only the statement's own one is finished, and
        // a failed finish is recorded on this query.
        if (ownTra) {
            ok = db->finish(ownTra, doCommit);
            if (!ok)
                setError(db->lastError, db->lastCode, db->lastCodes);
        }
        return ok;
    }

    // Copies each field's type, length, scale, charset and buffer offsets; the name is the alias,
    // or the field name when there is no alias.
    static void describe(IMessageMetadata *meta, ThrowStatusWrapper &st, QVector<FieldDesc> &fields)
    {
        const unsigned n = meta->getCount(&st);
        fields.resize(int(n));
        for (unsigned i = 0; i < n; ++i) {
            FieldDesc &f = fields[int(i)];
            f.type = meta->getType(&st, i);
            f.subType = meta->getSubType(&st, i);
            f.length = meta->getLength(&st, i);
            f.scale = meta->getScale(&st, i);
            f.charSet = meta->getCharSet(&st, i);
            f.offset = meta->getOffset(&st, i);
            f.nullOffset = meta->getNullOffset(&st, i);
            f.name = QString::fromUtf8(meta->getAlias(&st, i));
            if (f.name.isEmpty())
                f.name = QString::fromUtf8(meta->getField(&st, i));
        }
    }

    bool ensurePrepared();
    bool buildInput(ThrowStatusWrapper &st);
    QVariant decode(int index) const;
};

FbQuery::FbQuery(FbDatabase &db, const QString &sql)
    : d(new Private)
{
    if (db.d->verlassen)
        return; // the connection is given up: a query without one
    d->db = db.d.get();
    Private *p = d.get();
    // The hook captures the Private pointer rather than this FbQuery; the destructor removes it
    // again.
    d->db->queries.insert(p, [p](bool dbGone) {
        p->releaseStatement();
        if (dbGone)
            p->db = nullptr;
    });
    // A failed prepare here shows only through lastError.
    if (!sql.isEmpty())
        prepare(sql);
}

FbQuery::~FbQuery()
{
    if (d->db && d->db->verlassen) {
        (void)d.release(); // the thread that detaches may still release its statement
        return;
    }
    if (d->db) {
        // An open cursor's own transaction is committed, not rolled back.
        d->closeCursor(true);
        d->releaseStatement();
        d->db->queries.remove(d.get());
    }
}

// Named parameters are converted only when the text has no '?' and starts like DML. binds is
// cleared, so values bound before prepare are lost. Setting generation to 0 makes ensurePrepared
// prepare even when the connection's generation is unchanged.
bool FbQuery::prepare(const QString &sql)
{
    if (!d->db) {
        d->setError(QStringLiteral("Keine Verbindung zur Datenbank"));
        return false;
    }
    d->releaseStatement();
    d->sql = sql;
    d->paramNames.clear();
    QString wire = sql;
    if (!sql.contains(QLatin1Char('?')) && isParamDml(sql))
        wire = convertNamedParams(sql, &d->paramNames);
    d->wireSql = FbToWin1252(wire);
    d->binds.clear();
    d->generation = 0;
    return d->ensurePrepared();
}

// Re-prepares when the connection was attached again since the last prepare. Preparing needs a
// transaction: the explicit one, or a temporary one committed right afterwards. binds grows to the
// input count, so unbound positions bind NULL.
bool FbQuery::Private::ensurePrepared()
{
    if (stmt && generation == db->generation)
        return true;
    if (stmt)
        releaseStatement();
    lastError.clear();
    lastCode = 0;
    if (!db->att) {
        setError(QStringLiteral("Keine Verbindung zur Datenbank"));
        return false;
    }
    if (wireSql.isEmpty()) {
        setError(QStringLiteral("Leere Anweisung"));
        return false;
    }
    ThrowStatusWrapper st(db->master->getStatus());
    ITransaction *tmp = nullptr;
    try {
        ITransaction *tr = db->tra;
        if (!tr) {
            tmp = db->begin();
            if (!tmp) {
                setError(db->lastError, db->lastCode, db->lastCodes);
                st.dispose();
                return false;
            }
            tr = tmp;
        }
        stmt = db->att->prepare(
            &st, tr, unsigned(wireSql.size()), wireSql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        // hasCursor decides later whether exec opens a cursor or executes once.
        hasCursor = (stmt->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) != 0;
        stmtType = stmt->getType(&st);
        IMessageMetadata *in = stmt->getInputMetadata(&st);
        describe(in, st, inFields);
        in->release();
        outMeta = stmt->getOutputMetadata(&st);
        describe(outMeta, st, outFields);
        // outBuf holds exactly one output message; next fetches each row into it.
        outBuf.resize(int(outMeta->getMessageLength(&st)));
        generation = db->generation;
        if (binds.size() < inFields.size())
            binds.resize(inFields.size());
    } catch (const FbException &e) {
        setError(e);
        if (stmt) {
            stmt->release();
            stmt = nullptr;
        }
    }
    // The temporary transaction is committed whether or not the prepare succeeded.
    if (tmp)
        db->finish(tmp, true);
    st.dispose();
    return stmt != nullptr;
}

// statementType returns the server's raw type, so the class constant must match the server's
// value.
static_assert(FbQuery::StatementSelect == isc_info_sql_stmt_select, "statement kind of a select");

unsigned FbQuery::statementType() const
{
    return d->stmt ? d->stmtType : 0;
}

QString FbQuery::sql() const
{
    return d->sql;
}
int FbQuery::parameterCount() const
{
    // With named parameters this is the number of name occurrences, which equals the number of '?'
    // positions.
    return d->paramNames.isEmpty() ? d->inFields.size() : d->paramNames.size();
}

void FbQuery::bind(int index, const QVariant &value)
{
    // Negative indexes are ignored; a larger index grows the list.
    if (index < 0)
        return;
    if (index >= d->binds.size())
        d->binds.resize(index + 1);
    d->binds[index] = value;
}

// Binds every position that uses the name, ignoring case; the leading ':' is optional. An unknown
// name, or a statement written with '?', binds nothing.
void FbQuery::bind(const QString &name, const QVariant &value)
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1).toUpper() : name.toUpper();
    for (int i = 0; i < d->paramNames.size(); ++i) {
        if (d->paramNames.at(i) == key)
            bind(i, value);
    }
}

// Keeps the list's length; every position then binds NULL.
void FbQuery::clearBindings()
{
    for (QVariant &v : d->binds)
        v = QVariant();
}

namespace {

// Starts at 1, so a shape of 0 in buildInput means that the value is text whose length is not yet
// set.
enum BindKind : quint64 { BkNull = 1, BkInt, BkDouble, BkTimestamp, BkDate, BkTime, BkText, BkBool };

// The kind goes in the upper 32 bits and the length in the lower: text of 20 bytes gives (BkText
// << 32) | 20. Two shape lists compare equal only when every kind and length match.
quint64 shapeOf(BindKind kind, unsigned length)
{
    return (quint64(kind) << 32) | length;
}

} // namespace

bool FbQuery::Private::buildInput(ThrowStatusWrapper &st)
{
    const int n = inFields.size();
    // Decide the wire form of every value, then (re)build the metadata only when it changed.
    QVector<quint64> shape(n);
    QVector<QByteArray> texts(n);
    for (int i = 0; i < n; ++i) {
        const QVariant &v = i < binds.size() ? binds.at(i) : QVariant();
        const FieldDesc &f = inFields.at(i);
        // A null QString is still text (an empty one); only an empty QVariant or a null of
        // another type binds SQL NULL.
        const bool text = v.userType() == QMetaType::QString || v.userType() == QMetaType::QByteArray;
        if (!v.isValid() || (v.isNull() && !text)) {
            shape[i] = shapeOf(BkNull, 0);
            continue;
        }
        switch (int(v.userType())) {
        case QMetaType::Bool:
            // A bool goes as BOOLEAN only to a boolean parameter; otherwise it goes as the integer
            // 0 or 1.
            shape[i] = shapeOf(f.type == SQL_BOOLEAN ? BkBool : BkInt, 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            // Every integer type goes as a 64-bit integer; the field's declared type is not used
            // for it.
            shape[i] = shapeOf(BkInt, 0);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            shape[i] = shapeOf(BkDouble, 0);
            break;
        case QMetaType::QDateTime:
            shape[i] = shapeOf(BkTimestamp, 0);
            break;
        case QMetaType::QDate:
            shape[i] = shapeOf(BkDate, 0);
            break;
        case QMetaType::QTime:
            shape[i] = shapeOf(BkTime, 0);
            break;
        case QMetaType::QByteArray:
            texts[i] = v.toByteArray();
            break;
        // Any other type, QString included, is converted with toString and encoded as
        // Windows-1252.
        default:
            texts[i] = FbToWin1252(v.toString());
            break;
        }
        if (shape[i] == 0) {
            // Text: keep the declared length while the value fits, so the metadata stays reusable.
            const unsigned declared = (f.type == SQL_VARYING || f.type == SQL_TEXT) ? f.length : 0;
            // The length is the largest of 1, the declared length and the value's byte count. A
            // VARCHAR(20) parameter bound with 5 bytes gets 20, and with 30 bytes gets 30, so only
            // a longer value rebuilds the metadata.
            const unsigned len = std::max<unsigned>({ 1u, declared, unsigned(texts[i].size()) });
            shape[i] = shapeOf(BkText, len);
        }
    }
    // Metadata and buffer are rebuilt only when some kind or length changed; repeated execs with
    // values of the same shape reuse them.
    if (!inMeta || shape != inShape) {
        if (inMeta) {
            inMeta->release();
            inMeta = nullptr;
        }
        IMetadataBuilder *b = db->master->getMetadataBuilder(&st, unsigned(n));
        for (int i = 0; i < n; ++i) {
            const FieldDesc &f = inFields.at(i);
            const auto kind = BindKind(shape[i] >> 32);
            const unsigned len = unsigned(shape[i] & 0xffffffffu);
            switch (kind) {
            case BkNull:
                // NULL keeps the parameter's described type. The nullable bit (| 1) is set on
                // every field built here.
                b->setType(&st, unsigned(i), f.type | 1);
                b->setSubType(&st, unsigned(i), f.subType);
                b->setLength(&st, unsigned(i), f.length);
                b->setScale(&st, unsigned(i), f.scale);
                b->setCharSet(&st, unsigned(i), f.charSet);
                break;
            case BkInt:
                b->setType(&st, unsigned(i), SQL_INT64 | 1);
                b->setLength(&st, unsigned(i), 8);
                b->setScale(&st, unsigned(i), 0);
                break;
            case BkBool:
                b->setType(&st, unsigned(i), SQL_BOOLEAN | 1);
                b->setLength(&st, unsigned(i), 1);
                break;
            case BkDouble:
                b->setType(&st, unsigned(i), SQL_DOUBLE | 1);
                b->setLength(&st, unsigned(i), 8);
                b->setScale(&st, unsigned(i), 0);
                break;
            case BkTimestamp:
                b->setType(&st, unsigned(i), SQL_TIMESTAMP | 1);
                b->setLength(&st, unsigned(i), 8);
                break;
            case BkDate:
                b->setType(&st, unsigned(i), SQL_TYPE_DATE | 1);
                b->setLength(&st, unsigned(i), 4);
                break;
            case BkTime:
                b->setType(&st, unsigned(i), SQL_TYPE_TIME | 1);
                b->setLength(&st, unsigned(i), 4);
                break;
            case BkText:
                b->setType(&st, unsigned(i), SQL_VARYING | 1);
                b->setLength(&st, unsigned(i), len);
                // Byte arrays go as they are (NONE); text in the connection's WIN1252 (id 53).
                b->setCharSet(&st, unsigned(i), binds.at(i).userType() == QMetaType::QByteArray ? 0 : 53);
                break;
            }
        }
        inMeta = b->getMetadata(&st);
        b->release();
        inShape = shape;
        // Each rebuild gets a fresh zeroed buffer; otherwise the old contents are overwritten
        // field by field below.
        inBuf = QByteArray(int(inMeta->getMessageLength(&st)), '\0');
    }
    char *buf = inBuf.data();
    for (int i = 0; i < n; ++i) {
        const unsigned off = inMeta->getOffset(&st, unsigned(i));
        const unsigned nullOff = inMeta->getNullOffset(&st, unsigned(i));
        const auto kind = BindKind(shape[i] >> 32);
        short isNull = kind == BkNull ? -1 : 0;
        // Every field's null flag is written, -1 for NULL and 0 otherwise, because a reused buffer
        // still holds the flags of the previous exec.
        std::memcpy(buf + nullOff, &isNull, sizeof isNull);
        if (kind == BkNull)
            continue;
        const QVariant &v = binds.at(i);
        switch (kind) {
        case BkInt: {
            const qint64 x = v.userType() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toLongLong();
            std::memcpy(buf + off, &x, 8);
            break;
        }
        case BkBool: {
            const char x = v.toBool() ? 1 : 0;
            buf[off] = x;
            break;
        }
        case BkDouble: {
            const double x = v.toDouble();
            std::memcpy(buf + off, &x, 8);
            break;
        }
        case BkTimestamp: {
            const QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = db->util->encodeDate(
                unsigned(dt.date().year()), unsigned(dt.date().month()), unsigned(dt.date().day()));
            ts.timestamp_time = db->util->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                unsigned(dt.time().second()), unsigned(dt.time().msec()) * 10);
            std::memcpy(buf + off, &ts, sizeof ts);
            break;
        }
        case BkDate: {
            const QDate dd = v.toDate();
            const ISC_DATE x
                = db->util->encodeDate(unsigned(dd.year()), unsigned(dd.month()), unsigned(dd.day()));
            std::memcpy(buf + off, &x, sizeof x);
            break;
        }
        case BkTime: {
            const QTime t = v.toTime();
            const ISC_TIME x = db->util->encodeTime(
                unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec()) * 10);
            std::memcpy(buf + off, &x, sizeof x);
            break;
        }
        case BkText: {
            const QByteArray &t = texts.at(i);
            // A VARYING value has a 2-byte length prefix; the field length is at least the text
            // size, so the bytes fit.
            const unsigned short len = static_cast<unsigned short>(t.size());
            std::memcpy(buf + off, &len, 2);
            std::memcpy(buf + off + 2, t.constData(), size_t(t.size()));
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// Closes any previous cursor, committing its own transaction, then re-prepares if needed, binds
// and runs. Without an explicit transaction a fresh one is begun: a cursor keeps it open until
// next reaches the end or close is called, while a statement without a cursor commits it at once.
// Output of a statement without a cursor waits in outBuf for a single next. On success the
// connection's error is cleared too.
bool FbQuery::exec()
{
    if (!d->db) {
        d->setError(QStringLiteral("Keine Verbindung zur Datenbank"));
        return false;
    }
    d->closeCursor(true);
    if (!d->ensurePrepared())
        return false;
    d->lastError.clear();
    d->lastCode = 0;
    d->lastCodes.clear();
    d->db->traceSql(d->sql);
    ThrowStatusWrapper st(d->db->master->getStatus());
    bool ok = false;
    try {
        // Statements without parameters skip binding and pass no input message.
        if (!d->inFields.isEmpty())
            d->buildInput(st);
        if (!d->db->tra) {
            d->ownTra = d->db->begin();
            if (!d->ownTra) {
                d->setError(d->db->lastError, d->db->lastCode, d->db->lastCodes);
                st.dispose();
                return false;
            }
        }
        ITransaction *tr = d->currentTra();
        IMessageMetadata *in = d->inFields.isEmpty() ? nullptr : d->inMeta;
        void *inBuf = d->inFields.isEmpty() ? nullptr : d->inBuf.data();
        if (d->hasCursor) {
            d->rs = d->stmt->openCursor(&st, tr, in, inBuf, d->outMeta, 0);
            ok = true;
        } else {
            const bool hasOut = !d->outFields.isEmpty();
            d->stmt->execute(
                &st, tr, in, inBuf, hasOut ? d->outMeta : nullptr, hasOut ? d->outBuf.data() : nullptr);
            d->pendingRow = hasOut;
            ok = true;
            if (d->ownTra)
                ok = d->db->finish(d->ownTra, true);
            if (!ok)
                d->setError(d->db->lastError, d->db->lastCode, d->db->lastCodes);
        }
    } catch (const FbException &e) {
        d->setError(e);
        // After an exception the statement's own transaction is rolled back.
        if (d->ownTra)
            d->db->finish(d->ownTra, false);
        ok = false;
    }
    st.dispose();
    if (ok)
        d->db->clearError();
    return ok;
}

// Binds positions 0..n-1 from the list; later positions keep whatever was bound before.
bool FbQuery::exec(const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        bind(i, params.at(i));
    return exec();
}

// A pending row from a statement without a cursor is handed out once. A cursor fetches into
// outBuf; at the end it is closed and its own transaction committed, and on an error it is rolled
// back and lastError set. A false return is told apart from the end of rows only by lastError.
bool FbQuery::next()
{
    if (!d->db)
        return false;
    if (d->pendingRow) {
        d->pendingRow = false;
        d->haveRow = true;
        return true;
    }
    d->haveRow = false;
    if (!d->rs)
        return false;
    ThrowStatusWrapper st(d->db->master->getStatus());
    try {
        if (d->rs->fetchNext(&st, d->outBuf.data()) == IStatus::RESULT_OK) {
            d->haveRow = true;
            st.dispose();
            return true;
        }
        st.dispose();
        d->closeCursor(true);
        return false;
    } catch (const FbException &e) {
        d->setError(e);
    }
    st.dispose();
    d->closeCursor(false);
    return false;
}

bool FbQuery::isActive() const
{
    // True for an open cursor, or for output of a statement without a cursor not yet taken by
    // next.
    return d->rs != nullptr || d->pendingRow;
}

void FbQuery::close()
{
    if (d->db)
        d->closeCursor(true);
}

int FbQuery::columnCount() const
{
    return d->outFields.size();
}

QString FbQuery::columnName(int index) const
{
    return index >= 0 && index < d->outFields.size() ? d->outFields.at(index).name : QString();
}

int FbQuery::columnIndex(const QString &name) const
{
    for (int i = 0; i < d->outFields.size(); ++i) {
        if (d->outFields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool FbQuery::isNull(int index) const
{
    // Without a current row, or with an index out of range, the value counts as null, so value
    // then returns an invalid QVariant.
    if (!d->haveRow || index < 0 || index >= d->outFields.size())
        return true;
    short n = 0;
    std::memcpy(&n, d->outBuf.constData() + d->outFields.at(index).nullOffset, sizeof n);
    return n != 0;
}

QVariant FbQuery::value(int index) const
{
    if (isNull(index))
        return QVariant();
    return d->decode(index);
}

QVariant FbQuery::value(const QString &name) const
{
    // An unknown name gives index -1, which isNull treats as null.
    return value(columnIndex(name));
}

QVariant FbQuery::Private::decode(int index) const
{
    const FieldDesc &f = outFields.at(index);
    const char *p = outBuf.constData() + f.offset;
    // Scaled integers (NUMERIC and DECIMAL) become doubles: raw 12345 with scale -2 gives 123.45.
    // Unscaled SMALLINT and INTEGER become int, and BIGINT becomes qint64.
    auto scaled = [&](qint64 raw) -> QVariant {
        if (f.scale == 0)
            return raw;
        return double(raw) * std::pow(10.0, f.scale);
    };
    switch (f.type) {
    case SQL_SHORT: {
        qint16 x;
        std::memcpy(&x, p, 2);
        return f.scale == 0 ? QVariant(int(x)) : scaled(x);
    }
    case SQL_LONG: {
        qint32 x;
        std::memcpy(&x, p, 4);
        return f.scale == 0 ? QVariant(int(x)) : scaled(x);
    }
    case SQL_INT64: {
        qint64 x;
        std::memcpy(&x, p, 8);
        return scaled(x);
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, p, 4);
        return double(x);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, p, 8);
        return x;
    }
    case SQL_BOOLEAN:
        return *p != 0;
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        unsigned y, m, dd, h, mi, s, fr;
        db->util->decodeDate(ts.timestamp_date, &y, &m, &dd);
        db->util->decodeTime(ts.timestamp_time, &h, &mi, &s, &fr);
        // Fractions in 1/10000 s are cut to milliseconds, dropping the last digit.
        return QDateTime(QDate(int(y), int(m), int(dd)), QTime(int(h), int(mi), int(s), int(fr / 10)));
    }
    case SQL_TYPE_DATE: {
        ISC_DATE x;
        std::memcpy(&x, p, sizeof x);
        unsigned y, m, dd;
        db->util->decodeDate(x, &y, &m, &dd);
        return QDate(int(y), int(m), int(dd));
    }
    case SQL_TYPE_TIME: {
        ISC_TIME x;
        std::memcpy(&x, p, sizeof x);
        unsigned h, mi, s, fr;
        db->util->decodeTime(x, &h, &mi, &s, &fr);
        return QTime(int(h), int(mi), int(s), int(fr / 10));
    }
    case SQL_TEXT:
    case SQL_VARYING: {
        QByteArray bytes;
        if (f.type == SQL_VARYING) {
            unsigned short len;
            std::memcpy(&len, p, 2);
            bytes = QByteArray(p + 2, len);
        } else {
            bytes = QByteArray(p, int(f.length));
        }
        if (f.charSet == 1) // OCTETS
            return bytes;
        // Every other character set is decoded as Windows-1252, the charset that buildInput also
        // sends text in.
        return FbFromWin1252(bytes);
    }
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        QByteArray bytes;
        ThrowStatusWrapper st(db->master->getStatus());
        try {
            // The blob is read in the transaction current for this query, in segments of 16 KiB; a
            // partial segment (RESULT_SEGMENT) is appended too. Any error gives an empty value.
            // Sub-type 1 is decoded as text; any other sub-type is returned as bytes.
            IBlob *blob = db->att->openBlob(&st, currentTra(), &id, 0, nullptr);
            char chunk[16384];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
                if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)
                    break;
                bytes.append(chunk, int(got));
            }
            blob->close(&st);
        } catch (const FbException &) {
            bytes.clear();
        }
        st.dispose();
        return f.subType == 1 ? QVariant(FbFromWin1252(bytes)) : QVariant(bytes);
    }
    default:
        // Types without a case here read as an invalid QVariant, the same as NULL.
        return QVariant();
    }
}

QString FbQuery::lastError() const
{
    return d->lastError;
}
long FbQuery::lastErrorCode() const
{
    return d->lastCode;
}

QVector<long> FbQuery::lastErrorCodes() const
{
    return d->lastCodes;
}

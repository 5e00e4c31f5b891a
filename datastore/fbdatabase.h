#pragma once
// Thin wrapper on the Firebird 3 C++ API: one attachment per FbDatabase, statements with bound
// parameters through FbQuery. Nothing here throws: every operation returns success and keeps the
// database's message text in lastError().
//
// Text crosses the boundary in the connection character set WIN1252: QString values are encoded
// to Windows-1252 when bound and decoded when read; a character that Windows-1252 cannot hold is
// replaced by "?" (visibly, never dropped or mangled into other bytes).
//
// Transactions: without an explicit transaction every statement runs in its own read-committed
// transaction that is committed right after it (a select: when its cursor is closed or read to
// the end). startTransaction() opens an explicit transaction that every following statement of
// this connection uses until commit() or rollback().
//
//   FbQuery q(db, QStringLiteral("select VERSUCHSNR from AUFTRAEGE where AUFTRAGKEY = ?"));
//   q.bind(0, key);
//   if (!q.exec()) report(q.lastError());
//   while (q.next()) list << q.value(0).toString();
//
// Parameters are "?" (bound by position from 0) or ":NAME" (bound by name, letter case ignored;
// every occurrence takes the value). An invalid QVariant (or a null of a non-text type) binds SQL
// NULL; a null QString binds an empty text.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace Firebird {
class IMaster;
class IProvider;
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
class IUtil;
} // namespace Firebird

// Windows-1252 <-> QString. replaced (optional) tells whether a character had to become "?".
QByteArray FbToWin1252(const QString &text, bool *replaced = nullptr);
QString FbFromWin1252(const QByteArray &bytes);

struct FbConnectionParams {
    QString host; // empty: the embedded engine opens the local file
    QString database; // file path (embedded) or the path as the server sees it
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString charset = QStringLiteral("WIN1252");
    QString clientLibrary; // empty: the system's libfbclient.so.2
    int connectTimeoutS = 10; // server connections only
    // "host:path" for a server, the plain path for the embedded engine
    QString connectString() const;
};

class FbDatabase
{
public:
    FbDatabase();
    ~FbDatabase();
    FbDatabase(const FbDatabase &) = delete;
    FbDatabase &operator=(const FbDatabase &) = delete;

    // Prepares the application-owned Firebird root so that several processes can open the same
    // file with the embedded engine (SuperClassic): rootDir gets firebird.conf and a copy of the
    // character-set library, FIREBIRD and FIREBIRD_LOCK are set. Must run before the client
    // library is first used; the first successful call of a process wins, later calls return true
    // and change nothing. lockDir empty: EmbeddedLockDir().
    static bool SetupEmbeddedRoot(const QString &rootDir, const QString &lockDir, QString *error);
    static QString EmbeddedRoot(); // empty until set up
    static QString EmbeddedLockDir(); // the fixed lock directory shared by all our processes
    static QString DefaultClientLibrary(); // "libfbclient.so.2"
    // Ends the engine of every loaded client library (all attachments are gone afterwards). The
    // last step of a program's orderly close; a signal alone never ends the engine.
    // With an attachment left to a server that does not answer (HaengendeVerbindungen() > 0) the
    // engine's end is waited for at most a second: it would wait for that server.
    static void EngineBeenden();
    // Attachments given up because the server did not answer (disconnectBounded, or a thread
    // left inside a statement: HaengendeMelden()).
    static int HaengendeVerbindungen();
    static void HaengendeMelden();
    // The master interface of a client library (loaded once); nullptr: *error says why.
    static Firebird::IMaster *Master(const QString &clientLibrary, QString *error);

    // Loads the client library (params.clientLibrary) and attaches. false: lastError() says why.
    bool connect(const FbConnectionParams &params);
    // Creates a new database (page size in bytes, forced writes stay on) and stays attached.
    bool createDatabase(const FbConnectionParams &params, int pageSize = 8192);
    // Disconnects (when attached) and attaches again with the last parameters.
    bool reconnect();
    // Rolls back an open explicit transaction, closes open cursors and detaches. Safe to repeat.
    void disconnect();
    // The same on a helper thread, waited for at most maxMs. false: the server does not answer;
    // the attachment is left to the helper (counted in HaengendeVerbindungen()) and this object
    // is closed for good: it does nothing any more, and neither do its queries.
    bool disconnectBounded(int maxMs);
    bool isConnected() const;
    const FbConnectionParams &params() const;
    // A cheap round trip ("select 1 from rdb$database"): true when the database accepts statements.
    bool ping();

    bool startTransaction();
    // An explicit transaction that only reads: any write in it (also inside a procedure) fails.
    bool startReadOnlyTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const;

    // One statement without result rows (or whose result is not needed), auto-committed unless an
    // explicit transaction is open.
    bool execute(const QString &sql, const QVariantList &params = QVariantList());

    QString lastError() const;
    long lastErrorCode() const; // first Firebird error code (isc_...), 0 = none
    bool lastErrorIsConnectionLoss() const; // network error, shutdown, lost connection

    // Called with every statement text before it runs (SQL trace).
    void setTrace(std::function<void(const QString &sql)> trace);

    // Escape hatches for code that needs more of the API (services, metadata); may be nullptr.
    Firebird::IMaster *master() const;
    Firebird::IAttachment *attachment() const;
    Firebird::IUtil *util() const;

private:
    friend class FbQuery;
    struct Private;
    std::unique_ptr<Private> d;
};

class FbQuery
{
public:
    explicit FbQuery(FbDatabase &db, const QString &sql = QString());
    ~FbQuery();
    FbQuery(const FbQuery &) = delete;
    FbQuery &operator=(const FbQuery &) = delete;

    // Prepares the statement (done by the constructor when sql is given; exec() prepares lazily
    // as well). false: lastError().
    bool prepare(const QString &sql);
    QString sql() const;
    int parameterCount() const;
    // The kind of the prepared statement as the engine reports it (isc_info_sql_stmt_select,
    // isc_info_sql_stmt_update, ...); 0 when nothing is prepared.
    unsigned statementType() const;
    static constexpr unsigned StatementSelect = 1; // isc_info_sql_stmt_select: a plain select

    void bind(int index, const QVariant &value);
    void bind(const QString &name, const QVariant &value);
    void clearBindings();

    // Executes with the bound values. A select opens its cursor (read with next()); an
    // "execute procedure" that returns values presents them as one row.
    bool exec();
    bool exec(const QVariantList &params);
    bool next();
    bool isActive() const; // a cursor is open
    void close(); // closes the cursor (and commits its own transaction)

    int columnCount() const;
    QString columnName(int index) const; // alias as the database reports it (upper case)
    int columnIndex(const QString &name) const; // -1 when there is none; letter case ignored
    QVariant value(int index) const;
    QVariant value(const QString &name) const;
    bool isNull(int index) const;

    QString lastError() const;
    long lastErrorCode() const;
    // Every Firebird error code of the last error, outermost first (the specific cause of a
    // "Dynamic SQL Error" follows it).
    QVector<long> lastErrorCodes() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

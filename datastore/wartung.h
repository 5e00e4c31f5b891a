#pragma once
// Database maintenance of the evaluation program: backup and restore through the Firebird service
// manager (its verbose output handed on line by line), deleting one test with all its rows, and
// the guard of the query tool.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class FbDatabase;

struct TServiceZugang {
    QString host; // empty: the embedded engine's service manager
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString clientLibrary; // empty: the system's client library
};

using TZeilenAusgabe = std::function<void(const QString &zeile)>;

// Backs the database up into the backup file(s), in order. Every output line goes to ausgabe.
// A backup over several files fills them one after the other: laengen holds the size in bytes of
// every file but the last (which takes the rest); at most MaxBackupDateiLaenge each.
// false: *fehler holds the service's message.
constexpr qint64 MaxBackupDateiLaenge = 0x7fffffff; // the service takes a 32-bit length
bool DatenbankBackup(const TServiceZugang &z, const QString &datenbank, const QStringList &backupDateien,
    const TZeilenAusgabe &ausgabe, QString *fehler, const QVector<qint64> &laengen = {});
// Restores the backup file(s) into the database file(s), replacing an existing database (one
// relation at a time, creating a new one when missing).
bool DatenbankRestore(const TServiceZugang &z, const QStringList &datenbankDateien,
    const QStringList &backupDateien, const TZeilenAusgabe &ausgabe, QString *fehler);

// Deletes the test of the key from AUFTRAEGE, MESSDATEN and AKKURVEN, one committed statement
// after the other; each statement's text is shown before it and "commit. *************************"
// after it. Stops at the first failing statement (*fehler); those already run stay committed.
bool VersuchLoeschen(FbDatabase &db, qint32 auftragKey, const TZeilenAusgabe &ausgabe, QString *fehler);

// True when the query text may change data: it contains, upper-cased, one of UPDATE, RESTORE,
// DELETE, DROP, INSERT anywhere (also inside longer words or comments).
bool QueryVeraendert(const QString &text);

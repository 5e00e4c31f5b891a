#pragma once
// Database maintenance of the evaluation program: backup and restore through the Firebird service
// manager (its verbose output handed on line by line), deleting one test with all its rows.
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

// Deletes the test of the key from AUFTRAEGE, MESSDATEN, AKKURVEN and its summary pyramid in one transaction; each
// statement's text is shown before it and "commit. *************************" after the commit.
// A failing statement or commit rolls everything back (*fehler): the test stays whole.
bool VersuchLoeschen(FbDatabase &db, qint32 auftragKey, const TZeilenAusgabe &ausgabe, QString *fehler);

/*
 * Tracks and applies numbered schema steps on a Firebird database through the table SCHEMASTAND.
 * The step list is a static table of resource scripts. Reading the state first checks
 * RDB$RELATIONS for SCHEMASTAND and only then queries its highest STAND. Applying a step creates
 * SCHEMASTAND on its own when it is missing, then runs the step's script and inserts the step's
 * row inside one transaction through inEinerTransaktion, so a failure rolls back both. Error texts
 * go to an optional fehler pointer, which callers may leave null.
 */
#include "schemastand.h"

#include "fbdatabase.h"
#include "sqlskript.h"

#include <QDateTime>
#include <QFile>

namespace {

QString tabelleAnlegen()
{
    // The columns match the insert in eintragen. STAND is the primary key, so a second row for the
    // same step fails.
    return QStringLiteral("CREATE TABLE SCHEMASTAND (STAND INTEGER NOT NULL, NAME VARCHAR(80), "
                          "ANGEWENDET TIMESTAMP, PROGRAMM VARCHAR(60), "
                          "CONSTRAINT PK_SCHEMASTAND PRIMARY KEY (STAND))");
}

// Returns false only when the lookup itself fails. The answer goes to *vorhanden, which must not
// be null.
bool tabelleVorhanden(FbDatabase &db, bool *vorhanden, QString *fehler)
{
    FbQuery q(db,
        QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SCHEMASTAND'"));
    // COUNT(*) always yields one row, so a missing row means the query failed.
    if (!q.exec() || !q.next()) {
        if (fehler)
            *fehler = q.lastError();
        return false;
    }
    *vorhanden = q.value(0).toInt() > 0;
    q.close();
    return true;
}

bool eintragen(FbDatabase &db, const TSchemaSchritt &s, const QString &programm, QString *fehler)
{
    FbQuery q(db,
        QStringLiteral("INSERT INTO SCHEMASTAND (STAND, NAME, ANGEWENDET, PROGRAMM) VALUES (?, ?, ?, ?)"));
    // Name and program are cut to the column widths 80 and 60; the timestamp is the client's local
    // time.
    if (q.exec({ s.stand, s.name.left(80), QDateTime::currentDateTime(), programm.left(60) }))
        return true;
    if (fehler)
        *fehler = q.lastError();
    return false;
}

// The statements of a script inside the open transaction; false at the first that fails.
bool skriptInTransaktion(FbDatabase &db, const QString &skript, QString *fehler)
{
    // Client directives are skipped without running them; every other statement is prepared and
    // run on its own query object.
    const QVector<TSqlAnweisung> anweisungen = SqlSkriptZerlegen(skript);
    for (int i = 0; i < anweisungen.size(); ++i) {
        const TSqlAnweisung &a = anweisungen.at(i);
        if (IstClientAnweisung(a.text))
            continue;
        FbQuery q(db);
        bool ok = q.prepare(a.text) && q.exec();
        q.close();
        if (!ok) {
            // i + 1 numbers the statements from 1 and a.zeile is the script line, for example
            // "Anweisung 3 (Zeile 12): ...".
            if (fehler)
                *fehler = QStringLiteral("Anweisung %1 (Zeile %2): %3").arg(i + 1).arg(a.zeile).arg(q.lastError());
            return false;
        }
    }
    return true;
}

// Runs arbeit in one transaction: committed when it succeeds, rolled back otherwise.
template <typename F> bool inEinerTransaktion(FbDatabase &db, QString *fehler, F arbeit)
{
    if (!db.startTransaction()) {
        if (fehler)
            *fehler = db.lastError();
        return false;
    }
    // The commit is tried only after arbeit succeeds. If either fails, the rollback below runs.
    if (arbeit() && db.commit())
        return true;
    // An error text already set by arbeit is kept, so the step's own message wins over the
    // database's last error.
    if (fehler && fehler->isEmpty())
        *fehler = db.lastError();
    db.rollback();
    return false;
}

} // namespace

const QVector<TSchemaSchritt> &SchemaSchritte()
{
    // Built on first use and returned by reference. SchemaStandDesProgramms takes the last entry
    // as the newest state, so new steps go at the end.
    static const QVector<TSchemaSchritt> schritte = {
        { 1, QStringLiteral("AUFTRAGKEY INTEGER in MESSDATEN und AKKURVEN"),
            QStringLiteral(":/datastore/sql/001_AUFTRAGKEY_INTEGER.SQL") },
        { 2, QStringLiteral("Messdaten und Kurven nur einmal speichern"),
            QStringLiteral(":/datastore/sql/002_EINFUEGEN_EINMAL.SQL") },
        { 3, QStringLiteral("Index IX_MESSDATEN_FOLGE"), QStringLiteral(":/datastore/sql/003_IX_MESSDATEN_FOLGE.SQL") },
        { 4, QStringLiteral("Tabellen MESSDATEN_PYRAMIDE und PYRAMIDE_STAND"),
            QStringLiteral(":/datastore/sql/004_MESSDATEN_PYRAMIDE.SQL") },
        { 5, QStringLiteral("Prozeduren der Übersicht (PYRAMIDE_BEREICH, PYRAMIDE_SPEICHERN)"),
            QStringLiteral(":/datastore/sql/005_PYRAMIDE_PROZEDUREN.SQL") },
    };
    return schritte;
}

int SchemaStandDesProgramms()
{
    // Returns 0 for an empty list; with the five steps above it returns 5.
    return SchemaSchritte().isEmpty() ? 0 : SchemaSchritte().last().stand;
}

int SchemaStandLesen(FbDatabase &db, QString *fehler)
{
    bool vorhanden = false;
    if (!tabelleVorhanden(db, &vorhanden, fehler))
        return -1;
    // A database without SCHEMASTAND counts as state 0, so every step is due.
    if (!vorhanden)
        return 0;
    // COALESCE turns an empty table into 0 instead of NULL.
    FbQuery q(db, QStringLiteral("SELECT COALESCE(MAX(STAND), 0) FROM SCHEMASTAND"));
    if (!q.exec() || !q.next()) {
        if (fehler)
            *fehler = q.lastError();
        return -1;
    }
    const int stand = q.value(0).toInt();
    q.close();
    return stand;
}

bool SchemaAenderungErlaubt(FbDatabase &db)
{
    FbQuery q(db,
        QStringLiteral("SELECT CASE WHEN CURRENT_USER = 'SYSDBA' OR CURRENT_ROLE = 'RDB$ADMIN' "
                       "OR CURRENT_USER = (SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS "
                       "WHERE RDB$RELATION_NAME = 'RDB$DATABASE') THEN 1 ELSE 0 END FROM RDB$DATABASE"));
    // A failed query answers no, so no schema change is attempted.
    if (!q.exec() || !q.next())
        return false;
    const bool ja = q.value(0).toInt() == 1;
    q.close();
    return ja;
}

bool SchemaSchrittAnwenden(FbDatabase &db, const TSchemaSchritt &schritt, const QString &programm, QString *fehler)
{
    // The script comes from the resource path of the step; a missing resource fails before the
    // database is touched.
    QFile f(schritt.ressource);
    if (!f.open(QIODevice::ReadOnly)) {
        if (fehler)
            *fehler = QStringLiteral("Skript fehlt: ") + schritt.ressource;
        return false;
    }
    const QString skript = QString::fromUtf8(f.readAll());
    bool vorhanden = false;
    if (!tabelleVorhanden(db, &vorhanden, fehler))
        return false;
    // The table comes first, committed on its own: the engine takes rows into a table only once
    // its creation is committed. An empty table changes nothing of the state.
    if (!vorhanden && !db.execute(tabelleAnlegen())) {
        if (fehler)
            *fehler = db.lastError();
        return false;
    }
    // The script and the SCHEMASTAND row commit together; a failure in either rolls back both.
    return inEinerTransaktion(db, fehler, [&] {
        return skriptInTransaktion(db, skript, fehler) && eintragen(db, schritt, programm, fehler);
    });
}

bool SchemaAlleEintragen(FbDatabase &db, const QString &programm, QString *fehler)
{
    // All rows go in one transaction, so one failed insert leaves SCHEMASTAND without any of them.
    return inEinerTransaktion(db, fehler, [&] {
        for (const TSchemaSchritt &s : SchemaSchritte()) {
            if (!eintragen(db, s, programm, fehler))
                return false;
        }
        return true;
    });
}

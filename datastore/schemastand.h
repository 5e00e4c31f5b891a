#pragma once
// The schema steps the programs bring to an existing database. Each step is a script shipped in
// the program (resources ":/datastore/sql/NNN_*.SQL") with its number; the table SCHEMASTAND of a
// database lists the steps it has, its highest number is the database's schema state. A new
// database is created in the newest state (schema.sql) and gets a row for every step. Steps are
// written so that they may run on any database (they change only what is missing).
//
// Hand-copied UPDATE*.SQL scripts of the configuration directory stay for the plant's own changes.
#include <QString>
#include <QVector>

class FbDatabase;

struct TSchemaSchritt {
    int stand = 0; // the schema state the database has after this step
    QString name; // short description, recorded in SCHEMASTAND
    QString ressource; // the script
};

// All steps in order of their numbers (1, 2, 3, … without gaps).
const QVector<TSchemaSchritt> &SchemaSchritte();
// The newest state this program knows.
int SchemaStandDesProgramms();

// The database's state: the highest STAND of SCHEMASTAND, 0 when the table is missing (a database
// of an earlier release). -1 when it cannot be read (*fehler).
int SchemaStandLesen(FbDatabase &db, QString *fehler = nullptr);
// Whether the connected user may change the schema: SYSDBA, the owner of the database or a user in
// the role RDB$ADMIN.
bool SchemaAenderungErlaubt(FbDatabase &db);
// Applies one step and records it in SCHEMASTAND (created when missing) in one transaction:
// either all of the step is there afterwards, or nothing of it. programm is recorded with it.
bool SchemaSchrittAnwenden(FbDatabase &db, const TSchemaSchritt &schritt, const QString &programm,
    QString *fehler = nullptr);
// Records every step as present (a database just created from schema.sql), in one transaction.
bool SchemaAlleEintragen(FbDatabase &db, const QString &programm, QString *fehler = nullptr);

#pragma once
// Correspondence between the test header record and the columns of one AUFTRAEGE row, with the
// conversions of loading and saving. Pure functions: the row is a map column name -> value, so
// the database layer only binds and fetches.
#include "versuchskopf.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

// How a column is converted.
enum class TSpaltenArt {
    Ganz, // integer column, integer field
    GanzAusReal, // real column, integer field: written as real, read rounded (halves to even)
    Real, // real column, real field
    FlagGroesser0, // 1/0, read as "value > 0" (VERSUCHSSTATUS, limit and warning flags)
    FlagGleich1, // 1/0, read as "value = 1"
    Text, // VARCHAR, cut to the column width when written
    Zeitpunkt, // TIMESTAMP
    Regelung, // one character "A".."H"
    Belegung, // BELEGUNG, BELEGUNG_AKTUELL
    Liste // GATESPANNUNGEN_BT, VCE_SOLL_BT, TEMPZUORDNUNG
};

struct TAuftragSpalte {
    QString name;
    TSpaltenArt art;
    int breite = 0; // characters of a VARCHAR column, 0 otherwise
};

// Every AUFTRAEGE column the programs read and write (AUFTRAGKEY, RTH_BERECHNUNG and
// VERSUCHSSTATUSTEXT are not among them).
const QVector<TAuftragSpalte> &AuftragSpalten();
// Width of a VARCHAR column (0 for other or unknown columns).
int AuftragSpaltenBreite(const QString &name);

using TSpaltenWerte = QHash<QString, QVariant>; // upper-case column name -> value

// Reads a row into the record. Null values give 0, empty text or a null date. Stops at the first
// value that cannot be converted (the fields read so far stay) and returns false; *fehlerSpalte
// then names the column. AUFTRAGKEY is taken from the row when present.
bool SpaltenInVersuchskopf(const TSpaltenWerte &zeile, TVersuchskopfDaten &rec, const QVector<int> &aktive,
    QString *fehlerSpalte = nullptr);

// Builds the column values of a save. REGELUNG is normalised in the record; for a new test the
// record's BELEGUNG, GATESPANNUNGEN_BT (unless mode "D") and VCE_SOLL_BT are first set from
// BELEGUNG_AKTUELL, GATESPANNUNG and VCE_SOLL, and BELEGUNG is written; an update leaves
// BELEGUNG out. AENDERUNGSSTAND is "jetzt"; AUFTRAGKEY is never part of the result.
TSpaltenWerte VersuchskopfInSpalten(
    TVersuchskopfDaten &rec, bool neuerVersuch, const QVector<int> &aktive, const QDateTime &jetzt);

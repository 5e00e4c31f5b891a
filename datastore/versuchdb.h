#pragma once
// Loading a test from AUFTRAEGE into a test header record and saving it back. The data module
// forwards to these; every value reaches the database through bound parameters.
#include "versuchskopf.h"

class FbDatabase;

// Reads the row of the key into the record. true when the row was found and read completely. A
// key without a row resets the record and returns false; a database error (shown with the
// database's text, *dbFehler set) returns false and leaves the record as it was.
bool VersuchLaden(FbDatabase &db, qint32 auftragKey, TVersuchskopfDaten &rec, bool *dbFehler = nullptr);

// The number of another test that the given number collides with: equal but for letter case, or
// the same test directory. Empty when there is none; with *dbFehler set it holds the error text.
QString VersuchsnrKollision(FbDatabase &db, const QString &versuchsnr, qint32 eigenerKey, bool *dbFehler);

// Inserts a new row (the database assigns AUFTRAGKEY) or updates the row of the record's key.
// Normalises REGELUNG in the record; a new test also takes BELEGUNG, the per-device gate voltages
// (unless mode "D") and load-voltage set values from the current values. Texts are cut to their
// column width. A number that collides with another test's is refused. The existence check and
// the write run in one transaction. Reports its errors ("Versuch kann nicht bearbeitet werden"
// for a test that is gone, "Fehler beim Update (Versuch)" with the database's text); true when the
// row was written. A comment longer than the column is refused with KommentarZuLangText (the
// text is never cut).
bool VersuchSpeichern(FbDatabase &db, TVersuchskopfDaten &rec, bool neuerVersuch);

// Characters the comment column KOMMENTAR holds; a longer comment is refused, never cut.
constexpr int KommentarMaxZeichen = 32000;
// The message of a refused comment of that length.
QString KommentarZuLangText(int laenge);

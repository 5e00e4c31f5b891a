#pragma once
// Loading a test from AUFTRAEGE into a test header record and saving it back. The data module
// forwards to these; every value reaches the database through bound parameters.
#include "versuchskopf.h"

class FbDatabase;

// Reads the row of the key into the record (reset first). true when the row was found and read
// completely; false leaves the record reset (no row) or partly filled (a value was unreadable).
bool VersuchLaden(FbDatabase &db, qint32 auftragKey, TVersuchskopfDaten &rec);

// Inserts a new row (the database assigns AUFTRAGKEY) or updates the row of the record's key.
// Normalises REGELUNG in the record; a new test also takes BELEGUNG, the per-device gate voltages
// (unless mode "D") and load-voltage set values from the current values. Texts are cut to their
// column width. Reports its errors ("Versuch kann nicht bearbeitet werden", "Fehler beim Update
// (Versuch)"); true when the row was written.
bool VersuchSpeichern(FbDatabase &db, TVersuchskopfDaten &rec, bool neuerVersuch);

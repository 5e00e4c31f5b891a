#pragma once
// The local copy of the loaded test's header, kept beside the measurement journal
// ("<journal>.versuch"), so that a client started while its database cannot be reached still knows
// the test the bench runs: its key and number, limits, devices and every other AUFTRAEGE column as
// the database held them when the test was last loaded or saved. Written in full or not at all
// (temporary file, fsync, rename); a last line with a CRC-32 of everything before it marks the copy
// as complete, so a damaged copy is refused rather than half read.
//
// Text form, one column a line: "<COLUMN>\t<kind>\t<value>", kind "n" (null), "i" (integer),
// "d" (real, 17 significant digits: read back bit for bit), "s" (text, "\\", tab, CR and LF escaped),
// "t" (timestamp, ISO with milliseconds).
#include "auftragspalten.h"

#include <QByteArray>
#include <QString>

// The file of the copy that belongs to a journal.
QString VersuchskopfKopiePfad(const QString &journalPfad);

QByteArray VersuchskopfKopieText(qint32 auftragKey, const TSpaltenWerte &zeile);
// false: not a complete copy (*fehler says why); zeile then is empty.
bool VersuchskopfKopieLesen(const QByteArray &text, TSpaltenWerte &zeile, QString *fehler);

bool VersuchskopfKopieSchreiben(const QString &pfad, qint32 auftragKey, const TSpaltenWerte &zeile, QString *fehler);
// Reads the copy into rec (with the active devices of the settings). false: no copy, or it cannot
// be read (*fehler says which); rec is then left as it was.
bool VersuchskopfKopieLaden(const QString &pfad, TVersuchskopfDaten &rec, QString *fehler);

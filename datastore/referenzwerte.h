#pragma once
// Reference values of the devices of a test (the first regular cycle row, event 4, of each
// device) and the per-device statistics of a test. The data module forwards to these.
#include "versuchskopf.h"

#include <QStringList>

class FbDatabase;

// Regular cycle record ("DZyklus").
constexpr int EreignisDZyklus = 4;

// For every active device: the ten REF_ values of the first event-4 row the database returns;
// devices without such a row keep their values. false when a query failed (message shown).
bool ReferenzwerteLaden(FbDatabase &db, TVersuchskopfDaten &rec);

// One pass over the test's rows in cycle order: VF_ANFANG, VF_ENDE, RTH_A..RTH_D and PV of each
// active device that are still unset take the values of its first event-4 row (0 included).
// true when at least one row was read. Nothing happens while the program is terminating.
bool ReferenzwerteErmitteln(FbDatabase &db, TVersuchskopfDaten &rec);

// Appends the statistics lines of a test: highest cycle per device (and the row count with
// showDS), then the cooling-curve counts (normal and Zth). Database errors end it silently.
void StatistikErstellen(FbDatabase &db, qint32 auftragKey, QStringList &zeilen, bool showDS);

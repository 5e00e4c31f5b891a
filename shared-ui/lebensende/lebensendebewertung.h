#pragma once
// The end-of-life evaluation of a whole stored test: its regular cycle rows read once, every device
// and every watched quantity evaluated with the test's own limits and references and the settings
// of the detector. Used by the test report and by the lifetime statistics (a device whose trend
// reached its end of life is a failure at that cycle).
#include "lebensende.h"

#include <QString>
#include <functional>
#include <vector>

class FbDatabase;
struct TVersuchskopfDaten;

struct TLebensendeBauteil {
    int bauteil = 0;
    // One result per quantity of LebensendeGroessen(), in that order.
    std::vector<auswertung::LebensendeErgebnis> ergebnisse;
};

// false with *fehler when the rows cannot be read, or when `fortschritt` (rows read so far, called
// every 20 000 rows) returns false.
bool LebensendeVersuchBewerten(FbDatabase &db, const TVersuchskopfDaten &kopf, std::vector<TLebensendeBauteil> &aus,
    QString *fehler, const std::function<bool(long zeilen)> &fortschritt = {});

// The device's end of life over the quantities chosen for the test (LebensendeGroessenWahl):
// EntscheideGeraetLebensende, the one decision every view reads.
auswertung::GeraetLebensende LebensendeGeraet(const TLebensendeBauteil &b, const TVersuchskopfDaten &kopf);

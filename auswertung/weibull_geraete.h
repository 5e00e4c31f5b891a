#pragma once
// Which devices of a test count as failures, and at which cycle count. The sources of a failure are
// collected per device; one function decides, so that a further source (the end-of-life state from
// the trends of the cycle rows) joins by filling its field.

#include <limits>

namespace auswertung {

enum class Ausfallquelle {
    Keine, // survived: a suspension at the last stored cycle
    Grenzstopp, // the bench stopped the device at a supervision limit
    Lebensende, // the end-of-life evaluation of its trends found the end of life
};

struct GeraetAusfallDaten {
    double letzterZyklus = 0; // last stored cycle row of the device
    double grenzStopp = std::numeric_limits<double>::quiet_NaN(); // cycle of the bench's limit stop
    double lebensende
        = std::numeric_limits<double>::quiet_NaN(); // cycle at which the end of life was reached
    // the look before it, still below the limit: the failure lies in (lebensendeVon, lebensende]
    double lebensendeVon = std::numeric_limits<double>::quiet_NaN();
};

struct Ausfallentscheidung {
    bool ausfall = false;
    double zyklen = 0;
    Ausfallquelle quelle = Ausfallquelle::Keine;
    // A failure known only between two looks: the last look before it (NaN: exact, or none)
    double von = std::numeric_limits<double>::quiet_NaN();
};

// The earliest failure the sources report; without one the device is a suspension at its last
// stored cycle.
Ausfallentscheidung EntscheideAusfall(const GeraetAusfallDaten &d);

const char *AusfallquelleText(Ausfallquelle q); // "Ausfall (Grenzwert)", "Lebensende", "läuft/ausgesetzt"

} // namespace auswertung

/*
 * Turns a device's recorded failure sources into one decision: the earliest finite, positive cycle
 * among the bench stop and the end of life wins; otherwise the device stays a suspension at its
 * last stored cycle.
 */
#include "weibull_geraete.h"

#include <cmath>

namespace auswertung {

Ausfallentscheidung EntscheideAusfall(const GeraetAusfallDaten &d)
{
    Ausfallentscheidung e;
    e.zyklen = d.letzterZyklus;
    auto nimm = [&e](double zyklus, Ausfallquelle q) {
        // NaN and non-positive cycles are skipped; on a tie the bench stop, taken first, is kept.
        if (std::isfinite(zyklus) && zyklus > 0 && (!e.ausfall || zyklus < e.zyklen)) {
            e.ausfall = true;
            e.zyklen = zyklus;
            e.quelle = q;
        }
    };
    nimm(d.grenzStopp, Ausfallquelle::Grenzstopp);
    nimm(d.lebensende, Ausfallquelle::Lebensende);
    // The end of life is seen only between two looks; the bench's stop is exact.
    if (e.quelle == Ausfallquelle::Lebensende && d.lebensendeVon >= 0 && d.lebensendeVon < e.zyklen)
        e.von = d.lebensendeVon;
    return e;
}

const char *AusfallquelleText(Ausfallquelle q)
{
    switch (q) {
    case Ausfallquelle::Grenzstopp:
        return "Ausfall (Grenzwert)";
    case Ausfallquelle::Lebensende:
        return "Ausfall (Lebensende)";
    case Ausfallquelle::Keine:
        break;
    }
    return "ausgesetzt";
}

} // namespace auswertung

#pragma once
// The value history of a long test as the charts draw it at a zoom where a pixel column covers
// many cycles: one point per block of the summary pyramid (the mean of the measured values of the
// block) and the envelope (the block's lowest and highest measured value) of every quantity; and,
// when zoomed in, the rows of the visible cycles only. Percentages of the reference values follow
// the rule of the compaction (an unset reference is taken from the first positive value of a
// regular cycle, read from the test's first rows).
#include "chartdaten.h"
#include "messdatenpyramide.h"

class FbDatabase;

// Lowest and highest value per point, beside the arrays of TChartDaten (same length as the part's
// Anzahl); arrays of quantities without an envelope (time, cycle) stay empty.
struct TChartHuelle {
    int stufe = 0; // level of the pyramid the points come from; 0: the rows (no envelope)
    TBauteilArray<std::array<TChartValues, KD::Anzahl>> kanalUnten, kanalOben;
    std::array<std::array<TChartValues, SD::Anzahl>, MaxStraenge + 1> strangUnten, strangOben;
    std::array<TChartValues, KS::Anzahl> kuehlUnten, kuehlOben;
    void leeren();
};

// First and last cycle of the test's rows the value history shows, from its summary (false: no
// rows or an error).
bool ChartZyklenbereich(FbDatabase &db, qint32 auftragKey, qint32 *erster, qint32 *letzter, QString *fehler = nullptr);

// The unset references of the record taken from the first rows of the test as the full pass
// would (the rows of its first cycles are read until every device has its values).
void ChartReferenzenErmitteln(FbDatabase &db, TVersuchskopfDaten &kopf);

// Points and envelope of the cycles [von, bis] from level `stufe` of the pyramid. The limit lines
// span the test's cycles erster..letzter.
bool ChartdatenAusPyramide(FbDatabase &db, TVersuchskopfDaten &kopf, int stufe, qint32 von, qint32 bis,
    TChartDaten &cd, TChartHuelle &huelle, QString *fehler = nullptr);

// The rows of the cycles [von, bis] compacted by faktor (1: every row a point), as the full pass
// does it for the whole test.
bool ChartdatenBereichLesen(FbDatabase &db, TVersuchskopfDaten &kopf, int faktor, qint32 von, qint32 bis,
    TChartDaten &cd, QString *fehler = nullptr);

// The limit lines of the record over the cycles erster..letzter (as the full pass sets them).
void ChartGrenzlinienSetzen(const TVersuchskopfDaten &kopf, qint32 erster, qint32 letzter, TChartDaten &cd);

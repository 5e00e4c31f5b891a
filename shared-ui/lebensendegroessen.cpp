/*
 * Maps each wear-out quantity, by its index in the LebensendeGroessen table, to its limit and
 * per-device reference from the test record and to its value in a stored measurement record. It
 * also reads the drift and threshold settings from the ini section "Lebensdauer". Every function
 * resolves the index through the entry's chart column, so the table order is the index contract
 * with callers. LebensendeOptionenFuer combines limit, reference and settings into the options for
 * one device.
 */
#include "lebensendegroessen.h"

#include "chartdaten.h"
#include "korvlib_ini.h"
#include "messdaten.h"
#include "versuchskopf.h"

#include <cmath>

const QVector<TLebensendeGroesse> &LebensendeGroessen()
{
    // Built once on the first call; an entry's position is the `groesse` index used by the other
    // functions.
    static const QVector<TLebensendeGroesse> g {
        { QStringLiteral("Vf Ende"), TChartZeile::VfEnd, true },
        { QStringLiteral("Vf Anf."), TChartZeile::VfAnf, true },
        { QStringLiteral("Rth A"), TChartZeile::RthA, false },
        { QStringLiteral("Rth B"), TChartZeile::RthB, false },
        { QStringLiteral("Rth C"), TChartZeile::RthC, false },
        { QStringLiteral("Rth D"), TChartZeile::RthD, false },
        { QStringLiteral("ΔtVm"), TChartZeile::DeltaTvm, false },
        { QStringLiteral("V geth"), TChartZeile::Vgeth, true },
    };
    return g;
}

TLebensendeEinstellungen LebensendeEinstellungenLesen()
{
    TLebensendeEinstellungen e;
    // The keys are "Drift_r" and "Schwelle_h". The struct defaults are passed as fallback, so a
    // missing key keeps the default.
    e.r = ReadIniFloat(QStringLiteral("Lebensdauer"), QStringLiteral("Drift_r"), 0, e.r);
    e.h = ReadIniFloat(QStringLiteral("Lebensdauer"), QStringLiteral("Schwelle_h"), 0, e.h);
    // The negated comparison also rejects NaN. r may be 0, while h must be strictly positive;
    // anything else returns to the default.
    if (!(e.r >= 0) || !std::isfinite(e.r))
        e.r = TLebensendeEinstellungen().r;
    if (!(e.h > 0) || !std::isfinite(e.h))
        e.h = TLebensendeEinstellungen().h;
    return e;
}

double LebensendeGrenzeProzent(const TVersuchskopfDaten &k, int groesse)
{
    // An index out of range yields a value-initialized entry (spannung false) rather than an
    // error.
    const auto &g = LebensendeGroessen().value(groesse);
    double prozent = 0;
    bool imProzent = false;
    switch (g.chartWert) {
    case TChartZeile::VfEnd:
        imProzent = k.VF_ENDE_ABS_PROZ == 1, prozent = k.VF_ENDE_OT;
        break;
    case TChartZeile::VfAnf:
        imProzent = k.VF_ANF_ABS_PROZ == 1, prozent = k.VF_ANF_OT;
        break;
    case TChartZeile::RthA:
    case TChartZeile::RthB:
    case TChartZeile::RthC:
    case TChartZeile::RthD:
        // All four Rth columns share one limit pair of the record.
        imProzent = k.RTH_ABS_PROZ == 1, prozent = k.RTH_ANSTIEG_OT;
        break;
    case TChartZeile::DeltaTvm:
        imProzent = k.DELTA_TVM_ABS_PROZ == 1, prozent = k.DELTA_TVM_OT;
        break;
    case TChartZeile::Vgeth:
        imProzent = k.VGETH_ABS_PROZ == 1, prozent = k.VGETH_OT;
        break;
    default:
        break;
    }
    // In percent mode, for example, RTH_ANSTIEG_OT 120 gives a rise of 20. Absolute mode, 100 or
    // less, and non-finite values fall back to 5 for voltages and 20 otherwise.
    if (imProzent && prozent > 100 && std::isfinite(prozent))
        return prozent - 100.0;
    return g.spannung ? 5.0 : 20.0;
}

namespace {
// Per-device reference array of a chart column; nullptr when the column has none.
const TBauteilArray<double> *referenzen(const TVersuchskopfDaten &k, int chartWert)
{
    switch (chartWert) {
    case TChartZeile::VfEnd:
        return &k.REF_VF_ENDE;
    case TChartZeile::VfAnf:
        return &k.REF_VF_ANFANG;
    case TChartZeile::RthA:
        return &k.REF_RTH_A;
    case TChartZeile::RthB:
        return &k.REF_RTH_B;
    case TChartZeile::RthC:
        return &k.REF_RTH_C;
    case TChartZeile::RthD:
        return &k.REF_RTH_D;
    case TChartZeile::DeltaTvm:
        return &k.REF_DELTA_TVM;
    case TChartZeile::Vgeth:
        return &k.REF_VGETH;
    default:
        return nullptr;
    }
}
} // namespace

auswertung::LebensendeOptionen LebensendeOptionenFuer(
    const TVersuchskopfDaten &kopf, int groesse, int bauteil, const TLebensendeEinstellungen &e)
{
    auswertung::LebensendeOptionen o;
    o.grenzeProzent = LebensendeGrenzeProzent(kopf, groesse);
    // r and h are passed on unchanged into the per-100k-cycles and percent fields.
    o.rProzentJe100k = e.r;
    o.hProzent = e.h;
    const auto *ref = referenzen(kopf, LebensendeGroessen().value(groesse).chartWert);
    // The arrays are indexed by device number, so only 1..MaxBauteilNr is read. A reference that
    // is not set or not positive leaves the option default.
    if (ref && bauteil >= 1 && bauteil <= MaxBauteilNr) {
        const double w = (*ref)[size_t(bauteil)];
        if (std::isfinite(w) && w > 0) // positive infinity: not set
            o.referenz = w;
    }
    return o;
}

double LebensendeWert(const TMessdatensatz &md, int groesse)
{
    // An unknown index ends in the default branch and returns 0.
    switch (LebensendeGroessen().value(groesse).chartWert) {
    case TChartZeile::VfEnd:
        return md.VF_ENDE;
    case TChartZeile::VfAnf:
        return md.VF_ANFANG;
    case TChartZeile::RthA:
        return md.RTH_A;
    case TChartZeile::RthB:
        return md.RTH_B;
    case TChartZeile::RthC:
        return md.RTH_C;
    case TChartZeile::RthD:
        return md.RTH_D;
    case TChartZeile::DeltaTvm:
        return md.DELTA_TVM;
    case TChartZeile::Vgeth:
        return md.VGETH;
    default:
        return 0;
    }
}

/*
 * Maps each watched wear-out quantity, by its index in the LebensendeGroessen table, to its limit
 * and per-device reference from the test record and to its value in a measurement record. It also
 * reads and writes the detector settings and the choice of watched quantities in the ini section
 * "Lebensdauer". Every per-quantity function looks the index up in the table and switches on the
 * entry's chart column, so the table order is the index that callers, the stored choice and
 * LebensendeWahlListe all share. LebensendeOptionenFuer combines limit, reference and r/h into one
 * options object for a device. LebensendeGroessenWahl falls back to LebensendeGroessenVorgabe when
 * the "Groessen" key is missing or blank.
 */
#include "lebensendegroessen.h"

#include "chartdaten.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "messdaten.h"
#include "versuchskopf.h"

#include <cmath>

const QVector<TLebensendeGroesse> &LebensendeGroessen()
{
    // Function-local static, built on the first call; later calls return the same vector. The
    // position of an entry is the `groesse` index every other function takes. The schluessel
    // strings are what LebensendeGroessenSpeichern writes, so renaming one makes stored choices
    // name an unknown quantity.
    static const QVector<TLebensendeGroesse> g {
        { QStringLiteral("Vf Ende"), TChartZeile::VfEnd, true, QStringLiteral("VfEnde") },
        { QStringLiteral("Vf Anf."), TChartZeile::VfAnf, true, QStringLiteral("VfAnf") },
        { QStringLiteral("Rth A"), TChartZeile::RthA, false, QStringLiteral("RthA") },
        { QStringLiteral("Rth B"), TChartZeile::RthB, false, QStringLiteral("RthB") },
        { QStringLiteral("Rth C"), TChartZeile::RthC, false, QStringLiteral("RthC") },
        { QStringLiteral("Rth D"), TChartZeile::RthD, false, QStringLiteral("RthD") },
        { QStringLiteral("ΔtVm"), TChartZeile::DeltaTvm, false, QStringLiteral("DeltaTvm") },
        { QStringLiteral("V geth"), TChartZeile::Vgeth, true, QStringLiteral("Vgeth") },
    };
    return g;
}

TLebensendeEinstellungen LebensendeEinstellungenLesen()
{
    TLebensendeEinstellungen e;
    // The struct defaults are passed as the fallback argument, so the values stay at their
    // defaults when the key is absent.
    e.r = ReadIniFloat(QStringLiteral("Lebensdauer"), QStringLiteral("Drift_r_je_Zyklus"), 0, e.r);
    e.h = ReadIniFloat(QStringLiteral("Lebensdauer"), QStringLiteral("Schwelle_h_Sigma"), 0, e.h);
    // The negated comparison also catches NaN, because NaN >= 0 is false. r may be 0 (no drift
    // allowance), while h must be strictly positive; anything else returns to the struct default.
    if (!(e.r >= 0) || !std::isfinite(e.r))
        e.r = TLebensendeEinstellungen().r;
    if (!(e.h > 0) || !std::isfinite(e.h))
        e.h = TLebensendeEinstellungen().h;
    return e;
}

double LebensendeGrenzeProzent(const TVersuchskopfDaten &k, int groesse)
{
    // QVector::value gives a value-initialized entry for an index out of range (chartWert 0,
    // spannung false) instead of failing.
    const auto &g = LebensendeGroessen().value(groesse);
    double prozent = 0;
    bool imProzent = false;
    // Each case sets both results through the comma operator. Rth A to D share one limit pair of
    // the record.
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
    // In percent mode OT is the upper limit in percent of the reference, so 107 becomes a rise of
    // 7. Absolute mode, values of 100 or less, and non-finite values fall back to 5 for voltages
    // and 20 otherwise.
    if (imProzent && prozent > 100 && std::isfinite(prozent))
        return prozent - 100.0;
    return g.spannung ? 5.0 : 20.0;
}

namespace {
// Per-device reference array of a chart column, or nullptr for a column that has none.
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
    o.rProzentJeZyklus = e.r;
    o.hSigma = e.h;
    const auto *ref = referenzen(kopf, LebensendeGroessen().value(groesse).chartWert);
    // The array is indexed directly by the device number, so only 1..MaxBauteilNr is read.
    // Otherwise, and for unset references, o.referenz keeps the LebensendeOptionen default.
    if (ref && bauteil >= 1 && bauteil <= MaxBauteilNr) {
        const double w = (*ref)[size_t(bauteil)];
        if (std::isfinite(w) && w > 0) // positive infinity: not set
            o.referenz = w;
    }
    return o;
}

double LebensendeWert(const TMessdatensatz &md, int groesse)
{
    // An unknown index falls through to the default branch and yields 0.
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

namespace {
const QString kAbschnitt = QStringLiteral("Lebensdauer");
const QString kGroessen = QStringLiteral("Groessen");
const QString kKeine = QStringLiteral("keine");
} // namespace

QVector<bool> LebensendeGroessenVorgabe(const TVersuchskopfDaten &kopf)
{
    const auto &g = LebensendeGroessen();
    QVector<bool> wahl(g.size(), false);
    // VfEnd and RthA are always chosen. Any other quantity is chosen only when its limit differs
    // from the fallback. The test compares values, so a percent limit that lands exactly on the
    // fallback (105 for a voltage gives 5) counts like no limit.
    for (int q = 0; q < g.size(); ++q)
        wahl[q] = g[q].chartWert == TChartZeile::VfEnd || g[q].chartWert == TChartZeile::RthA
            || LebensendeGrenzeProzent(kopf, q) != (g[q].spannung ? 5.0 : 20.0);
    return wahl;
}

QVector<bool> LebensendeGroessenWahl(const TVersuchskopfDaten &kopf)
{
    // A missing or whitespace-only key means the default rule, not "nothing chosen".
    const QString text = ReadIniString(kAbschnitt, kGroessen, QString()).trimmed();
    if (text.isEmpty())
        return LebensendeGroessenVorgabe(kopf);
    const auto &g = LebensendeGroessen();
    QVector<bool> wahl(g.size(), false);
    // "keine" (any case) is the explicit empty choice and returns all false. It is kept apart from
    // the missing key, which selects the default rule.
    if (text.compare(kKeine, Qt::CaseInsensitive) == 0)
        return wahl;
    // Parts are split on ';' with empty parts dropped, trimmed, and matched case-insensitively
    // against schluessel. Duplicates just set the same flag again. An unknown part is logged and
    // otherwise ignored. The chained assignment marks both the choice and the match.
    for (const QString &teil : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        bool bekannt = false;
        for (int q = 0; q < g.size(); ++q)
            if (g[q].schluessel.compare(teil.trimmed(), Qt::CaseInsensitive) == 0)
                wahl[q] = bekannt = true;
        if (!bekannt)
            WriteProgramLog(7, QStringLiteral("Lebensdauer: unbekannte Größe \"%1\" in Groessen").arg(teil.trimmed()));
    }
    return wahl;
}

void LebensendeGroessenSpeichern(const QVector<bool> &wahl, bool vorgabe)
{
    // `vorgabe` deletes the key so the default rule applies on the next read. Otherwise an
    // all-false choice is written as "keine", because an empty string would read back as the
    // default rule.
    if (vorgabe) {
        DeleteIniKey(kAbschnitt, kGroessen);
    } else {
        QStringList schluessel;
        const auto &g = LebensendeGroessen();
        // The loop stops at the shorter of table and choice, so a short `wahl` leaves the
        // remaining quantities unchosen.
        for (int q = 0; q < g.size() && q < wahl.size(); ++q)
            if (wahl[q])
                schluessel << g[q].schluessel;
        WriteIniString(kAbschnitt, kGroessen, schluessel.isEmpty() ? kKeine : schluessel.join(QLatin1Char(';')));
    }
    CloseIni();
}

std::vector<bool> LebensendeWahlListe(const QVector<bool> &wahl)
{
    // The result always has the table's length: a shorter input is padded with false and a longer
    // one is cut.
    std::vector<bool> w(size_t(LebensendeGroessen().size()), false);
    for (int q = 0; q < wahl.size() && q < int(w.size()); ++q)
        w[size_t(q)] = wahl[q];
    return w;
}

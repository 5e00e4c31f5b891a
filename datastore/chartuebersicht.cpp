/*
 * Builds chart data from the MESSDATEN_PYRAMIDE summary blocks instead of raw rows, and wraps the
 * raw compaction for a cycle range or for finding references. ChartdatenAusPyramide reads one
 * level's blocks and joins those sharing a block number with dazu, per device, per string and for
 * cooling. Each joined block becomes one point: its mean goes into TChartDaten, and its minimum
 * and maximum go into TChartHuelle arrays that grow in step. Pyramid points use the references in
 * the header but never set them, so ChartReferenzenErmitteln fills unset ones from the first raw
 * rows. ChartZyklenbereich reads the cycle range from the top level.
 */
#include "chartuebersicht.h"

#include "fbdatabase.h"
#include "messdatenleser.h"

#include <cmath>
#include <map>
#include <limits>
#include <memory>

void TChartHuelle::leeren()
{
    // Used with ClearChartData, so every envelope array keeps the length of its part's Anzahl.
    stufe = 0;
    for (auto *t : { &kanalUnten, &kanalOben })
        for (auto &a : *t)
            for (TChartValues &v : a)
                v.resize(0);
    for (auto *t : { &strangUnten, &strangOben })
        for (auto &a : *t)
            for (TChartValues &v : a)
                v.resize(0);
    for (TChartValues &v : kuehlUnten)
        v.resize(0);
    for (TChartValues &v : kuehlOben)
        v.resize(0);
}

namespace {

// KD index of each device quantity (order of TChartZeile::Geraet = PyramidenSpalten 0..31).
constexpr int KanalIndex[TChartZeile::GeraeteWerte] = { KD::TempMaxA, KD::TempMinA, KD::TempMaxB, KD::TempMinB,
    KD::TempMaxC, KD::TempMinC, KD::TempMaxD, KD::TempMinD, KD::TempMaxKK, KD::TempMinKK, KD::VfAnf, KD::VfEnd,
    KD::VmAnf, KD::VmEnd, KD::TvmAnf, KD::TvmEnd, KD::DeltaTvm, KD::Tvm0, KD::VdAnf, KD::VdEnd, KD::TvdAnf,
    KD::TvdEnd, KD::DeltaTvd, KD::Tvd0, KD::Ig, KD::Vg, KD::Pv, KD::RthA, KD::RthB, KD::RthC, KD::RthD, KD::Vgeth };

// Percentage arrays: (KD index, source quantity, reference, value when unset).
struct Prozent {
    int index, quelle;
    // Member pointer to the per-device reference array in the header, read as (kopf.*ref)[nr].
    TBauteilArray<double> TVersuchskopfDaten::*ref;
    double vorgabe;
};
// Same references and defaults as the prozent calls in TChartVerdichter::kanal. Pv has no entry,
// so REF_PV is neither checked nor used here.
const Prozent Prozente[] = {
    { KD::DeltaTvmProz, TChartZeile::DeltaTvm, &TVersuchskopfDaten::REF_DELTA_TVM, 0 },
    { KD::DeltaTvdProz, TChartZeile::DeltaTvd, &TVersuchskopfDaten::REF_DELTA_TVD, 0 },
    { KD::VfAnfProz, TChartZeile::VfAnf, &TVersuchskopfDaten::REF_VF_ANFANG, 100 },
    { KD::VfEndProz, TChartZeile::VfEnd, &TVersuchskopfDaten::REF_VF_ENDE, 100 },
    { KD::RthAProz, TChartZeile::RthA, &TVersuchskopfDaten::REF_RTH_A, 0 },
    { KD::RthBProz, TChartZeile::RthB, &TVersuchskopfDaten::REF_RTH_B, 0 },
    { KD::RthCProz, TChartZeile::RthC, &TVersuchskopfDaten::REF_RTH_C, 0 },
    { KD::RthDProz, TChartZeile::RthD, &TVersuchskopfDaten::REF_RTH_D, 0 },
    { KD::VgethProz, TChartZeile::Vgeth, &TVersuchskopfDaten::REF_VGETH, 0 },
};

// Quantities of the string part (SD index, pyramid quantity).
constexpr std::pair<int, int> StrangGroessen[] = { { SD::Summenstrom, PG::Summenstrom },
    { SD::TempRuecklauf, PG::TempStrang }, { SD::TempVorlauf, PG::TempVorlauf },
    { SD::Durchfluss, PG::DurchflussStrang } };

// Blocks of several (device, string) rows joined: min of the minima, max of the maxima, sums.
void dazu(TPyramidenBlock &a, const TPyramidenBlock &b)
{
    // An empty accumulator copies b whole, including its block, device and string fields.
    if (a.zeilen == 0) {
        a = b;
        return;
    }
    a.zeilen += b.zeilen;
    a.zyklusVon = qMin(a.zyklusVon, b.zyklusVon);
    a.zyklusBis = qMax(a.zyklusBis, b.zyklusBis);
    a.zeitVon = qMin(a.zeitVon, b.zeitVon);
    a.zeitBis = qMax(a.zeitBis, b.zeitBis);
    for (size_t g = 0; g < size_t(PyramidenGroessen); ++g) {
        // A quantity without measured values in b leaves a's minimum, maximum, sum and count
        // untouched; min and max come only from measured values.
        if (b.n[g] == 0)
            continue;
        a.min[g] = a.n[g] == 0 ? b.min[g] : qMin(a.min[g], b.min[g]);
        a.max[g] = a.n[g] == 0 ? b.max[g] : qMax(a.max[g], b.max[g]);
        // Sums and counts add, so the joined mean is the total sum over all measured values, not a
        // mean of means.
        a.sum[g] += b.sum[g];
        a.n[g] += b.n[g];
    }
}

template <typename Teil, typename Arr> void punktAnhaengen(Teil &t, Arr &unten, Arr &oben)
{
    // unten and oben must hold at least as many arrays as the part; all three grow together.
    for (size_t i = 0; i < t.W.size(); ++i) {
        t.W[i].append(0.0);
        unten[i].append(0.0);
        oben[i].append(0.0);
    }
    ++t.Anzahl;
}

template <typename Teil, typename Arr>
void setzen(Teil &t, Arr &unten, Arr &oben, int i, double mittel, double lo, double hi)
{
    // Writes the last point, so punktAnhaengen must come first.
    const int p = t.Anzahl - 1;
    t.W[size_t(i)][p] = mittel;
    unten[size_t(i)][p] = lo;
    oben[size_t(i)][p] = hi;
}

} // namespace

bool ChartZyklenbereich(FbDatabase &db, qint32 auftragKey, qint32 *erster, qint32 *letzter, QString *fehler)
{
    // From the top level of the summary: a few hundred blocks instead of every row of the test.
    FbQuery q(db,
        QStringLiteral("SELECT MIN(ZYKLUS_VON), MAX(ZYKLUS_BIS) FROM MESSDATEN_PYRAMIDE WHERE AUFTRAGKEY = ? "
                       "AND STUFE = %1")
            .arg(PyramidenStufen.back()));
    // A failed query or no result row fills fehler and returns false.
    if (!q.exec({ auftragKey }) || !q.next()) {
        if (fehler)
            *fehler = q.lastError();
        return false;
    }
    // MIN over no rows is NULL, so a test without top-level blocks returns false and leaves fehler
    // unset.
    const bool da = !q.isNull(0);
    *erster = q.value(0).toInt();
    *letzter = q.value(1).toInt();
    q.close();
    return da;
}

void ChartReferenzenErmitteln(FbDatabase &db, TVersuchskopfDaten &kopf)
{
    bool offen = false;
    for (int nr : AktiveBauteile())
        for (const Prozent &p : Prozente)
            offen = offen || !RefGesetzt((kopf.*p.ref)[size_t(nr)]);
    if (!offen)
        return;
    // The full pass takes each unset reference from the first positive value of a regular cycle:
    // the same pass over the first rows sets them alike.
    TChartDaten tmp;
    // The chart data in tmp is thrown away; what matters is the references that prozent writes
    // into kopf.
    TChartVerdichter v(kopf, tmp);
    // Factor 1 adopts each reference from a raw row value, as a factor-1 full pass would.
    v.starten(1);
    TMessdatenLeser leser(db);
    // If the reader cannot open, the references stay unset and no error is reported.
    if (!leser.oeffnen(kopf.AUFTRAGKEY))
        return;
    TChartZeile z;
    int n = 0;
    qint32 erster = 0;
    while (leser.naechste(z)) {
        if (n == 0)
            erster = z.ZYKLUSNR;
        v.zeileVerarbeiten(z);
        // A few hundred cycles give every quantity a measured value in practice.
        if (++n > 20000 || z.ZYKLUSNR > erster + 500)
            break;
    }
    leser.schliessen();
}

void ChartGrenzlinienSetzen(const TVersuchskopfDaten &r, qint32 erster, qint32 letzter, TChartDaten &cd)
{
    auto zwei = [](TChartValues &v, double w) { v = TChartValues { w, w }; };
    zwei(cd.VFAnfOT, r.VF_ANF_OT);
    zwei(cd.VFAnfOTProz, r.VF_ANF_OT);
    zwei(cd.VFAnfUT, r.VF_ANF_UT);
    zwei(cd.VFAnfUTProz, r.VF_ANF_UT);
    zwei(cd.VFEndeOT, r.VF_ENDE_OT);
    zwei(cd.VFEndeOTProz, r.VF_ENDE_OT);
    zwei(cd.VFEndeUT, r.VF_ENDE_UT);
    zwei(cd.VFEndeUTProz, r.VF_ENDE_UT);
    zwei(cd.RthOT, r.RTH_ANSTIEG_OT);
    // Same limit lines as TChartVerdichter::abschliessen, with the X range passed in.
    cd.LimitX = TChartValues { double(erster), double(letzter) };
}

bool ChartdatenAusPyramide(FbDatabase &db, TVersuchskopfDaten &kopf, int stufe, qint32 von, qint32 bis,
    TChartDaten &cd, TChartHuelle &h, QString *fehler)
{
    ClearChartData(cd);
    h.leeren();
    h.stufe = stufe;
    QVector<TPyramidenBlock> bloecke;
    // On a read error, cd and h stay empty, with h.stufe already set.
    if (!PyramideLesen(db, kopf.AUFTRAGKEY, stufe, von, bis, bloecke, fehler))
        return false;
    bool erster = true;
    int i = 0;
    // Blocks with one number must be adjacent in bloecke; a number that reappears later gives a
    // second point.
    while (i < bloecke.size()) {
        // One block number: its device rows, joined per device, per string and for the cooling.
        const qint32 block = bloecke[i].block;
        TBauteilArray<TPyramidenBlock> geraet {};
        std::array<TPyramidenBlock, MaxStraenge + 1> strang {};
        TPyramidenBlock kuehl {};
        for (; i < bloecke.size() && bloecke[i].block == block; ++i) {
            const TPyramidenBlock &b = bloecke[i];
            if (b.bauteil >= 1 && b.bauteil <= MaxBauteilNr)
                dazu(geraet[size_t(b.bauteil)], b);
            // Only rows of a populated string feed the string and cooling sums; the device sum
            // does not depend on the string.
            if (b.strang >= 1 && b.strang <= MaxStraenge && BauteileImStrang(b.strang) > 0) {
                dazu(strang[size_t(b.strang)], b);
                dazu(kuehl, b);
            }
        }
        // Blocks of inactive devices are summed but produce no point.
        for (int nr : AktiveBauteile()) {
            const TPyramidenBlock &b = geraet[size_t(nr)];
            if (b.zeilen == 0)
                continue;
            // The cycle range comes from device points only.
            if (erster || b.zyklusVon < cd.ErsterZyklus)
                cd.ErsterZyklus = b.zyklusVon;
            if (erster || b.zyklusBis > cd.LetzterZyklus)
                cd.LetzterZyklus = b.zyklusBis;
            erster = false;
            TKanaldaten &k = cd.Kanal[size_t(nr)];
            auto &lo = h.kanalUnten[size_t(nr)];
            auto &hi = h.kanalOben[size_t(nr)];
            punktAnhaengen(k, lo, hi);
            // X is the middle of the block's cycle span: cycles 100..199 give 149.5, with both
            // envelope bounds equal to it.
            const double x = 0.5 * (double(b.zyklusVon) + double(b.zyklusBis));
            setzen(k, lo, hi, KD::Zyklus, x, x, x);
            setzen(k, lo, hi, KD::Zeit, 0.5 * (b.zeitVon + b.zeitBis), b.zeitVon, b.zeitBis);
            for (int g = 0; g < TChartZeile::GeraeteWerte; ++g) {
                const size_t gi = size_t(g);
                const bool da = b.n[gi] > 0;
                // A quantity with no measured value gets 0 for both bounds, the same 0 the
                // compaction uses for a missing measurement.
                setzen(k, lo, hi, KanalIndex[g], b.mittel(g), da ? b.min[gi] : 0.0, da ? b.max[gi] : 0.0);
            }
            for (const Prozent &p : Prozente) {
                const double ref = (kopf.*p.ref)[size_t(nr)];
                const size_t q = size_t(p.quelle);
                // Example: reference 2.0 with min 1.9, mean 2.0 and max 2.2 gives 95, 100 and 110.
                // An unset or non-positive reference gives the default for all three.
                if (RefGesetzt(ref) && ref > 0 && b.n[q] > 0)
                    setzen(k, lo, hi, p.index, b.mittel(p.quelle) * 100.0 / ref, b.min[q] * 100.0 / ref,
                        b.max[q] * 100.0 / ref);
                else
                    setzen(k, lo, hi, p.index, p.vorgabe, p.vorgabe, p.vorgabe);
            }
        }
        for (int s = 1; s <= MaxStraenge; ++s) {
            const TPyramidenBlock &b = strang[size_t(s)];
            if (b.zeilen == 0)
                continue;
            TStrangDaten &sd = cd.Strang[size_t(s)];
            auto &lo = h.strangUnten[size_t(s)];
            auto &hi = h.strangOben[size_t(s)];
            punktAnhaengen(sd, lo, hi);
            const double x = 0.5 * (double(b.zyklusVon) + double(b.zyklusBis));
            setzen(sd, lo, hi, SD::Zyklus, x, x, x);
            setzen(sd, lo, hi, SD::Zeit, 0.5 * (b.zeitVon + b.zeitBis), b.zeitVon, b.zeitBis);
            for (const auto &[index, g] : StrangGroessen) {
                const size_t gi = size_t(g);
                const bool da = b.n[gi] > 0;
                setzen(sd, lo, hi, index, b.mittel(g), da ? b.min[gi] : 0.0, da ? b.max[gi] : 0.0);
            }
        }
        if (kuehl.zeilen > 0) {
            TKuehlsysDaten &ks = cd.Kuehlsystem;
            punktAnhaengen(ks, h.kuehlUnten, h.kuehlOben);
            const double x = 0.5 * (double(kuehl.zyklusVon) + double(kuehl.zyklusBis));
            setzen(ks, h.kuehlUnten, h.kuehlOben, KS::Zyklus, x, x, x);
            setzen(ks, h.kuehlUnten, h.kuehlOben, KS::Zeit, 0.5 * (kuehl.zeitVon + kuehl.zeitBis), kuehl.zeitVon,
                kuehl.zeitBis);
            const size_t gi = size_t(PG::TempKuehlwasser);
            const bool da = kuehl.n[gi] > 0;
            setzen(ks, h.kuehlUnten, h.kuehlOben, KS::Temperatur, kuehl.mittel(PG::TempKuehlwasser),
                da ? kuehl.min[gi] : 0.0, da ? kuehl.max[gi] : 0.0);
        }
    }
    qint64 zeilen = 0;
    for (const TPyramidenBlock &b : bloecke)
        zeilen += b.zeilen;
    // The total of raw rows is capped at the int maximum.
    cd.AnzahlZyklen = int(qMin<qint64>(zeilen, std::numeric_limits<int>::max()));
    ChartGrenzlinienSetzen(kopf, cd.ErsterZyklus, cd.LetzterZyklus, cd);
    return true;
}

bool ChartdatenBereichLesen(FbDatabase &db, TVersuchskopfDaten &kopf, int faktor, qint32 von, qint32 bis,
    TChartDaten &cd, QString *fehler)
{
    TChartVerdichter v(kopf, cd);
    v.starten(faktor);
    TMessdatenLeser leser(db);
    // On an open failure the record is still finished with abschliessen(0), so it has empty arrays
    // and limit lines.
    if (!leser.oeffnenAb(kopf.AUFTRAGKEY, von)) {
        if (fehler)
            *fehler = leser.fehler();
        v.abschliessen(0);
        return false;
    }
    TChartZeile z;
    int n = 0;
    while (leser.naechste(z)) {
        // Reading stops at the first row beyond bis.
        if (z.ZYKLUSNR > bis)
            break;
        // Counts rows before compaction, including skipped events and a row refused by the budget.
        ++n;
        // A refusal ends the read, but the points gathered so far are finished and the function
        // still returns true; only a reader error counts as failure.
        if (!v.zeileVerarbeiten(z))
            break;
    }
    // The error text is taken before schliessen.
    const QString f = leser.fehler();
    leser.schliessen();
    v.abschliessen(n);
    if (!f.isEmpty()) {
        if (fehler)
            *fehler = f;
        return false;
    }
    return true;
}

/*
 * Turns MESSDATEN rows into the chart value history by running-mean compaction, and converts
 * date-times to and from the charts' day count. starten must run first: it resets the
 * accumulators, empties the record and reserves the arrays. Rows then go one at a time into
 * zeileVerarbeiten, which feeds kanal for an active device and strang for a populated string. Both
 * apply verdichten to a per-part accumulator, then either append a new point or overwrite the last
 * one. At factor 1, device points wait in 64-point blocks that abschliessen or fortsetzen write
 * out before setting the counters and limit lines, while m_bytes tracks the memory budget.
 */
#include "chartdaten.h"

#include <QDate>
#include <cmath>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

// The entry at each index names the MESSDATEN column of the TChartZeile::Geraet quantity with the
// same index, so the two orders must change together.
const char *const ChartGeraeteSpalten[TChartZeile::GeraeteWerte]
    = { "TEMP_MAX_A", "TEMP_MIN_A", "TEMP_MAX_B", "TEMP_MIN_B", "TEMP_MAX_C", "TEMP_MIN_C", "TEMP_MAX_D",
          "TEMP_MIN_D", "TEMP_MAX_KK", "TEMP_MIN_KK", "VF_ANFANG", "VF_ENDE", "VM_ANFANG", "VM_ENDE",
          "TVM_ANFANG", "TVM_ENDE", "DELTA_TVM", "TVM_0", "VD_ANFANG", "VD_ENDE", "TVD_ANFANG", "TVD_ENDE",
          "DELTA_TVD", "TVD_0", "IG", "VG", "PV", "RTH_A", "RTH_B", "RTH_C", "RTH_D", "VGETH" };

namespace {

// Day 0 of the day count: 30.12.1899 00:00 gives 0, and 31.12.1899 12:00 gives 1.5.
const QDate NullDatum(1899, 12, 30);

template <int N> qint64 teilBytes(const TChartTeil<N> &t)
{
    // Counts the filled length of each array, not its capacity, to match how anhaengen charges the
    // budget.
    qint64 b = 0;
    for (const TChartValues &v : t.W)
        b += qint64(v.size()) * qint64(sizeof(double));
    return b;
}

// Room for mehr further elements. The arrays grow by a quarter at a time instead of doubling, so
// that a long test does not hold twice the memory its points need.
void platzFuer(TChartValues &v, int mehr)
{
    // Example: a full array of capacity 8000 needing one more element reserves 8000+1+2000 =
    // 10001; an empty array reserves 1+1024 = 1025.
    if (v.size() + mehr > v.capacity())
        v.reserve(v.size() + mehr + qMax(1024, v.capacity() / 4));
}

// Appends one element to every array of a part.
template <int N> void teilAnhaengen(TChartTeil<N> &t)
{
    // Every array of the part grows by exactly one element, which keeps the rule that all of them
    // have length Anzahl.
    for (TChartValues &v : t.W) {
        platzFuer(v, 1);
        v.append(0.0);
    }
    ++t.Anzahl;
}

template <int N> void letzter(TChartTeil<N> &t, int i, double wert)
{
    // Precondition: Anzahl >= 1. The first verdichten call of a pass always returns true, so a
    // point exists before any overwrite.
    t.W[size_t(i)][t.Anzahl - 1] = wert;
}

// The pages of a large array reserved for a long test are mapped in one call instead of one page
// fault at a time while the rows come in (where the system offers it; otherwise nothing changes).
void seitenVorbelegen(const TChartValues &v)
{
#ifndef MADV_POPULATE_WRITE
    // Defined locally when the system headers lack the name; the madvise result is never checked,
    // so a refusal only leaves the pages to be faulted in one by one.
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    // Arrays below 256 KiB (32768 doubles) are left alone.
    if (qint64(v.capacity()) * qint64(sizeof(double)) < 256 * 1024)
        return;
    // Queried once per process; falls back to 4096 when sysconf reports no page size.
    static const quintptr seite = quintptr(sysconf(_SC_PAGE_SIZE) > 0 ? sysconf(_SC_PAGE_SIZE) : 4096);
    // The start is rounded up and the end rounded down, so only whole pages inside the buffer are
    // touched. Example with 4096-byte pages: data 0x1010..0x9008 gives the range 0x2000..0x9000.
    const quintptr anfang = (reinterpret_cast<quintptr>(v.constData()) + seite - 1) & ~(seite - 1);
    const quintptr ende = reinterpret_cast<quintptr>(v.constData() + v.capacity()) & ~(seite - 1);
    if (ende > anfang)
        madvise(reinterpret_cast<void *>(anfang), ende - anfang, MADV_POPULATE_WRITE);
}

} // namespace

double DatumZahl(const QDateTime &t)
{
    // An invalid date-time maps to 0, the same number as 30.12.1899 00:00.
    if (!t.isValid())
        return 0;
    // Whole days since NullDatum plus the fraction of the day: 06:00 adds 0.25.
    return double(NullDatum.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime DatumAusZahl(double tage)
{
    // Rounds to the nearest millisecond, with halves rounded away from zero.
    const qint64 ms = qint64(tage * 86400000.0 + (tage >= 0 ? 0.5 : -0.5));
    // Floor division, so negative counts land on the earlier day with a positive time of day.
    // Example: ms = -1 gives tag = -1 and time 86399999 ms, which is 29.12.1899 23:59:59.999.
    const qint64 tag = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    return QDateTime(NullDatum.addDays(tag), QTime::fromMSecsSinceStartOfDay(int(ms - tag * 86400000)));
}

void ClearChartData(TChartDaten &cd)
{
    cd.LetzterZyklus = cd.ErsterZyklus = cd.AnzahlZyklen = 0;
    cd.Geladen = false;
    for (TKanaldaten &k : cd.Kanal)
        k.leeren();
    for (TStrangDaten &s : cd.Strang)
        s.leeren();
    cd.Kuehlsystem.leeren();
    // The limit lines are emptied too; abschliessen or ChartGrenzlinienSetzen refill them.
    for (TChartValues *v : { &cd.VFAnfUTProz, &cd.VFAnfOTProz, &cd.VFAnfOT, &cd.VFAnfUT, &cd.VFEndeUTProz,
             &cd.VFEndeOTProz, &cd.VFEndeOT, &cd.VFEndeUT, &cd.RthOT, &cd.LimitX })
        v->resize(0);
}

qint64 ChartDatenBytes(const TChartDaten &cd)
{
    qint64 b = teilBytes(cd.Kuehlsystem);
    for (const TKanaldaten &k : cd.Kanal)
        b += teilBytes(k);
    for (const TStrangDaten &s : cd.Strang)
        b += teilBytes(s);
    return b;
}

// ---------------------------------------------------------------------------------------------

void TChartVerdichter::starten(int faktor)
{
    // Zero, negative and 1 all mean one point per row.
    m_f = faktor > 1 ? faktor : 1;
    m_geraet.fill(Akku());
    m_strang.fill(Akku());
    m_kuehl = Akku();
    m_bytes = 0;
    m_ersterZyklus = true;
    ClearChartData(m_cd);
    m_stau.clear();
    // Block buffers exist only at factor 1, one per device slot; at higher factors kanal writes
    // straight into the arrays.
    if (m_f == 1)
        m_stau.resize(m_geraet.size());
    // Runs after m_f is set and the record is emptied. The budget and the expected row count must
    // be set before starten, or the reservation ignores them.
    reservieren();
}

void TChartVerdichter::stauSchreiben(int nr)
{
    Stau &s = m_stau[size_t(nr)];
    if (s.n == 0)
        return;
    TKanaldaten &k = m_cd.Kanal[size_t(nr)];
    // Writes the block out array by array, transposing the buffered points so each array is filled
    // in one stretch.
    for (int i = 0; i < KD::Anzahl; ++i) {
        TChartValues &v = k.W[size_t(i)];
        const int alt = v.size();
        platzFuer(v, s.n);
        // The budget was already charged row by row in kanal, so no check is made here.
        v.resize(alt + s.n);
        double *ziel = v.data() + alt;
        for (int j = 0; j < s.n; ++j)
            ziel[j] = s.p[size_t(j)][size_t(i)];
    }
    k.Anzahl += s.n;
    // The block is empty again; a second call with no new points returns early.
    s.n = 0;
}

void TChartVerdichter::alleStausSchreiben()
{
    for (size_t nr = 0; nr < m_stau.size(); ++nr)
        stauSchreiben(int(nr));
}

void TChartVerdichter::reservieren()
{
    const int geraete = AktiveBauteile().size();
    if (m_erwartet <= 0 || geraete == 0)
        return;
    // Example: 290000 expected rows, factor 1, 29 devices: zeilen 290001, jeGeraet 10000+64 =
    // 10064. Bytes = (10064·29·45 + 290065·10)·8, about 128 MB.
    const qint64 zeilen = m_erwartet / m_f + 1;
    const qint64 jeGeraet = zeilen / geraete + 64;
    qint64 bytes = (jeGeraet * geraete * KD::Anzahl + (zeilen + 64) * (SD::Anzahl + KS::Anzahl))
        * qint64(sizeof(double));
    // An estimate that would not fit the budget is left to the growth step by step.
    if ((m_budget > 0 && bytes > m_budget) || jeGeraet > std::numeric_limits<int>::max() / 2)
        return;
    for (int nr : AktiveBauteile())
        for (TChartValues &v : m_cd.Kanal[size_t(nr)].W) {
            v.reserve(int(jeGeraet));
            seitenVorbelegen(v);
        }
    for (int s = 1; s <= MaxStraenge; ++s) {
        const int n = BauteileImStrang(s);
        if (n <= 0)
            continue;
        for (TChartValues &v : m_cd.Strang[size_t(s)].W) {
            // A string receives the rows of its own devices, so its share is the string's devices
            // out of all active devices, plus slack.
            v.reserve(int(zeilen * n / geraete + 64));
            seitenVorbelegen(v);
        }
    }
    for (TChartValues &v : m_cd.Kuehlsystem.W) {
        v.reserve(int(zeilen + 64));
        seitenVorbelegen(v);
    }
}

bool TChartVerdichter::anhaengen(int anzahlArrays)
{
    const qint64 mehr = qint64(anzahlArrays) * qint64(sizeof(double));
    // A budget of 0 means no limit. The check adds the bytes of one more element in each array of
    // the part to the lengths already counted.
    if (m_budget > 0 && m_bytes + mehr > m_budget)
        return false;
    m_bytes += mehr;
    return true;
}

namespace {

// The compaction rule on one accumulator: werte (k values, the cycle number last) become the
// point's values. Returns whether a new point must be appended. A value of 0 (or not a number) is a
// missing measurement: the mean of a quantity is taken over its measured values only, so a group
// with gaps is not pulled towards 0; a quantity without any measured value in the group stays 0 and
// is skipped like any missing value. The cycle number counts every row.
template <typename Akku> bool verdichten(Akku &a, int f, double *werte, int k)
{
    // At factor 1 every row is its own point and werte passes through unchanged, so zeros stay
    // zeros.
    if (f <= 1)
        return true;
    auto fehlt = [](double w) { return w == 0.0 || !std::isfinite(w); };
    // A new group starts on the first row or once the open group holds f rows. With f = 10, rows
    // 1, 11, 21 … open groups.
    if (a.n == 0 || a.n >= f) {
        a.n = 1;
        for (int i = 0; i < k - 1; ++i) {
            const bool leer = fehlt(werte[i]);
            a.s[size_t(i)] = leer ? 0.0L : werte[i];
            a.c[size_t(i)] = leer ? 0 : 1;
            if (leer)
                werte[i] = 0.0;
        }
        // The cycle number is summed for every row; a 0 cycle number is not treated as missing.
        a.s[size_t(k - 1)] = werte[k - 1];
        return true;
    }
    ++a.n;
    for (int i = 0; i < k - 1; ++i) {
        if (!fehlt(werte[i])) {
            a.s[size_t(i)] += werte[i];
            ++a.c[size_t(i)];
        }
        // Example with f = 3 and values 5, 0, 7: the point reads 5, then 5 (0 is missing), then
        // (5+7)/2 = 6.
        werte[i] = a.c[size_t(i)] > 0 ? double(a.s[size_t(i)] / a.c[size_t(i)]) : 0.0;
    }
    a.s[size_t(k - 1)] += werte[k - 1];
    // Cycles 100, 101 give 100.5, which rounds half to even to 100; adding 102 gives 303/3 = 101.
    // Returning false makes the caller overwrite the last point.
    werte[k - 1] = RundenHalbGerade(double(a.s[size_t(k - 1)] / a.n));
    return false;
}

} // namespace

bool TChartVerdichter::kanal(const TChartZeile &z, int nr)
{
    using Z = TChartZeile;
    // The cycle number goes last because verdichten averages the final slot over all rows.
    double w[Z::GeraeteWerte + 1];
    for (int i = 0; i < Z::GeraeteWerte; ++i)
        w[i] = z.Geraet[size_t(i)];
    w[Z::GeraeteWerte] = z.ZYKLUSNR;
    const bool neu = verdichten(m_geraet[size_t(nr)], m_f, w, Z::GeraeteWerte + 1);
    // The budget is checked only when a point is added; overwriting the last point costs nothing.
    if (neu && !anhaengen(KD::Anzahl))
        return false;
    std::array<double, KD::Anzahl> p {};
    const bool regulaer = z.EREIGNIS == 4;
    TVersuchskopfDaten &r = m_kopf;
    const size_t n = size_t(nr);
    // Percentage of a reference value; an unset reference is taken from the first positive value
    // of a regular cycle.
    auto prozent = [regulaer](double wert, double &ref, double vorgabe) {
        if (RefGesetzt(ref)) {
            if (ref > 0)
                return wert * 100.0 / ref;
        } else if (wert > 0 && regulaer) {
            ref = wert;
        }
        return vorgabe;
    };
    auto setze = [&p](int i, double wert) { p[size_t(i)] = wert; };
    setze(KD::Zeit, z.ZEITPUNKT);
    // The ten temperatures are contiguous in both orders: KD 1..10 and Z 0..9.
    for (int i = 0; i < 10; ++i)
        setze(KD::TempMaxA + i, w[Z::TempMaxA + i]);
    setze(KD::DeltaTvm, w[Z::DeltaTvm]);
    setze(KD::Tvm0, w[Z::Tvm0]);
    setze(KD::DeltaTvmProz, prozent(w[Z::DeltaTvm], r.REF_DELTA_TVM[n], 0));
    setze(KD::VmAnf, w[Z::VmAnf]);
    setze(KD::VmEnd, w[Z::VmEnd]);
    setze(KD::TvmAnf, w[Z::TvmAnf]);
    setze(KD::TvmEnd, w[Z::TvmEnd]);
    setze(KD::DeltaTvd, w[Z::DeltaTvd]);
    setze(KD::Tvd0, w[Z::Tvd0]);
    setze(KD::DeltaTvdProz, prozent(w[Z::DeltaTvd], r.REF_DELTA_TVD[n], 0));
    setze(KD::TvdAnf, w[Z::TvdAnf]);
    setze(KD::TvdEnd, w[Z::TvdEnd]);
    setze(KD::VdAnf, w[Z::VdAnf]);
    setze(KD::VdEnd, w[Z::VdEnd]);
    setze(KD::Ig, w[Z::Ig]);
    setze(KD::Vg, w[Z::Vg]);
    setze(KD::VfAnf, w[Z::VfAnf]);
    setze(KD::VfAnfProz, prozent(w[Z::VfAnf], r.REF_VF_ANFANG[n], 100));
    setze(KD::VfEnd, w[Z::VfEnd]);
    setze(KD::VfEndProz, prozent(w[Z::VfEnd], r.REF_VF_ENDE[n], 100));
    setze(KD::RthA, w[Z::RthA]);
    setze(KD::RthAProz, prozent(w[Z::RthA], r.REF_RTH_A[n], 0));
    setze(KD::RthB, w[Z::RthB]);
    setze(KD::RthBProz, prozent(w[Z::RthB], r.REF_RTH_B[n], 0));
    setze(KD::RthC, w[Z::RthC]);
    setze(KD::RthCProz, prozent(w[Z::RthC], r.REF_RTH_C[n], 0));
    setze(KD::RthD, w[Z::RthD]);
    setze(KD::RthDProz, prozent(w[Z::RthD], r.REF_RTH_D[n], 0));
    setze(KD::Vgeth, w[Z::Vgeth]);
    setze(KD::VgethProz, prozent(w[Z::Vgeth], r.REF_VGETH[n], 0));
    setze(KD::Pv, w[Z::Pv]);
    // No array holds a Pv percentage; the call only adopts REF_PV while it is unset. KD indices
    // without a setze keep the 0 of p's initialisation.
    prozent(w[Z::Pv], r.REF_PV[n], 0);
    setze(KD::Zyklus, w[Z::GeraeteWerte]);
    // At factor 1 the point goes into the device's block, which is written out when it reaches
    // StauPunkte points.
    if (m_f <= 1) {
        Stau &s = m_stau[size_t(nr)];
        s.p[size_t(s.n++)] = p;
        if (s.n == StauPunkte)
            stauSchreiben(nr);
        return true;
    }
    TKanaldaten &k = m_cd.Kanal[size_t(nr)];
    // When not new, the last point is overwritten with the group's updated means.
    if (neu)
        teilAnhaengen(k);
    for (int i = 0; i < KD::Anzahl; ++i)
        k.W[size_t(i)][k.Anzahl - 1] = p[size_t(i)];
    return true;
}

bool TChartVerdichter::strang(const TChartZeile &z, int s)
{
    double w[5] = { z.SUMMENSTROM, z.TEMP_STRANG, z.TEMP_VORLAUF, z.DURCHFLUSS_STRANG, double(z.ZYKLUSNR) };
    TStrangDaten &sd = m_cd.Strang[size_t(s)];
    // Every row of a populated string also feeds the cooling accumulator below, so cooling points
    // group rows across all strings.
    if (verdichten(m_strang[size_t(s)], m_f, w, 5)) {
        if (!anhaengen(SD::Anzahl))
            return false;
        teilAnhaengen(sd);
    }
    letzter(sd, SD::Zeit, z.ZEITPUNKT);
    letzter(sd, SD::Summenstrom, w[0]);
    letzter(sd, SD::TempRuecklauf, w[1]);
    letzter(sd, SD::TempVorlauf, w[2]);
    letzter(sd, SD::Durchfluss, w[3]);
    letzter(sd, SD::Zyklus, w[4]);

    double kw[2] = { z.TEMP_KUEHLWASSER, double(z.ZYKLUSNR) };
    TKuehlsysDaten &ks = m_cd.Kuehlsystem;
    if (verdichten(m_kuehl, m_f, kw, 2)) {
        if (!anhaengen(KS::Anzahl))
            return false;
        teilAnhaengen(ks);
    }
    letzter(ks, KS::Zeit, z.ZEITPUNKT);
    letzter(ks, KS::Temperatur, kw[0]);
    letzter(ks, KS::Zyklus, kw[1]);
    return true;
}

bool TChartVerdichter::zeileVerarbeiten(const TChartZeile &z)
{
    // Other events are skipped but count as processed, so callers still count the row.
    if (!ChartEreignis(z.EREIGNIS))
        return true;
    // Only regular cycles set the cycle range; error rows do not widen it.
    if (z.EREIGNIS == 4) {
        if (m_ersterZyklus) {
            m_cd.ErsterZyklus = m_cd.LetzterZyklus = z.ZYKLUSNR;
            m_ersterZyklus = false;
        } else {
            m_cd.ErsterZyklus = qMin(m_cd.ErsterZyklus, z.ZYKLUSNR);
            m_cd.LetzterZyklus = qMax(m_cd.LetzterZyklus, z.ZYKLUSNR);
        }
    }
    // Running out of memory is reported like an exhausted budget.
    try {
        bool ok = true;
        if (IstAktivesBauteil(z.BAUTEILNR))
            ok = kanal(z, z.BAUTEILNR);
        // A row from an inactive device still feeds its string and the cooling part.
        if (ok && z.STRANG >= 1 && z.STRANG <= MaxStraenge && BauteileImStrang(z.STRANG) > 0)
            ok = strang(z, z.STRANG);
        return ok;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void TChartVerdichter::abschliessen(int zeilen)
{
    try {
        alleStausSchreiben();
    } catch (const std::bad_alloc &) {
        // Half-written arrays would show wrong curves: nothing rather than that.
        ClearChartData(m_cd);
        m_stau.clear();
        zeilen = 0;
    }
    TChartDaten &cd = m_cd;
    const TVersuchskopfDaten &r = m_kopf;
    cd.AnzahlZyklen = zeilen;
    // Each limit line has two points with one Y value, drawn at the LimitX ends. With no regular
    // row those ends are 0 and 0.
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
    cd.LimitX = TChartValues { double(cd.ErsterZyklus), double(cd.LetzterZyklus) };
}

void TChartVerdichter::fortsetzen(int zeilen)
{
    try {
        alleStausSchreiben();
    } catch (const std::bad_alloc &) {
        ClearChartData(m_cd);
        m_stau.clear();
        // On failure the record stays empty and its counters are not advanced.
        return;
    }
    m_cd.AnzahlZyklen += zeilen;
    m_cd.LimitX = TChartValues { double(m_cd.ErsterZyklus), double(m_cd.LetzterZyklus) };
}

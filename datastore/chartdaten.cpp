#include "chartdaten.h"

#include <QDate>
#include <limits>
#include <new>

const char *const ChartGeraeteSpalten[TChartZeile::GeraeteWerte]
    = { "TEMP_MAX_A", "TEMP_MIN_A", "TEMP_MAX_B", "TEMP_MIN_B", "TEMP_MAX_C", "TEMP_MIN_C", "TEMP_MAX_D",
          "TEMP_MIN_D", "TEMP_MAX_KK", "TEMP_MIN_KK", "VF_ANFANG", "VF_ENDE", "VM_ANFANG", "VM_ENDE",
          "TVM_ANFANG", "TVM_ENDE", "DELTA_TVM", "TVM_0", "VD_ANFANG", "VD_ENDE", "TVD_ANFANG", "TVD_ENDE",
          "DELTA_TVD", "TVD_0", "IG", "VG", "PV", "RTH_A", "RTH_B", "RTH_C", "RTH_D", "VGETH" };

namespace {

const QDate NullDatum(1899, 12, 30);

template <int N> qint64 teilBytes(const TChartTeil<N> &t)
{
    qint64 b = 0;
    for (const TChartValues &v : t.W)
        b += qint64(v.size()) * qint64(sizeof(double));
    return b;
}

// Appends one element to every array of a part. The arrays grow by a quarter at a time instead of
// doubling, so that a long test does not hold twice the memory its points need.
template <int N> void teilAnhaengen(TChartTeil<N> &t)
{
    for (TChartValues &v : t.W) {
        if (v.size() == v.capacity())
            v.reserve(v.capacity() + qMax(1024, v.capacity() / 4));
        v.append(0.0);
    }
    ++t.Anzahl;
}

template <int N> void letzter(TChartTeil<N> &t, int i, double wert)
{
    t.W[size_t(i)][t.Anzahl - 1] = wert;
}

} // namespace

double DatumZahl(const QDateTime &t)
{
    if (!t.isValid())
        return 0;
    return double(NullDatum.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime DatumAusZahl(double tage)
{
    const qint64 ms = qint64(tage * 86400000.0 + (tage >= 0 ? 0.5 : -0.5));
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
    m_f = faktor > 1 ? faktor : 1;
    m_geraet.fill(Akku());
    m_strang.fill(Akku());
    m_kuehl = Akku();
    m_bytes = 0;
    m_ersterZyklus = true;
    ClearChartData(m_cd);
    reservieren();
}

void TChartVerdichter::reservieren()
{
    const int geraete = AktiveBauteile().size();
    if (m_erwartet <= 0 || geraete == 0)
        return;
    const qint64 zeilen = m_erwartet / m_f + 1;
    const qint64 jeGeraet = zeilen / geraete + 64;
    qint64 bytes = (jeGeraet * geraete * KD::Anzahl + (zeilen + 64) * (SD::Anzahl + KS::Anzahl))
        * qint64(sizeof(double));
    // An estimate that would not fit the budget is left to the growth step by step.
    if ((m_budget > 0 && bytes > m_budget) || jeGeraet > std::numeric_limits<int>::max() / 2)
        return;
    for (int nr : AktiveBauteile())
        for (TChartValues &v : m_cd.Kanal[size_t(nr)].W)
            v.reserve(int(jeGeraet));
    for (int s = 1; s <= MaxStraenge; ++s) {
        const int n = BauteileImStrang(s);
        if (n <= 0)
            continue;
        for (TChartValues &v : m_cd.Strang[size_t(s)].W)
            v.reserve(int(zeilen * n / geraete + 64));
    }
    for (TChartValues &v : m_cd.Kuehlsystem.W)
        v.reserve(int(zeilen + 64));
}

bool TChartVerdichter::anhaengen(int anzahlArrays)
{
    const qint64 mehr = qint64(anzahlArrays) * qint64(sizeof(double));
    if (m_budget > 0 && m_bytes + mehr > m_budget)
        return false;
    m_bytes += mehr;
    return true;
}

namespace {

// The compaction rule on one accumulator: werte (k values, the cycle number last) become the
// point's values. Returns whether a new point must be appended.
template <typename Akku> bool verdichten(Akku &a, int f, double *werte, int k)
{
    if (f <= 1)
        return true;
    if (a.n == 0 || a.n >= f) {
        a.n = 1;
        for (int i = 0; i < k; ++i)
            a.s[size_t(i)] = werte[i];
        return true;
    }
    ++a.n;
    for (int i = 0; i < k; ++i) {
        a.s[size_t(i)] += werte[i];
        werte[i] = double(a.s[size_t(i)] / a.n);
    }
    werte[k - 1] = RundenHalbGerade(double(a.s[size_t(k - 1)] / a.n));
    return false;
}

} // namespace

bool TChartVerdichter::kanal(const TChartZeile &z, int nr)
{
    using Z = TChartZeile;
    double w[Z::GeraeteWerte + 1];
    for (int i = 0; i < Z::GeraeteWerte; ++i)
        w[i] = z.Geraet[size_t(i)];
    w[Z::GeraeteWerte] = z.ZYKLUSNR;
    TKanaldaten &k = m_cd.Kanal[size_t(nr)];
    if (verdichten(m_geraet[size_t(nr)], m_f, w, Z::GeraeteWerte + 1)) {
        if (!anhaengen(KD::Anzahl))
            return false;
        teilAnhaengen(k);
    }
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
    letzter(k, KD::Zeit, z.ZEITPUNKT);
    for (int i = 0; i < 10; ++i)
        letzter(k, KD::TempMaxA + i, w[Z::TempMaxA + i]);
    letzter(k, KD::DeltaTvm, w[Z::DeltaTvm]);
    letzter(k, KD::Tvm0, w[Z::Tvm0]);
    letzter(k, KD::DeltaTvmProz, prozent(w[Z::DeltaTvm], r.REF_DELTA_TVM[n], 0));
    letzter(k, KD::VmAnf, w[Z::VmAnf]);
    letzter(k, KD::VmEnd, w[Z::VmEnd]);
    letzter(k, KD::TvmAnf, w[Z::TvmAnf]);
    letzter(k, KD::TvmEnd, w[Z::TvmEnd]);
    letzter(k, KD::DeltaTvd, w[Z::DeltaTvd]);
    letzter(k, KD::Tvd0, w[Z::Tvd0]);
    letzter(k, KD::DeltaTvdProz, prozent(w[Z::DeltaTvd], r.REF_DELTA_TVD[n], 0));
    letzter(k, KD::TvdAnf, w[Z::TvdAnf]);
    letzter(k, KD::TvdEnd, w[Z::TvdEnd]);
    letzter(k, KD::VdAnf, w[Z::VdAnf]);
    letzter(k, KD::VdEnd, w[Z::VdEnd]);
    letzter(k, KD::Ig, w[Z::Ig]);
    letzter(k, KD::Vg, w[Z::Vg]);
    letzter(k, KD::VfAnf, w[Z::VfAnf]);
    letzter(k, KD::VfAnfProz, prozent(w[Z::VfAnf], r.REF_VF_ANFANG[n], 100));
    letzter(k, KD::VfEnd, w[Z::VfEnd]);
    letzter(k, KD::VfEndProz, prozent(w[Z::VfEnd], r.REF_VF_ENDE[n], 100));
    letzter(k, KD::RthA, w[Z::RthA]);
    letzter(k, KD::RthAProz, prozent(w[Z::RthA], r.REF_RTH_A[n], 0));
    letzter(k, KD::RthB, w[Z::RthB]);
    letzter(k, KD::RthBProz, prozent(w[Z::RthB], r.REF_RTH_B[n], 0));
    letzter(k, KD::RthC, w[Z::RthC]);
    letzter(k, KD::RthCProz, prozent(w[Z::RthC], r.REF_RTH_C[n], 0));
    letzter(k, KD::RthD, w[Z::RthD]);
    letzter(k, KD::RthDProz, prozent(w[Z::RthD], r.REF_RTH_D[n], 0));
    letzter(k, KD::Vgeth, w[Z::Vgeth]);
    letzter(k, KD::VgethProz, prozent(w[Z::Vgeth], r.REF_VGETH[n], 0));
    letzter(k, KD::Pv, w[Z::Pv]);
    prozent(w[Z::Pv], r.REF_PV[n], 0);
    letzter(k, KD::Zyklus, w[Z::GeraeteWerte]);
    return true;
}

bool TChartVerdichter::strang(const TChartZeile &z, int s)
{
    double w[5] = { z.SUMMENSTROM, z.TEMP_STRANG, z.TEMP_VORLAUF, z.DURCHFLUSS_STRANG, double(z.ZYKLUSNR) };
    TStrangDaten &sd = m_cd.Strang[size_t(s)];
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
    if (!ChartEreignis(z.EREIGNIS))
        return true;
    if (z.EREIGNIS == 4) {
        if (m_ersterZyklus) {
            m_cd.ErsterZyklus = m_cd.LetzterZyklus = z.ZYKLUSNR;
            m_ersterZyklus = false;
        } else {
            m_cd.ErsterZyklus = qMin(m_cd.ErsterZyklus, z.ZYKLUSNR);
            m_cd.LetzterZyklus = qMax(m_cd.LetzterZyklus, z.ZYKLUSNR);
        }
    }
    try {
        bool ok = true;
        if (IstAktivesBauteil(z.BAUTEILNR))
            ok = kanal(z, z.BAUTEILNR);
        if (ok && z.STRANG >= 1 && z.STRANG <= MaxStraenge && BauteileImStrang(z.STRANG) > 0)
            ok = strang(z, z.STRANG);
        return ok;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void TChartVerdichter::abschliessen(int zeilen)
{
    TChartDaten &cd = m_cd;
    const TVersuchskopfDaten &r = m_kopf;
    cd.AnzahlZyklen = zeilen;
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

#pragma once
// The value history of a test as the charts draw it: per device, per string and for the cooling
// system one set of growable value arrays that grow together (their length is the part's Anzahl),
// and the running-mean compaction that turns MESSDATEN rows into points. The arrays are
// implicitly shared, so a copy handed to the charts costs nothing and stays valid while the loader
// rebuilds its own record.
#include "messdaten.h"
#include "versuchskopf.h"

#include <array>
#include <vector>

// Array indices of TKanaldaten (index 44 holds the X values, the cycle numbers).
namespace KD {
enum : int {
    Zeit = 0, // ZEITPUNKT as a day count with the time of day as fraction
    TempMaxA = 1,
    TempMinA,
    TempMaxB,
    TempMinB,
    TempMaxC,
    TempMinC,
    TempMaxD,
    TempMinD,
    TempMaxKK,
    TempMinKK,
    DeltaTvm = 11,
    Tvm0 = 12,
    DeltaTvmProz = 13,
    VmAnf = 14,
    VmEnd = 15,
    TvmAnf = 16,
    TvmEnd = 17,
    DeltaTvd = 18,
    Tvd0 = 19,
    DeltaTvdProz = 20,
    TvdAnf = 21,
    TvdEnd = 22,
    VdAnf = 23,
    VdEnd = 24,
    Ig = 26,
    Vg = 27,
    VfAnf = 28,
    VfAnfProz = 29,
    VfEnd = 30,
    VfEndProz = 31,
    RthA = 32,
    RthAProz = 33,
    RthB = 34,
    RthBProz = 35,
    RthC = 36,
    RthCProz = 37,
    RthD = 38,
    RthDProz = 39,
    Vgeth = 40,
    VgethProz = 41,
    Pv = 42,
    Zyklus = 44,
    Anzahl = 45
};
}
// Array indices of TStrangDaten.
namespace SD {
enum : int {
    Zeit = 0,
    Durchfluss = 1,
    Summenstrom = 3,
    TempRuecklauf = 4,
    TempVorlauf = 5,
    Zyklus = 6,
    Anzahl = 7
};
}
// Array indices of TKuehlsysDaten.
namespace KS {
enum : int { Zeit = 0, Temperatur = 1, Zyklus = 2, Anzahl = 3 };
}

template <int N> struct TChartTeil {
    int Anzahl = 0; // points; every array has this length
    std::array<TChartValues, N> W;
    TChartValues &operator[](int i) { return W[size_t(i)]; }
    const TChartValues &operator[](int i) const { return W[size_t(i)]; }
    void leeren()
    {
        Anzahl = 0;
        for (TChartValues &v : W)
            v.resize(0);
    }
};
using TKanaldaten = TChartTeil<KD::Anzahl>;
using TStrangDaten = TChartTeil<SD::Anzahl>;
using TKuehlsysDaten = TChartTeil<KS::Anzahl>;

struct TChartDaten {
    TBauteilArray<TKanaldaten> Kanal; // by device number 1..29
    std::array<TStrangDaten, MaxStraenge + 1> Strang; // by string 1..3
    TKuehlsysDaten Kuehlsystem;
    // Y values of the limit lines (two points each) and their shared X values.
    TChartValues VFAnfUTProz, VFAnfOTProz, VFAnfOT, VFAnfUT, VFEndeUTProz, VFEndeOTProz, VFEndeOT, VFEndeUT,
        RthOT;
    TChartValues LimitX;
    int LetzterZyklus = 0;
    int ErsterZyklus = 0;
    int AnzahlZyklen = 0; // rows read in the last pass, skipped ones included
    bool Geladen = false;
};

// Empties the record: counters 0, not loaded, every array of the configured devices, existing
// strings, the cooling system and the limit lines of length 0.
void ClearChartData(TChartDaten &cd);
// Bytes held by the value arrays (their lengths, not their capacities).
qint64 ChartDatenBytes(const TChartDaten &cd);

// Day count of a date-time as the charts use it (days since 30.12.1899, time of day as fraction).
double DatumZahl(const QDateTime &t);
QDateTime DatumAusZahl(double tage);

// One MESSDATEN row with the columns the charts use. Values of NULL columns are 0.
struct TChartZeile {
    double ZEITPUNKT = 0; // day count
    qint32 ZYKLUSNR = 0;
    qint32 STRANG = 0;
    qint32 BAUTEILNR = 0;
    qint32 EREIGNIS = 0;
    // Device quantities in the order of the device sums (ZYKLUSNR last, added by the compaction).
    enum : int {
        TempMaxA,
        TempMinA,
        TempMaxB,
        TempMinB,
        TempMaxC,
        TempMinC,
        TempMaxD,
        TempMinD,
        TempMaxKK,
        TempMinKK,
        VfAnf,
        VfEnd,
        VmAnf,
        VmEnd,
        TvmAnf,
        TvmEnd,
        DeltaTvm,
        Tvm0,
        VdAnf,
        VdEnd,
        TvdAnf,
        TvdEnd,
        DeltaTvd,
        Tvd0,
        Ig,
        Vg,
        Pv,
        RthA,
        RthB,
        RthC,
        RthD,
        Vgeth,
        GeraeteWerte // 32 (+ ZYKLUSNR = 33 sums)
    };
    std::array<double, GeraeteWerte> Geraet {};
    double SUMMENSTROM = 0, TEMP_STRANG = 0, TEMP_VORLAUF = 0, DURCHFLUSS_STRANG = 0;
    double TEMP_KUEHLWASSER = 0;
};

// MESSDATEN column names in the order of TChartZeile::Geraet.
extern const char *const ChartGeraeteSpalten[TChartZeile::GeraeteWerte];

// True for the rows the value history shows: regular cycles (4) and the errors 110..119.
inline bool ChartEreignis(int e)
{
    return e == 4 || (e >= 110 && e <= 119);
}

// The compaction pass over the rows of one test, fed row by row in query order. Sums are kept in
// extended precision. Points are appended while the arrays stay within the memory budget
// (bytes; 0 = no limit); an append beyond it makes zeileVerarbeiten return false, and the caller
// restarts with a ten times larger factor.
class TChartVerdichter
{
public:
    TChartVerdichter(TVersuchskopfDaten &kopf, TChartDaten &daten)
        : m_kopf(kopf)
        , m_cd(daten)
    { }
    // Resets the accumulators and empties the record; factor below 2 counts as 1.
    void starten(int faktor);
    int faktor() const { return m_f; }
    void setSpeicherBudget(qint64 bytes) { m_budget = bytes; }
    // Rows the test is expected to hold (its stored-record counter): the arrays are sized for them
    // at the start instead of growing step by step. 0: no estimate.
    void setErwarteteZeilen(qint64 zeilen) { m_erwartet = zeilen; }
    // false: the memory budget is exhausted (nothing of this row was appended beyond it).
    bool zeileVerarbeiten(const TChartZeile &z);
    // Limit lines and counters after the pass; rows = rows read including skipped ones.
    void abschliessen(int zeilen);
    // After further rows of a running test were fed on top of a finished pass: their points are
    // written out, the counters and the limit lines' cycle range follow (zeilen: rows fed).
    void fortsetzen(int zeilen);

private:
    // Rows in the open group (n), and per quantity the sum and the number of measured values (a
    // stored 0 is a missing measurement and takes no part in the mean).
    struct Akku {
        int n = 0;
        std::array<long double, TChartZeile::GeraeteWerte + 1> s {};
        std::array<int, TChartZeile::GeraeteWerte + 1> c {};
    };
    // Factor 1 gives one point per row: the points of each device are gathered in small blocks
    // and written array by array, so that filling a long test's arrays touches a few places at a
    // time instead of all of them with every row.
    static constexpr int StauPunkte = 64;
    struct Stau {
        int n = 0;
        std::array<std::array<double, KD::Anzahl>, StauPunkte> p;
    };
    bool anhaengen(int anzahlArrays);
    void reservieren();
    bool kanal(const TChartZeile &z, int nr);
    bool strang(const TChartZeile &z, int s);
    void stauSchreiben(int nr);
    void alleStausSchreiben();

    TVersuchskopfDaten &m_kopf;
    TChartDaten &m_cd;
    int m_f = 1;
    qint64 m_budget = 0;
    qint64 m_bytes = 0;
    qint64 m_erwartet = 0;
    bool m_ersterZyklus = true;
    TBauteilArray<Akku> m_geraet;
    std::vector<Stau> m_stau; // by device number; factor 1 only
    std::array<Akku, MaxStraenge + 1> m_strang;
    Akku m_kuehl;
};

#pragma once
// Records of the measurement stream as the client stores them: one MESSDATEN row (measurement or
// event), one cooling curve (AKKURVEN row), the set of curves by device number, and the text form
// of curve values in the database.
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>

// Growable array of chart values.
using TChartValues = QVector<double>;

// One measurement or event record; names follow the MESSDATEN columns. Temperatures in °C.
struct TMessdatensatz {
    qint32 AUFTRAGKEY = 0; // 0 = no test: nothing is stored
    QDateTime ZEITPUNKT;
    qint32 ZYKLUSNR = 0;
    qint32 BAUTEILNR = 0; // device number, 0 for records of no device
    qint32 STRANG = 0; // 1..3
    qint32 EREIGNIS = 0; // event number reported by the bench
    QString EREIGNISTEXT; // at most 80 characters
    double TEMP_MAX_A = 0, TEMP_MIN_A = 0, TEMP_MAX_B = 0, TEMP_MIN_B = 0, TEMP_MAX_C = 0, TEMP_MIN_C = 0,
           TEMP_MAX_D = 0, TEMP_MIN_D = 0, TEMP_MAX_KK = 0, TEMP_MIN_KK = 0;
    double VF_ANFANG = 0, VF_ENDE = 0; // forward voltage at start/end of the load phase
    double VM_ANFANG = 0, VM_ENDE = 0, VM_0 = 0; // measuring voltage; _0 at the switch-off instant
    double TVM_ANFANG = 0, TVM_ENDE = 0, TVM_0 = 0, DELTA_TVM = 0; // junction temperature from Vm
    double VD_ANFANG = 0, VD_ENDE = 0, VD_0 = 0; // diode voltage
    double TVD_ANFANG = 0, TVD_ENDE = 0, TVD_0 = 0, DELTA_TVD = 0; // temperature from the diode
    double EXPOL_STEIGUNG = 0; // slope of the extrapolation
    double PV = 0; // power loss
    bool WT = false; // values extrapolated by the square-root-of-time method
    qint16 FUNKTION = 0; // function code of the bench
    double IG = 0, VG = 0, VGETH = 0; // gate current, gate voltage, gate threshold voltage
    double SUMMENSTROM = 0, SPANNUNG = 0; // total current and voltage of the string
    double TEMP_KUEHLWASSER = 0, TEMP_VORLAUF = 0, TEMP_STRANG = 0; // cooling water, supply, return
    bool KLIMA_AKTIV = false;
    double KLIMA_TEMPERATUR = 0, KLIMA_FEUCHTE = 0;
    double RTH_A = 0, RTH_B = 0, RTH_C = 0, RTH_D = 0;
    double DURCHFLUSS_BAUTEIL = 0, DURCHFLUSS_STRANG = 0;
    double DRUCK_STRANG = 0;
};

// One cooling curve (AKKURVEN row).
struct TAbkuehlkurve {
    qint32 AUFTRAGKEY = 0; // 0 = nothing is stored
    QDateTime ZEITPUNKT;
    qint32 ZYKLUSNR = 0;
    qint32 BAUTEILNR = 0;
    double PV = 0; // W
    double STROM = 0; // A
    qint32 ANZAHLWERTE = 0; // points in WERTE_MV and WERTE_TEMP
    bool ZTH = false; // recorded in the Zth measuring mode
    bool WURZEL_T = false; // extrapolated by the square-root-of-time method
    bool TD = false; // temperatures from the diode (tD)
    double DIFF_TJ = 0;
    double MAX_FEHLER = 0; // mV
    double MAX_FEHLER_TEMP = 0; // °C
    TChartValues WERTE_MV; // mV
    TChartValues WERTE_TEMP; // °C
    double P1_MUES = 0, P2_MUES = 0; // fit window of the extrapolation, µs
};

// Cooling curves by device number 1..29 (slot 0 unused).
struct TAKKurven {
    std::array<TAbkuehlkurve, 30> kurve;
    TAbkuehlkurve &operator[](int bauteilNr) { return kurve[size_t(bauteilNr)]; }
    const TAbkuehlkurve &operator[](int bauteilNr) const { return kurve[size_t(bauteilNr)]; }
    static constexpr int Erstes = 1;
    static constexpr int Letztes = 29;
};

// Value-list text of a curve: the first `anzahl` values, each with exactly one decimal place
// (decimal separator `dezimal`), each followed by `trenner`. 1.2 and 30 with "," and ";" give
// "1,2;30,0;". Values beyond the array count as 0.
QString WerteListeText(const TChartValues &werte, int anzahl, QChar dezimal, QChar trenner);
// Reads such a text back (fields that are not numbers give 0).
TChartValues WerteListeLesen(const QString &text, QChar dezimal, QChar trenner);

#pragma once
// The test header record: every parameter of a test as stored in one AUFTRAEGE row, plus the
// per-device values that live only in memory (reference values, calibration curves, the
// temperature/current profile). Also the device numbering, the encodings of the list columns and
// the feature options of section "Programm.Optionen".
//
// Per-device arrays are indexed by device number 1..29 (index 0, 10 and 20 are never used);
// string s holds the numbers 10*(s-1)+1 .. 10*(s-1)+n_s. Profile arrays are indexed 1..250,
// curve arrays 1..50.
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Sizes and markers

constexpr int MaxBauteilNr = 29; // highest index of a per-device array
constexpr int MaxStraenge = 3;
constexpr int MaxBauteileJeStrang = 8;
constexpr int MaxKaliPunkte = 50; // points of one calibration curve
constexpr int MaxProfilPunkte = 250; // points of the temperature/current profile

// +infinity: reference value not known yet
constexpr double RefNichtGesetzt = std::numeric_limits<double>::infinity();
inline bool RefGesetzt(double v)
{
    return v != RefNichtGesetzt;
}

// Array indexed by device number 1..29 (slot 0 unused).
template <typename T> using TBauteilArray = std::array<T, MaxBauteilNr + 1>;

// ---------------------------------------------------------------------------------------------
// Records

// One calibration curve of one device: points 1..Anzahl in ascending order of Spannung.
struct TKalibrierkurve {
    int Anzahl = 0;
    std::array<double, MaxKaliPunkte + 1> Temperatur {}; // °C, index 1..50
    std::array<double, MaxKaliPunkte + 1> Spannung {}; // mV, index 1..50
};

// One entry of the test list.
struct TAuftragsKeyID {
    qint32 AUFTRAGKEY = 0;
    QString VERSUCHSNR;
};

// Fields in the order of the test header; names are the AUFTRAEGE column names.
struct TVersuchskopfDaten {
    qint32 AUFTRAGKEY = 0; // 0 = no test loaded
    QString VERSUCHSNR;
    QString BAUTEILTYP;
    QString BEDIENER;
    QDateTime AENDERUNGSSTAND; // set to the current time by every save
    bool VERSUCHSSTATUS = false; // test ended
    QString KOMMENTAR;
    qint32 GESAMTZYKLUSANZAHL = 0;
    QDateTime VERSUCHSSTART;
    qint32 ANZAHLZYKLENBISHER = 0;
    qint32 ANZAHLDATENSAETZE = 0;
    qint32 BAUTEILART = 0; // 1 diode, 2 thyristor, 3 IGBT, 4 MOSFET, 5 GaN
    TBauteilArray<bool> BELEGUNG {}; // occupied when the test was created
    TBauteilArray<bool> BELEGUNG_AKTUELL {}; // occupied now
    TBauteilArray<qint32> TEMPZUORDNUNG {}; // temperature sensor of the device
    qint32 CHIP_TEMP = 0; // 0 tVm, 1 tDiode, 2 tVm/Diode
    qint32 KUEHLSYSTEM = 0;
    qint32 KUEHLUNG = 0; // 0 aus, 1 immer, 2 antizyklisch
    qint32 KUEHLTEMPERATUR_STRANG1 = 0, KUEHLTEMPERATUR_STRANG2 = 0, KUEHLTEMPERATUR_STRANG3 = 0; // °C
    double DRUCK_STRANG1 = 0, DRUCK_STRANG2 = 0, DRUCK_STRANG3 = 0; // bar
    double DRUCKHAUPTKREIS = 0; // bar
    double DURCHFLUSS_STRANG1 = 0, DURCHFLUSS_STRANG2 = 0, DURCHFLUSS_STRANG3 = 0; // l/min
    bool ZUHEIZEN = false;
    qint32 ZUHEIZEN_STRANG1 = 0, ZUHEIZEN_STRANG2 = 0, ZUHEIZEN_STRANG3 = 0; // % (0..100)
    qint32 MESSMODUS = 0; // 0 cyclic, 1 permanent
    double LASTSTROM = 0; // A
    double MESSSTROM = 0; // mA
    double DIODENMESSSTROM = 0; // µA
    qint32 MESSPUNKT_MANFANG = 0; // µs
    qint32 MESSPUNKT_LANFANG = 0; // ms
    double VCE_ARBEITSPUNKT = 0; // mV
    double LASTDAUER_STRANG1 = 0, LASTDAUER_STRANG2 = 0, LASTDAUER_STRANG3 = 0; // s
    QChar REGELUNG = QLatin1Char('A'); // control mode "A".."H"
    double DELTA_TVM_EPSILON = 0; // °C
    double PV_EPSILON = 0; // W
    double DELTA_TVM_SOLL = 0; // °C
    bool USE_WURZELT = false;
    double WURZELT_P1 = 0, WURZELT_P2 = 0; // µs
    qint32 GATESPANNUNG = 0; // mV
    qint32 GATESPANNUNG_MAX = 0; // mV
    qint32 GATESPANNUNG_MIN = 0; // mV
    qint32 GATESPANNUNGREGELGROESSE = 0; // mV
    TBauteilArray<qint32> GATESPANNUNGEN_BT {}; // mV
    qint32 GATESPANNUNG_OFF = 0; // mV
    qint32 MASTER_BT = 0; // device number of the master device
    qint32 VCE_SOLL = 0; // mV
    qint32 VCE_MAX = 0; // mV
    qint32 VCE_MIN = 0; // mV
    TBauteilArray<qint32> VCE_SOLL_BT {}; // mV
    qint32 P_VCE_KORR = 0; // mW
    bool AUTO_START = false;
    bool WARTEN_TEMP = false;

    // Reference values per device (memory only); RefNichtGesetzt = not known yet.
    TBauteilArray<double> REF_VF_ANFANG {}, REF_VF_ENDE {}, REF_RTH_A {}, REF_RTH_B {}, REF_RTH_C {},
        REF_RTH_D {}, REF_VGETH {}, REF_DELTA_TVM {}, REF_DELTA_TVD {}, REF_PV {};

    // Calibration curves per device (memory only).
    TBauteilArray<TKalibrierkurve> KALI_TVM {};
    TBauteilArray<TKalibrierkurve> KALI_TD {};

    // Temperature/current profile (memory only), points 1..PROFIL_ANZAHL.
    bool PROFIL_VORHANDEN = false;
    qint32 PROFIL_ANZAHL = 0;
    std::array<qint32, MaxProfilPunkte + 1> PROFIL_ZEIT {}; // min
    std::array<double, MaxProfilPunkte + 1> PROFIL_T {}; // °C
    std::array<double, MaxProfilPunkte + 1> PROFIL_I {}; // A

    bool T_PROFIL_AKTIV = false;
    bool I_PROFIL_AKTIV = false;
    qint32 DATENAUFZEICHNUNG = 0; // cooling curve every n-th cycle; 0 = none
    double ZTH_LASTSTROM = 0; // A
    double ZTH_LASTDAUER_STRANG1 = 0, ZTH_LASTDAUER_STRANG2 = 0, ZTH_LASTDAUER_STRANG3 = 0; // s
    double ZTH_KUEHLTEMP_STRANG1 = 0, ZTH_KUEHLTEMP_STRANG2 = 0, ZTH_KUEHLTEMP_STRANG3 = 0; // °C
    double ZTH_EINSCHWINGDAUER = 0; // min
    qint32 ZTH_MESSFREQ = 0; // every n cycles
    double NTC_TN = 0; // °C
    double NTC_B = 0; // K
    double NTC_RN = 0; // Ohm
    // Limit form: 0 absolute, 1 percentage of the reference value
    qint32 VF_ENDE_ABS_PROZ = 0, VF_ANF_ABS_PROZ = 0, RTH_ABS_PROZ = 0, DELTA_TVM_ABS_PROZ = 0,
           DELTA_TD_ABSPROZ = 0, VGETH_ABS_PROZ = 0;
    double KLIMA_TEMPERATUR = 0; // °C
    double KLIMA_FEUCHTE = 0; // %
    double KLIMA_RAMPE = 0; // °C/h
    bool KLIMASTEUERUNG_AKTIV = false;

    // Test interruption limits ("Versuchsunterbrechung bei")
    bool LIMITS_AKTIV = false, UEBERWACHUNG_GATETEST_AKTIV = false, LIMIT_VF_ENDE_AKTIV = false,
         LIMIT_VF_ANF_AKTIV = false, LIMIT_RTH_AKTIV = false, LIMIT_VGATE_AKTIV = false,
         LIMIT_IGATE_AKTIV = false, LIMIT_DELTA_TVM_AKTIV = false, LIMIT_DELTA_I_AKTIV = false,
         LIMIT_DURCHFLUSS_AKTIV = false, LIMIT_TC_AKTIV = false, LIMIT_VGETH_AKTIV = false,
         LIMIT_DELTA_TD_AKTIV = false;
    double DELTA_I_OT = 0; // %
    double TC_OT = 0; // °C
    double VGATE_OT = 0, VGATE_UT = 0; // mV
    double IGATE_OT = 0; // µA
    double VF_ENDE_OT = 0, VF_ENDE_UT = 0, VF_ANF_OT = 0, VF_ANF_UT = 0; // mV or %
    double RTH_ANSTIEG_OT = 0; // %
    double DELTA_TVM_UT = 0, DELTA_TVM_OT = 0, DELTA_TD_UT = 0, DELTA_TD_OT = 0; // °C or %
    double DURCHFLUSS_OT_STRANG = 0, DURCHFLUSS_UT_STRANG = 0, DURCHFLUSS_OT_BAUTEIL = 0,
           DURCHFLUSS_UT_BAUTEIL = 0; // l/min
    double VGETH_OT = 0, VGETH_UT = 0; // mV or %

    // Warning limits ("Warnung bei"), same shape
    bool WARN_AKTIV = false, WARN_GATETEST_AKTIV = false, WARN_VF_ENDE_AKTIV = false,
         WARN_VF_ANF_AKTIV = false, WARN_RTH_AKTIV = false, WARN_VGATE_AKTIV = false,
         WARN_IGATE_AKTIV = false, WARN_DELTA_TVM_AKTIV = false, WARN_DELTA_I_AKTIV = false,
         WARN_DURCHFLUSS_AKTIV = false, WARN_TC_AKTIV = false, WARN_VGETH_AKTIV = false,
         WARN_DELTA_TD_AKTIV = false;
    double WARN_DELTA_I_OT = 0;
    double WARN_TC_OT = 0;
    double WARN_VGATE_OT = 0, WARN_VGATE_UT = 0;
    double WARN_IGATE_OT = 0;
    double WARN_VF_ENDE_OT = 0, WARN_VF_ENDE_UT = 0, WARN_VF_ANF_OT = 0, WARN_VF_ANF_UT = 0;
    double WARN_RTH_ANSTIEG_OT = 0;
    double WARN_DELTA_TVM_UT = 0, WARN_DELTA_TVM_OT = 0, WARN_DELTA_TD_UT = 0, WARN_DELTA_TD_OT = 0;
    double WARN_DURCHFLUSS_OT_STRANG = 0, WARN_DURCHFLUSS_UT_STRANG = 0, WARN_DURCHFLUSS_OT_BAUTEIL = 0,
           WARN_DURCHFLUSS_UT_BAUTEIL = 0;
    double WARN_VGETH_OT = 0, WARN_VGETH_UT = 0;
};

// Resets a record before a load or when a window starts: key 0, no profile, test not ended,
// counters 0, both dates the program start date (midnight), comment and test number empty; for
// every active device: reference values +infinity, both curves empty, gate voltage 0, not occupied,
// own temperature sensor. Every other field keeps its value.
void VersuchskopfLeeren(TVersuchskopfDaten &rec);

// ---------------------------------------------------------------------------------------------
// Device numbering (process-wide, set once at start-up from section "Programm")

// Active device numbers in ascending order; before the settings are applied {1..8, 11..18, 21..28}.
const QVector<int> &AktiveBauteile();
bool IstAktivesBauteil(int nr);
// Devices per string (0..8), s = 1..3.
int BauteileImStrang(int s);
// "Anzahl_straenge" as read (default 3); the strings in use follow from the device counts.
int AnzahlStraenge();
// Reads "Anzahl_straenge" and "Anzahl_DUT_Strang1".."3" (section "Programm", default 3 / 8, capped at 8).
void BauteileAusEinstellungenLesen();
// Sets the device counts directly (counts outside 0..8 are limited).
void BauteileSetzen(int n1, int n2, int n3);
// Device position table: position 1..count -> device number, and back (0 when not active / out of range).
int BauteilNrAusPosition(int pos);
int PositionAusBauteilNr(int nr);
int AnzahlBauteilPositionen();
// String of a device number (1..3), 0 for numbers outside 1..29.
int StrangVonBauteil(int nr);
// Two-digit device text with leading zero ("03", "11").
QString BauteilText(int nr);

// ---------------------------------------------------------------------------------------------
// Encodings of the list columns (pure; "aktive" is the ascending list of active device numbers)

// BELEGUNG / BELEGUNG_AKTUELL: one "1"/"0" per active device.
QString BelegungKodieren(const TBauteilArray<bool> &belegung, const QVector<int> &aktive);
// The k-th character belongs to the k-th active device; 1 J T Y j t y = occupied.
void BelegungDekodieren(const QString &text, TBauteilArray<bool> &belegung, const QVector<int> &aktive);

// GATESPANNUNGEN_BT / VCE_SOLL_BT / TEMPZUORDNUNG: one integer per active device, each followed by ";".
QString ListeKodieren(const TBauteilArray<qint32> &werte, const QVector<int> &aktive);
// The k-th ";" field belongs to the k-th active device; unreadable or missing fields give 0.
void ListeDekodieren(const QString &text, TBauteilArray<qint32> &werte, const QVector<int> &aktive);
// A list that is empty after trimming gives every active device the default; otherwise ListeDekodieren.
void ListeMitVorgabeDekodieren(
    const QString &text, qint32 vorgabe, TBauteilArray<qint32> &werte, const QVector<int> &aktive);
// TEMPZUORDNUNG: always parsed; 0 entries become the device's own number.
void TempzuordnungDekodieren(const QString &text, TBauteilArray<qint32> &werte, const QVector<int> &aktive);

// REGELUNG: any character below "A" (also none) becomes "A".
QChar RegelungNormalisieren(QChar c);
QChar RegelungAusText(const QString &spalte);

// Integer from a real column: nearest integer, halves to even; limited to the 32-bit range.
qint32 RundenHalbGerade(double v);

// ---------------------------------------------------------------------------------------------
// Feature options, section "Programm.Optionen"; read once at program start.

struct TProgrammOptionen {
    bool Use_VGOff = false;
    bool Use_ZTH = false;
    bool Use_Temp_CD = false;
    bool Use_zuheizen = false;
    bool Use_Gemeinsames_Kuehlsystem = true;
    bool Use_KuehlsystemAuswahl = false;
    bool Use_NTC_Messung = false;
    bool Use_Messmodus = false;
    bool Use_Klima = false;
    bool Use_Vgeth = false;
    bool Use_Durchfluss_BT = false;
    bool Use_ZF_Tempgeraet = false;
    int Nur_1Temp_fuer_Kuehlsystemindex = -1; // -1 = none
    bool Use_ChiptempAuswahl = false;
    bool Use_TempVmandDiode = false;
    bool Use_TempDiodenStromvorgabe = false;
    bool Use_Tempsens_Zuordnung = false;
    bool Use_Vce = false;
    // Device kinds offered, index 1..5 (0 unused): DIOD on, THY off, IGBT on, MOSFET on, GaN off.
    std::array<bool, 6> BT_Angeboten { { false, true, false, true, true, false } };
};

// Short name of device kind 0..5: "", "DIOD", "THY", "IGBT", "MOSFET", "GaN" (other kinds: "").
QString BauteilartKurzname(int art);
// The options as read at start (defaults until ProgrammOptionenLesen ran).
const TProgrammOptionen &ProgrammOptionen();
// Reads section "Programm.Optionen" (missing keys are written back with their defaults).
void ProgrammOptionenLesen();
// Replaces the options (start-up code and tests).
void ProgrammOptionenSetzen(const TProgrammOptionen &o);

// ---------------------------------------------------------------------------------------------
// Control modes and device types

// Mode letter "A".."H" <-> item index 0..7. Letters outside the range give index 0.
int ModusIndex(QChar modus);
QChar ModusBuchstabe(int index);
// Default names of the modes A..H (the name of H contains double quotes).
QString ModusStandardname(QChar modus);
// Default caption of a device type 1..5 ("Diode" .. "GaN HEMT"); empty for any other number.
QString BauteilartStandardcaption(int art);
// A diode when the value text is not greater than "1" in string comparison ("1" or empty).
bool IstDiode(const QString &bauteilartWert);

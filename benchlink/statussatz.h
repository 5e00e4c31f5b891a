#pragma once
// The status record "Z": plant status, request flags, the live values of one device and of the
// plant and its three strings. Parsing is pure; the bench link applies the result in order.
#include "benchfields.h"

#include <QDateTime>
#include <QString>
#include <array>

// Live values of one device, kept per device number 1..29.
struct TLivewerte {
    int BAUTEILNR = 0;
    double TEMP_MAX_A = 0, TEMP_MIN_A = 0, TEMP_MAX_B = 0, TEMP_MIN_B = 0, TEMP_MAX_C = 0, TEMP_MIN_C = 0,
           TEMP_MAX_D = 0, TEMP_MIN_D = 0, TEMP_MAX_KK = 0, TEMP_MIN_KK = 0;
    double VF_ANFANG = 0, VF_ENDE = 0, VM_ANFANG = 0, VM_ENDE = 0;
    double TVM_ANFANG = 0, TVM_ENDE = 0, TVM_0 = 0, DELTA_TVM = 0; // TVM_0 is never filled
    double VD_ANFANG = 0, VD_ENDE = 0;
    double TVD_ANFANG = 0, TVD_ENDE = 0, TVD_0 = 0, DELTA_TVD = 0; // TVD_0 is never filled
    bool WT = false;
    qint16 FUNKTION = 0;
    double IG = 0, VG = 0, VGETH = 0, DURCHFLUSS = 0;
    double RTH_A = 0, RTH_B = 0, RTH_C = 0, RTH_D = 0, PV = 0;
};

// Live values of one string.
struct TStrangwerte {
    double Ruecklauf = 0; // °C, return temperature
    double Vorlauf = 0; // °C, flow temperature
    double LWS = 0; // °C
    double Durchfluss = 0; // l/min
    double Druck = 0; // bar
};

// Colour of the CAN status line.
enum class TCanFarbe { Weiss, Gelb, Rot };

// Live values of the plant.
struct TAnlagenwerte {
    QDateTime Uhrzeit; // bench clock
    QString UhrzeitText; // "hh:nn" as cut from the record
    int Netzteile = 0;
    int AktiverStrang = 0;
    int AktivesBauteil = 0;
    int DSCounter = 0; // bench data-record counter
    int DSCounter2 = 0; // second counter shown beside it
    QString CanStatus; // the CAN status line
    TCanFarbe CanFarbe = TCanFarbe::Weiss;
    QString LEDs; // 11 characters
    QChar Kuehlsystem; // state character
    bool KuehlStoerung = false, Pumpe = false, RauchmelderOK = false, RauchAlarm = false;
    double Strom = 0, Spannung = 0, Systemtemperatur = 0;
    std::array<double, 4> TotZweig {};
    int Solltemperatur = 0; // °C
    std::array<TStrangwerte, 4> Strang {}; // 1..3
    double Wert86 = 0, Wert87 = 0;
};

// One status record, field by field.
struct TStatussatz {
    QDateTime Uhrzeit;
    QString UhrzeitText;
    int Anlagenstatus = 0;
    int Betriebsart = 0;
    int Netzteile = 0;
    int BenchKey = 0;
    int Kalibrierstatus = 0;
    int AktiverStrang = 0;
    int AktivesBauteil = 0;
    int Code = 0;
    int CodePosition = 0;
    QString CanStatus;
    TCanFarbe CanFarbe = TCanFarbe::Weiss;
    QByteArray CanRoh, CanRohEnde; // fields 14 and 13 as received (the line is rebuilt when they change)
    QString LEDs;
    QChar Kuehlsystem;
    // Field 16: characters 2..5 must be "0" or "1"; otherwise the record ends after field 15.
    bool Feld16Gueltig = false;
    bool KuehlStoerung = false, Pumpe = false, RauchmelderOK = false, RauchAlarm = false;
    int DSCounter2 = 0;
    int DSCounter = 0;
    bool MesskurveWartet = false;
    bool ExtrapolKurveWartet = false;
    int Bauteil = 0; // field 21, not converted
    TLivewerte Live; // fields 22..54 (C and D only with "Use_Temp_CD")
    bool MitTempCD = false;
    int Gatespannung = 0; // field 55
    int VceSoll = 0; // field 56
    double Strom = 0, Spannung = 0, Systemtemperatur = 0;
    std::array<TStrangwerte, 4> Strang {};
    std::array<double, 4> TotZweig {};
    int Solltemperatur = 0;
    bool MitSolltemperatur = false;
    double Wert86 = 0, Wert87 = 0;
};

// Reads every field of a "Z" record body. useTempCD: channels C and D; useSolltemp: field 85.
void StatussatzLesen(const BenchFields &f, bool useTempCD, bool useSolltemp, TStatussatz &z);

// Copies the device block into a device's live values (C and D only when they were read).
void LivewerteUebernehmen(const TStatussatz &z, TLivewerte &live);

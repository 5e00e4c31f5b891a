#pragma once
// Encoders of the commands the client sends to the bench controller. Each builds the complete
// text: the letters, the first field directly behind them, further fields after ",", and ";"
// at the end. Numbers are decimal integers; scaled values are rounded with halves to even.
// All functions are pure: the test header, the options and the settings come in as arguments.
#include "versuchskopf.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Settings and panel values the parameter command needs (sections "Velka", "Listen").
struct TParameterEinstellungen {
    // Controller code of every cooling-system entry, comma list: the window's codes
    // ("Listen"/"ED_Kuehlsystem_SPSValues", read once by the parameter panel), handed over when
    // the link starts; not read by lesen(). Empty: the entry's index.
    QString KuehlsystemSPSValues;
    int KuehlungBypassAbS = 30; // "Kuehlung_bypass_ab_s", s
    double DeltaTempregeln = 2.5; // "delta_Tempregeln", °C
    int RthBerechnung = 0; // "RTH_Berechnung"
    int TKMethode = 0; // "TK_Methode"
    double DurchflusskontrolleNachS = 10; // "Durchflusskontrolleaktivnach_s", s
    int LimitVGTestIgbt = 10000; // "Limit_VGTest_Igbt"
    int LimitVGTestMosfet = -2000; // "Limit_VGTest_Mosfet"
    double StromDelayInit = 1.0; // "Strom_delay_Init", s
    int StromabSchrittweite = 100; // "Stromab_Schrittweite"
    bool Vorheizen = false; // check box `Ch_vorheizen`
    // Options of "Programm.Optionen" that shape the parameter fields.
    bool UseZTH = false, UseMessmodus = false, UseKlima = false, UseChiptempAuswahl = false;

    void lesen(); // reads the settings (not `Ch_vorheizen`)
};

// Values of the calibration panel for "K".
struct TKaliPanelWerte {
    double EKStart = 120, EKInc = 10, EKEnde = 20; // °C
    double Tau = 10; // s
    double LoadtimeEichen = 1; // s
    double Tempvorhalt = 5, Tempbandunten = 5, Tempbandoben = 2; // °C
    bool Ansteigend = false;
    int ErfassungKali = 0; // item index
    double Spannungstoleranz = 5.0; // mV
};

namespace benchcmd {

QString Poll(char letter); // "Z;" etc.
QString Uhrzeit(const QDateTime &pcTime); // "T" + "yymmddhhnnss" + ";"
QString Stoppen(); // "A;"
QString Abmelden(); // "B;"
QString HVModus(bool an); // "Q0,1,1;" / "Q0,1,0;"

// The device type list: per configured device the digit BAUTEILART when it is occupied now,
// otherwise "0".
QStringList Bauteilarten(const TVersuchskopfDaten &k);
// The controller code of the cooling system: entry KUEHLSYSTEM (from 0) of the comma list,
// KUEHLSYSTEM itself when the list has no readable entry there.
int KuehlsystemCode(const QString &list, int kuehlsystem);

QString Vorlauf(const TVersuchskopfDaten &k); // "V"
QString Aufzeichnung(const TVersuchskopfDaten &k); // "S"
QString Kalibrierlauf(const TVersuchskopfDaten &k, const TKaliPanelWerte &p); // "K"
// At least two strings must have a load time above 0.
bool LastdauerGenuegt(const TVersuchskopfDaten &k);
QString Parameter(const TVersuchskopfDaten &k, const TParameterEinstellungen &e); // "P"
QString Netzteile(int anzahl); // "EA"
QString Stromab(const TVersuchskopfDaten &k, int schrittweite); // "PS"
QString Abtastzeiten(const TVersuchskopfDaten &k, const QVector<double> &zeiten); // "M", s
QString Gatespannungen(const TVersuchskopfDaten &k); // "G"
QString Tempzuordnung(const TVersuchskopfDaten &k); // "O"
QString NtcParameter(const TVersuchskopfDaten &k); // "PN"
// "L": completes the references of every device that has its four base references and builds
// the command; empty when an occupied device still lacks them (nothing is sent then).
QString Referenzwerte(TVersuchskopfDaten &k);
// "C": one command per device whose tVm or diode curve has more than one point.
QStringList Kalibrierkurven(const TVersuchskopfDaten &k);
// "F": empty unless the profile has more than one point.
QString Profil(const TVersuchskopfDaten &k);

} // namespace benchcmd

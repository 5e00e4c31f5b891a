#pragma once
// The settings steps of the two main windows: the client's "Program init", the activation step
// of both windows, the device-type and control-mode lists, the cooling-system values, and the
// plant status file of the client. Every key is read through the typed reads of the settings
// image, so a missing key is written back with its default.
#include "paramrules.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

// Devices per string ("Anzahl_DUT_Strang1".."3", at most 8); also sets the process-wide numbering.
std::array<int, 3> GeraeteEinstellungenLesen();

// Items of the control-mode picker: names from "Regulierungsmodus"/"Modus_A".. ("Modus_H" with useVce).
QStringList ModusEintraegeLesen(bool useVce);
// Device types offered, read for the kinds 5 down to 1; captions from "BT_Caption_" + short name.
QVector<TBauteilartEintrag> BauteilartenLesen(const TProgrammOptionen &o);
// "Listen"/"ED_Kuehlsystem_SPSValues": one controller code per entry of the pick field (default
// each entry's index). The only reader of the key.
QVector<int> KuehlsystemWerteLesen(int anzahlEintraege);

// Identity of the plant and program switches of section "Programm" (both programs).
struct TProgrammKennung {
    QString anlagenNr; // "Anlagen_Nr"
    QString velkaVersion; // "Velka_Version"
    bool fullscreen = true; // "Fullscreen"
    bool sqlLogging = false; // "SQL_Logging"
    int anzahlStraenge = 3; // "Anzahl_straenge"
};
TProgrammKennung ProgrammKennungLesen();
// Window caption: product information + " GeräteNr. " + plant number.
QString FensterCaption(const QString &productInfo, const QString &anlagenNr);
// Program label: "Velka " + version text.
QString ProgrammLabel(const QString &velkaVersion);

// Client feature switches read when its window is created.
struct TClientOptionen {
    bool Use_LWS = false, Use_TOTZweig = false, Use_Solltemp_anzeigen = false, Use_HVModus = false,
         Use_Kalitempansteigend = false, Use_KaliModusauswahl = false, Use_Stromab_Schrittweise = false,
         Use_Dialog_beim_StartohneLimits = false, Use_Kelm = false, Tempvorhalt_editierbar = false;
};
TClientOptionen ClientOptionenLesen();

// Client step "Program init" (keys of "Velka", "Velka_KALI" and more).
struct TClientEinstellungen {
    int connectionTimer = 100;
    QString netzteileKonfig = QStringLiteral("nein");
    int anzStundenWerteverlauf = 12;
    int stromabSchrittweite = 100;
    QString exportPath, importPath;
    QString ipAdresse, port = QStringLiteral("1209");
    int timeout = 10000, reconnectAfter = 100, frequenzZ = 100;
    double deltaTempregeln = 2.5, durchflusskontrolleNach = 10, stromDelayInit = 1, unterStromNach = 5;
    int rthBerechnung = 0, tkMethode = 0, kuehlungBypassAb = 30, limitVGTestIgbt = 10000,
        limitVGTestMosfet = -2000;
    bool durchflussJeStrang = false;
    bool dokumentierenS = true, dokumentierenV = false, dokumentierenP = false;
    QString headerDiffTJ, headerMaxFehler, headerDiffTD, headerMaxFehlerTD;
    double tauMin = 1, tauMax = 200;
    bool logReceiveline = false;
    bool akkTempzeigen = false;
    int bestaetigungStromBeiA = 100;
    QString anlagenNr, velkaVersion;
};
TClientEinstellungen ClientProgramInitLesen(const QString &appDir);

// Client activation: captions of the ten status-line columns ("Statuszeile"/"Feld_01".."Feld_10").
QStringList StatuszeileLesen();

// Client activation: the old calibration keys of section "Velka" are removed, then section
// "Velka_KALI" is read.
struct TKaliEinstellungen {
    double eichkurveStart = 150, eichkurveInc = 20, eichkurveStop = 10, tau = 10, zyklusdauer = 10,
           tempvorhalt = 5, spannungstoleranz = 2;
    int kalimodus = 0;
    bool kalitempAnsteigend = false;
};
TKaliEinstellungen KaliEinstellungenLesen(bool kaliModusauswahl);

// Keys the admin reads (activation and its workflows).
struct TAdminEinstellungen {
    bool useClientwatchdog = true, clientwatchdogAktiv = true;
    QString exportPath, importPath, exporttool;
    bool exportEinheitHeader = true, exportEinheitDaten = false;
    QString fbexportTrennzeichen = QStringLiteral(",");
    int verdichten10 = 2000000, verdichten100 = 4000000, verdichten1000 = 10000000;
    bool akkTempzeigen = false;
};
TAdminEinstellungen AdminEinstellungenLesen(const QString &appDir, const QString &parentDir);


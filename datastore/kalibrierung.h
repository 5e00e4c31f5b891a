#pragma once
// Calibration and profile files of a test and the curves built from them.
//
// Files live in the test directory, data directory + "/" + identifier form N of VERSUCHSNR:
//   N + "_Eichdaten.csv"     tVm calibration: "[Methode]" header of 11 keys, "[Daten]", data lines
//   N + "_Eichdaten_tD.csv"  tD calibration, same format
//   N + "_Profil.csv"        profile: "min;°C;A" per line, no header
// Data lines are "device;temperature °C;voltage mV". Files are Windows-1252 text with CR LF.
// A curve holds at most 50 points and a profile 250; further lines are ignored and logged.
#include "versuchskopf.h"

#include <QString>
#include <QStringList>
#include <functional>

// The [Methode] values of a calibration file; the defaults apply to missing keys.
struct TKaliParameter {
    bool Gueltig = false; // read from a file that carries [KaliParam] Methode
    int ErfassungKali = 0;
    int ZyklusKali = 200;
    int Tempvorhalt = 5;
    bool Ansteigend = false;
    int EKStart = 120;
    int EKStep = 10;
    int EKEnde = 20;
    int Tau = 10;
    int Bandunten = 5;
    int Bandoben = 2;
    double Spannungstoleranz = 5.0;
};

// What a main window keeps of the displayed test's files.
struct TKalibrierdaten {
    TKaliParameter Parameter;
    QStringList ZeilenTvm; // tVm calibration file lines
    QStringList ZeilenTd; // tD calibration file lines
    QStringList ProfilZeilen; // profile file lines
};

// Paths
QString Versuchsverzeichnis(const QString &versuchsnr);
QString KalibrierdateiPfad(const QString &versuchsnr, bool tD);
QString ProfildateiPfad(const QString &versuchsnr);
bool VersuchsverzeichnisAnlegen(const QString &versuchsnr);

// File operations of the data module
bool KalibrierdatenLesen(const QString &pfad, QStringList &zeilen, TKaliParameter &par);
bool KalibrierdatenSchreiben(
    const QString &versuchsnr, const QStringList &zeilen, const TKaliParameter &par, bool tD);
bool ProfilLesen(const QString &pfad, QStringList &zeilen);
bool ProfilSchreiben(const QString &versuchsnr, const QStringList &zeilen);
// The header lines of a calibration file ("[Methode]" .. "[Daten]").
QStringList KalibrierKopfzeilen(const TKaliParameter &par);

// Curves
// Inserts a point so that voltages stay ascending (behind equal voltages); false when the curve is full.
bool KurvenpunktEinfuegen(TKalibrierkurve &kurve, double temperatur, double spannung);
// Empties the tVm or tD curves of the active devices and fills them from "device;°C;mV" lines;
// lines of inactive devices (and header lines) are skipped.
void KurvenAufbauen(TVersuchskopfDaten &rec, bool tD, const QStringList &zeilen);
// Every occupied active device has a usable curve (tD, both or tVm by CHIP_TEMP and the option
// "Use_TempVmandDiode"): at least two points.
bool KalibrierungVollstaendig(const TVersuchskopfDaten &rec);
// Linear interpolation on a curve, extrapolated along the first / last segment; 0 between two
// points of equal voltage and for a curve of fewer than two points.
double KurveAuswerten(const TKalibrierkurve &kurve, double spannung);
// Temperature of a device from a voltage (mV); 0 while the calibration is not complete.
double KalibrierkurveAuswerten(const TVersuchskopfDaten &rec, int bauteilNr, bool tD, double spannung);

// Which calibration series the chart shows for a chip temperature method: tVm for 0 and 2, tD for 1 and 2.
bool KalibrierserieSichtbar(int chipTemp, bool tD);

// Profile: fills PROFIL_ZEIT/T/I from "min;°C;A" lines; PROFIL_VORHANDEN = more than one point.
void ProfilAufbauen(TVersuchskopfDaten &rec, const QStringList &zeilen);

// Loading a test's files (the window redraws its charts and calls RecToAnz afterwards).
// pfad empty: the test's own file. Creates the test directory.
bool KalibrierdatenLaden(
    TVersuchskopfDaten &rec, TKalibrierdaten &daten, bool tD, const QString &pfad = QString());
bool ProfilLaden(TVersuchskopfDaten &rec, TKalibrierdaten &daten, const QString &pfad = QString());
// Loads tVm (CHIP_TEMP 0 or 2), tD (CHIP_TEMP 1 or 2) and the profile of a just loaded test.
void VersuchsdateienLaden(TVersuchskopfDaten &rec, TKalibrierdaten &daten);

// Import flows. The window supplies its dialogs; an empty file name means Cancel.
struct TImportDialoge {
    std::function<void(const QString &text)> hinweis; // "Zuerst einen Versuch laden"
    std::function<bool(const QString &text)> warnungFortfahren; // OK = true
    std::function<QString(const QString &titel, const QString &startVerzeichnis)> dateiWaehlen;
    std::function<void(const TKaliParameter &par)> parameterUebernehmen; // client only, may be empty
};
// Copies the chosen files into the test's calibration files; true when anything was imported.
bool KalibrierdatenImportieren(TVersuchskopfDaten &rec, TKalibrierdaten &daten, const TImportDialoge &dlg);
bool ProfilImportieren(TVersuchskopfDaten &rec, TKalibrierdaten &daten, const TImportDialoge &dlg);

// Text files as the programs read and write them (Windows-1252; CR LF written, any break read).
bool TextdateiLesen(const QString &pfad, QStringList &zeilen);
bool TextdateiSchreiben(const QString &pfad, const QStringList &zeilen);
// A real field as calibration and profile files carry it: "." or ",", "Inf", "NaN"; 0 when unreadable.
double DateiZahl(const QString &feld);

#pragma once
// Appearance of the charts of one main window as kept in the settings file: colours, display
// flags, titles, margins, line style, the twelve additional axes and the bottom axis of the value
// history, and the cooling-curve chart. Read once when the charts are created, written back after
// the user changed something and when the window closes.
#include "versuchskopf.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <array>
#include <functional>

struct TAchsenEinstellung {
    double low = 0, high = 100;
    bool autom = true;
    QString form; // value format ("0.0", empty = automatic)
    QString titel; // without brackets
    QColor farbe = Qt::black;
    double iStart = 2, iEnde = 98; // position in % of the chart height
};

struct TChartEinstellungen {
    bool admin = true;
    bool geladen = false; // nothing is saved before the settings were read

    int printLeft = 5, printTop = 5, printRight = 5, printBottom = 5;
    bool autoBeiReset = true; // "Automatic_Skalierung_bei_Reset"
    bool usestairs = true, ignorenulls = true;
    int liniendicke = 1;
    int randLeft = 3, randTop = 4, randRight = 3, randBottom = 4; // "Rand"
    QString titleTK = QStringLiteral("TK #VN"), titleTI = QStringLiteral("TI #Vn"),
            titleAK = QStringLiteral("AK #Vn");
    bool titelNurBeiDruck = true;
    std::array<QString, 7> titleChart; // 1..6
    std::array<bool, 7> chartFlag {}; // 1..6
    std::array<std::array<bool, 13>, 7> mengeFlag {}; // [chart 1..6][quantity 1..12]

    // Colours of a fresh installation: distinct for every device, string and the cooling system
    // (StandardBauteilFarbe and friends); stored colours replace them.
    TBauteilArray<QColor> bauteilFarbe;
    std::array<QColor, MaxStraenge + 1> strangFarbe;
    QColor kuehlFarbe;
    QColor chartEBg = Qt::white, chartE = QColor(240, 240, 240), chartPBg = Qt::white,
           chartP = QColor(240, 240, 240), chartAKBg = Qt::white, chartAK = QColor(240, 240, 240),
           chartSBg = Qt::white, chartS = QColor(240, 240, 240);

    std::array<TAchsenEinstellung, 13> achse; // 1..12: axis 2k-1 left, 2k right of chart k
    TAchsenEinstellung unten; // bottom-axis template of the value history

    // Cooling-curve chart
    int akkLiniendicke = 1, akkStil = 0, akkStilWt = 1;
    double tempLow = 0, tempHigh = 0, mvLow = 0, mvHigh = 0;
    bool tempAuto = true, mvAuto = true;
    TAchsenEinstellung akkLinks, akkUnten;

    // Device and string flags (memory only; set by the test, the device list and the dialogs).
    TBauteilArray<bool> bauteilFlag {};
    std::array<bool, MaxStraenge + 1> strangFlag {};

    // The client writes its status-line column widths with the chart settings.
    std::function<void()> zusatzSpeichern;

    TChartEinstellungen();
    // Number of quantity flags of a chart (chart 3: 12 in the admin, 10 in the client).
    int mengen(int chart) const;
    // Number of chart-3 flags stored (admin 8, client 10).
    int gespeicherteMengen(int chart) const;
};

// Default colours where the settings file holds none: a palette that keeps 24 curves on one chart
// apart, also for colour-blind eyes and in print (per string its own family of hues).
QColor StandardBauteilFarbe(int nr);
QColor StandardStrangFarbe(int s);
QColor StandardKuehlFarbe();

QString ChartSektionAllgemein(bool admin); // "ChartSettings.Admin" / "ChartSettings.Client"
QString ChartSektionAchsen(bool admin);
QString ChartSektionAkk(bool admin);
QString ChartSektionFarben(); // "ChartSettings.Farben"

// Reads every key (missing ones are added with their defaults) and marks the settings loaded.
void LoadChartSettings(TChartEinstellungen &e);
// Writes every key back; does nothing before LoadChartSettings. "Rand" is stored with left and
// right raised to at least 3 (and applied so).
void SaveChartSettings(TChartEinstellungen &e);

// The title rule: shown when not "only when printing" (or when printing) and the configured
// text is not blank; "#VN" (first occurrence, case ignored) becomes the test number, then "#D"
// today's date. Returns the text; *zeigen tells whether it is shown.
QString ChartTitel(const QString &konfiguriert, const QString &versuchsnr, const QDate &heute,
    bool nurBeiDruck, bool drucken, bool *zeigen);

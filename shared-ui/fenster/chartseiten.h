#pragma once
// The chart pages of a main window: places a page's content into a page of the window's page
// control (by the page's object name), and builds the value history and the cooling curves of
// either program into their pages with the popup items that lead to them.
#include <QString>
#include <functional>

class QTabWidget;
class QWidget;
class TAbkuehlkurven;
class TVelkaHauptfenster;
class TWerteverlauf;
struct TChartEinstellungen;

bool SeiteFuellen(QTabWidget *seiten, const QString &seitenName, QWidget *inhalt);

struct TChartSeiten {
    TWerteverlauf *werte = nullptr;
    TAbkuehlkurven *akk = nullptr;
};

// Reads the chart settings, creates both pages with their series in the window's pages "Werteverlauf"
// and "Abkühlkurven", joins the limit lines to the parameter panel, saves the settings when the
// page changed them, and connects printing, hardcopy and "Grafik-Setup". programmTeil runs on
// the new value history before it is placed (admin: its cycle-range timers; client: its hours).
TChartSeiten ChartSeitenAufbauen(TVelkaHauptfenster *fenster, TChartEinstellungen &e,
    const std::function<void(TWerteverlauf *)> &programmTeil);

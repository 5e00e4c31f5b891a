#pragma once
// Output of what the operator looks at: a chart printed through the print preview (landscape,
// stored margins, changed margins written back) or copied to the clipboard as a picture, a page
// or the screen work area copied to the clipboard; and the popup items of both main windows that
// lead there.
#include "charteinstellungen.h"

#include <QImage>
#include <QRect>
#include <functional>

class QMenu;
class QTabWidget;
class QwtPlot;
class TAbkuehlkurven;
class TWerteverlauf;

// The chart as a picture with its title shown by the printing rule (configured text with "#VN"
// and "#D" replaced, shown whenever the text is not blank) and all its axis labels.
QImage ChartBild(QwtPlot *chart, const QString &titelKonfig, const QString &versuchsnr, const QSize &groesse);
// modus 1: picture to the clipboard; 2: print preview (landscape unless quer is false, which
// leaves the printer's orientation). The chart's own look is restored afterwards.
void OutputChart(QwtPlot *chart, int modus, TChartEinstellungen &e, const QString &titelKonfig,
    const QString &versuchsnr, bool quer = true);
// Copies that rectangle of the screen to the clipboard; false when nothing could be grabbed.
bool ScreenAreaToClipboard(const QRect &r);

// Popup items "Ausdruck", "Hardcopy Detail", "Hardcopy Bildschirm", dispatched by the page shown
// (value history, cooling curves, calibration and profile charts, the other pages as pictures).
void ChartAusgabeVerbinden(QMenu *popup, bool admin, QTabWidget *seiten, TWerteverlauf *werte,
    TAbkuehlkurven *akk, TChartEinstellungen &e, std::function<QString()> versuchsnr);

#pragma once
// Small tools every chart of the windows shares: the zoom by dragging with Shift held (at least
// 8 pixels each way, smaller drags are ignored), vertical panning by dragging, the colour of
// an axis (title, labels, axis line and ticks) and of the plot area, and the look of the
// calibration and profile charts.
#include <QColor>
#include <qwt_plot_panner.h>
#include <qwt_plot_zoomer.h>

class QwtPlot;
class QWidget;
struct TChartEinstellungen;

class TChartZoomer : public QwtPlotZoomer
{
    Q_OBJECT
public:
    static constexpr int MindestPixel = 8;
    explicit TChartZoomer(QWidget *canvas);

protected:
    bool accept(QPolygon &auswahl) const override;
};

// Dragging with the left button (no modifier) moves the value axes of the chart up and down.
QwtPlotPanner *VertikalPanner(QwtPlot *chart);

// Colour of title, labels, axis line and ticks of one axis.
void AchsenFarbeSetzen(QwtPlot *chart, int achse, const QColor &farbe);

// Plot-area colour (not transparent, no gradient) and the panel colour around it.
void ChartFarbenSetzen(QwtPlot *chart, const QColor &flaeche, const QColor &rahmen);
// The calibration chart "ChartTK" and the profile chart "ChartTI" of a window, when its pages
// hold them: colours and titles (title rule) from the settings.
void KaliProfilChartsDarstellen(QWidget *fenster, const TChartEinstellungen &e, const QString &versuchsnr);

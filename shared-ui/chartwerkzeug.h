#pragma once
// Small tools every chart of the windows shares: the zoom by dragging with Shift held (at least
// 8 pixels each way, smaller drags are ignored), vertical panning by dragging, and the colour of
// an axis (title, labels, axis line and ticks).
#include <QColor>
#include <qwt_plot_panner.h>
#include <qwt_plot_zoomer.h>

class QwtPlot;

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

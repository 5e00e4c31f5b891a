/*
 * Shared Qwt chart helpers. TChartZoomer zooms only on Shift+left-button drags at least
 * MindestPixel wide and high. VertikalPanner builds a left-button panner that moves the plot
 * vertically only. AchsenFarbeSetzen colours one axis, and ChartFarbenSetzen colours a plot's
 * canvas and the panel around it. KaliProfilChartsDarstellen finds the calibration and profile
 * plots of a window by object name, applies their colours and titles from the settings through
 * ChartFarbenSetzen, and replots each plot it finds.
 */
#include "chartwerkzeug.h"

#include "charteinstellungen.h"

#include <QDate>

#include <QPalette>
#include <qwt_plot.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

TChartZoomer::TChartZoomer(QWidget *canvas)
    : QwtPlotZoomer(canvas)
{
    setMousePattern(QwtEventPattern::MouseSelect1, Qt::LeftButton, Qt::ShiftModifier);
    // Tracker off: no coordinate readout follows the mouse while dragging.
    setTrackerMode(QwtPicker::AlwaysOff);
    setRubberBandPen(QPen(Qt::darkGray, 0, Qt::DashLine));
}

bool TChartZoomer::accept(QPolygon &auswahl) const
{
    if (auswahl.size() < 2)
        return false;
    // The corners of the drag are normalized, so a drag up or to the left still gives a positive
    // width and height. Example: from (100,80) to (95,200) is 5 pixels wide, under MindestPixel 8,
    // so the zoom is rejected.
    const QRect r = QRect(auswahl.first(), auswahl.last()).normalized();
    // A drag of a few pixels is a click that slipped, not a zoom.
    if (r.width() < MindestPixel || r.height() < MindestPixel)
        return false;
    return QwtPlotZoomer::accept(auswahl);
}

QwtPlotPanner *VertikalPanner(QwtPlot *chart)
{
    auto *p = new QwtPlotPanner(chart->canvas());
    p->setMouseButton(Qt::LeftButton, Qt::NoModifier);
    p->setOrientations(Qt::Vertical);
    return p;
}

void AchsenFarbeSetzen(QwtPlot *chart, int achse, const QColor &farbe)
{
    // A null chart, a missing axis widget or an invalid colour leaves everything unchanged.
    QwtScaleWidget *w = chart ? chart->axisWidget(achse) : nullptr;
    if (!w || !farbe.isValid())
        return;
    // The scale draws its labels in the text colour and its line and ticks in the window text colour.
    QPalette pal = w->palette();
    // Compares before setting, so repeated calls with the same colour do not reset the palette.
    if (pal.color(QPalette::Text) != farbe || pal.color(QPalette::WindowText) != farbe) {
        pal.setColor(QPalette::Text, farbe);
        pal.setColor(QPalette::WindowText, farbe);
        w->setPalette(pal);
    }
    // An empty axis title stays empty; only a set title takes the colour.
    QwtText t = w->title();
    if (!t.isEmpty() && t.color() != farbe) {
        t.setColor(farbe);
        w->setTitle(t);
    }
}

void ChartFarbenSetzen(QwtPlot *chart, const QColor &flaeche, const QColor &rahmen)
{
    if (!chart)
        return;
    chart->setCanvasBackground(flaeche);
    QPalette pal = chart->palette();
    pal.setColor(QPalette::Window, rahmen);
    chart->setPalette(pal);
    // Autofill makes the plot widget paint its Window-role colour, which is the panel colour set
    // above.
    chart->setAutoFillBackground(true);
}

void KaliProfilChartsDarstellen(QWidget *fenster, const TChartEinstellungen &e, const QString &versuchsnr)
{
    if (!fenster)
        return;
    struct Chart {
        const char *name;
        const QColor &flaeche, &rahmen;
        const QString &titel;
    };
    // Each entry binds one plot's object name to its colour pair and title template. The struct
    // holds references into e, so it is only valid during this call.
    const Chart charts[] = { { "ChartTK", e.chartEBg, e.chartE, e.titleTK },
        { "ChartTI", e.chartPBg, e.chartP, e.titleTI } };
    for (const Chart &c : charts) {
        auto *p = fenster->findChild<QwtPlot *>(QLatin1String(c.name));
        if (!p)
            continue;
        ChartFarbenSetzen(p, c.flaeche, c.rahmen);
        bool zeigen = false;
        const QString t
            = ChartTitel(c.titel, versuchsnr, QDate::currentDate(), e.titelNurBeiDruck, false, &zeigen);
        p->setTitle(zeigen ? t : QString());
        p->replot();
    }
}

/*
 * Draws the Weibull probability plot shared by the lifetime statistics and the test report.
 * WeibullNetzEinrichten prepares the axes once: logarithmic cycles at the bottom, and ln(−ln(1 −
 * F)) on the left labelled in percent. WeibullNetzZeichnen is then called for each evaluation. It
 * turns the devices into Bernard ranks, places the failures and suspension marks, adds the fitted
 * line with its 90 % band when the fit is usable, and sets both axis divisions from the data. The
 * two helpers in the anonymous namespace only build curve items; the plot takes them on attach.
 */
#include "weibullnetz.h"

#include "zahlformat.h"
#include "zahlskala.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_symbol.h>

#include <algorithm>
#include <cmath>

using namespace auswertung;

namespace {

// Maps a failure probability onto the linear Weibull axis, e.g. F = 0.632 gives ln(−ln(0.368)) ≈
// 0. It is only defined for 0 < F < 1, which is why the callers filter F before using it.
double weibullY(double f) { return std::log(-std::log(1 - f)); }

// The probability axis of Weibull paper: y = ln(−ln(1 − F)), labelled with F in percent.
class WahrscheinlichkeitsSkala : public QwtScaleDraw
{
public:
    QwtText label(double y) const override
    {
        // Inverts weibullY to get F back for the label, so y = 0 is labelled about 63.2 %.
        return QwtText(ProzentText(100 * (1 - std::exp(-std::exp(y)))));
    }
};

// Builds a symbols-only curve (no connecting line) with 8×8 marks, either filled or only outlined,
// for the failures and suspensions.
QwtPlotCurve *punkte(const QString &titel, const QVector<QPointF> &pkte, QwtSymbol::Style stil,
    const QColor &farbe, bool gefuellt)
{
    auto *c = new QwtPlotCurve(titel);
    c->setStyle(QwtPlotCurve::NoCurve);
    c->setSymbol(
        new QwtSymbol(stil, gefuellt ? QBrush(farbe) : QBrush(Qt::NoBrush), QPen(farbe, 1.5), QSize(8, 8)));
    c->setSamples(pkte);
    c->setRenderHint(QwtPlotItem::RenderAntialiased);
    return c;
}

// Builds a connected line of width 1.5 in the given pen style, for the fitted line and the band
// edges.
QwtPlotCurve *linie(const QString &titel, const QVector<QPointF> &pkte, const QColor &farbe, Qt::PenStyle stil)
{
    auto *c = new QwtPlotCurve(titel);
    c->setPen(QPen(farbe, 1.5, stil));
    c->setSamples(pkte);
    c->setRenderHint(QwtPlotItem::RenderAntialiased);
    return c;
}

} // namespace

void WeibullNetzEinrichten(QwtPlot *plot)
{
    // Log scale engine with TZahlSkala labels for the cycle axis, because cycle counts span
    // several decades.
    plot->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine);
    plot->setAxisScaleDraw(QwtPlot::xBottom, new TZahlSkala);
    plot->setAxisScaleDraw(QwtPlot::yLeft, new WahrscheinlichkeitsSkala);
    // the titles keep the font the plot gave its axes
    QwtText x = plot->axisTitle(QwtPlot::xBottom), y = plot->axisTitle(QwtPlot::yLeft);
    x.setText(QStringLiteral("Zyklen"));
    y.setText(QStringLiteral("Ausfallwahrscheinlichkeit"));
    plot->setAxisTitle(QwtPlot::xBottom, x);
    plot->setAxisTitle(QwtPlot::yLeft, y);
}

bool WeibullNetzZeichnen(QwtPlot *plot, const std::vector<double> &zyklen, const std::vector<bool> &ausfall,
    const WeibullAuswertung &w)
{
    // Only curves are detached, so other items on the plot (a grid, for instance) stay. This
    // happens even when the routine then returns false.
    plot->detachItems(QwtPlotItem::Rtti_PlotCurve);
    const auto raenge = BernardRaenge(zyklen, ausfall);
    QVector<QPointF> fail, susp;
    double xmin = 0, xmax = 0;
    for (const auto &p : raenge) {
        if (p.zyklen <= 0)
            continue;
        // xmin = 0 means "not yet set"; only positive cycle counts reach this line, so 0 can never
        // be a real minimum.
        xmin = xmin == 0 ? p.zyklen : std::min(xmin, p.zyklen);
        xmax = std::max(xmax, p.zyklen);
        if (p.ausfall && p.f > 0 && p.f < 1)
            fail << QPointF(p.zyklen, weibullY(p.f));
    }
    // No device had cycles above zero: the old curves are already gone and nothing new is
    // attached.
    if (xmax <= 0)
        return false;
    // The probability axis spans at least 1 % to 99 %. It is widened by 0.3 beyond the lowest and
    // highest failure, so no point sits on the edge.
    double ymin = weibullY(0.01), ymax = weibullY(0.99);
    for (const auto &p : fail) {
        ymin = std::min(ymin, p.y() - 0.3);
        ymax = std::max(ymax, p.y() + 0.3);
    }
    // suspensions as marks on the lower edge at their cycle count
    for (const auto &p : raenge)
        if (!p.ausfall && p.zyklen > 0)
            susp << QPointF(p.zyklen, ymin + 0.15);
    if (w.ok()) {
        // mu is the location on log cycles and s the scale. s is stored as log sigma, so the
        // covariance's second parameter is log sigma. That is why its derivative term is y·s.
        const double mu = w.fit.beta(0), s = std::exp(w.fit.logSigma);
        const auto &V = w.fit.kovarianz;
        QVector<QPointF> gerade, unten, oben;
        // 61 samples from ymin to ymax in 60 equal steps. The 1e-9 keeps the last step from being
        // lost to rounding.
        for (double y = ymin; y <= ymax + 1e-9; y += (ymax - ymin) / 60) {
            // the quantile of this probability with its 90 % Wald band (delta method on log N)
            const double u = mu + s * y;
            // Delta method for Var(mu + s·y) with parameters (mu, log sigma): V00 + 2·y·s·V01 +
            // (y·s)²·V11. This gives the standard error on log N at this probability.
            const double se = std::sqrt(V(0, 0) + 2 * y * s * V(0, 1) + y * y * s * s * V(1, 1));
            gerade << QPointF(std::exp(u), y);
            unten << QPointF(std::exp(u - kZ90 * se), y);
            oben << QPointF(std::exp(u + kZ90 * se), y);
        }
        linie(QStringLiteral("Weibull-Gerade"), gerade, Qt::darkBlue, Qt::SolidLine)->attach(plot);
        linie(QStringLiteral("90 %-Band"), unten, QColor(90, 120, 200), Qt::DashLine)->attach(plot);
        auto *o = linie(QStringLiteral("90 %-Band oben"), oben, QColor(90, 120, 200), Qt::DashLine);
        // Only the lower band edge appears in the legend, so the band is listed once.
        o->setItemAttribute(QwtPlotItem::Legend, false);
        o->attach(plot);
        // the band is wide at the ends: the axis follows the data and the fit's middle part
        xmin = std::min(xmin, gerade.first().x());
        xmax = std::max(xmax, gerade.last().x());
    }
    punkte(QStringLiteral("Ausfälle"), fail, QwtSymbol::Ellipse, Qt::red, true)->attach(plot);
    punkte(QStringLiteral("Ausgesetzt"), susp, QwtSymbol::UTriangle, Qt::darkGreen, false)->attach(plot);
    // The cycle axis is padded by a factor 1.5 on both sides in log space, e.g. data from 1000 to
    // 9000 shows about 667 to 13500.
    plot->setAxisScaleDiv(QwtPlot::xBottom, LogTeilung(xmin / 1.5, xmax * 1.5));
    // the usual probabilities of Weibull paper as ticks
    QList<double> ticks;
    // Only ticks that fall within ymin..ymax are kept, so a narrow range shows fewer percent
    // labels.
    for (double f : { 0.001, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5, 0.632, 0.9, 0.99, 0.999 })
        if (weibullY(f) >= ymin && weibullY(f) <= ymax)
            ticks << weibullY(f);
    QwtScaleDiv div(ymin, ymax);
    div.setTicks(QwtScaleDiv::MajorTick, ticks);
    plot->setAxisScaleDiv(QwtPlot::yLeft, div);
    return true;
}

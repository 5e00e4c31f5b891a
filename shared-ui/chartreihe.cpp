/*
 * Live value charts built on Qwt. TChartReihe holds x and y arrays plus a count m_n of shown
 * points, which can be smaller than arrays shared with a longer record, and caches its bounding
 * rectangle, marked unknown by a negative width. TChartKurve owns one TChartReihe as its data and
 * stays hidden until it is active and has points; after the series changes, datenGeaendert must be
 * called to update its visibility. When there are many points per pixel, it draws a per-column
 * first, minimum, maximum and last polyline instead of every segment. FeedSeries replaces a
 * curve's series and updates the plot's axes.
 */
#include "chartreihe.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_scale_map.h>

// The shown count is clamped to [0, min(x, y sizes)]. For example, anzahl 500 with 300 x values
// and 400 y values gives 300.
TChartReihe::TChartReihe(const TChartValues &x, const TChartValues &y, int anzahl)
    : m_x(x)
    , m_y(y)
    , m_n(qBound(0, anzahl, qMin(x.size(), y.size())))
{ }

QRectF TChartReihe::boundingRect() const
{
    // A negative width means the rectangle is not yet known, so it is computed over all shown
    // points on first use.
    if (d_boundingRect.width() < 0.0)
        d_boundingRect = qwtBoundingRect(*this);
    return d_boundingRect;
}

void TChartReihe::anhaengen(double x, double y)
{
    if (m_n < m_x.size()) { // arrays shared with a longer record: keep only what is shown
        m_x.resize(m_n);
        m_y.resize(m_n);
    }
    m_x.append(x);
    m_y.append(y);
    ++m_n;
    // An unknown rectangle stays unknown, to be computed later. A known one grows to include the
    // new point, and the first point gives a rectangle of zero size.
    if (d_boundingRect.width() >= 0.0) {
        QRectF &r = d_boundingRect;
        if (m_n == 1)
            r = QRectF(x, y, 0, 0);
        else
            r = QRectF(QPointF(qMin(r.left(), x), qMin(r.top(), y)),
                QPointF(qMax(r.right(), x), qMax(r.bottom(), y)));
    }
}

int TChartReihe::vorneLoeschen(double grenze)
{
    // Counts the leading points left of grenze, which assumes x does not fall.
    int k = 0;
    while (k < m_n && m_x.at(k) < grenze)
        ++k;
    // Nothing is removed unless at least two points lie before the limit. With x = 1, 2, 3 and
    // grenze 2.5, two points go.
    if (k < 2)
        return 0;
    m_x.remove(0, k);
    m_y.remove(0, k);
    m_n -= k;
    // Removing points can shrink the extent, so the rectangle is marked unknown.
    d_boundingRect = QRectF(0.0, 0.0, -1.0, -1.0);
    return k;
}

void TChartReihe::leeren()
{
    m_x.clear();
    m_y.clear();
    m_n = 0;
    d_boundingRect = QRectF(0.0, 0.0, -1.0, -1.0);
}

// ---------------------------------------------------------------------------------------------

TChartKurve::TChartKurve(const QString &titel)
    : QwtPlotCurve(titel)
{
    // The curve starts with an empty series and hidden; setAktiv and datenGeaendert make it
    // visible.
    setData(new TChartReihe);
    setRenderHint(QwtPlotItem::RenderAntialiased, false);
    setPaintAttribute(QwtPlotCurve::ClipPolygons, true);
    setPaintAttribute(QwtPlotCurve::FilterPoints, true);
    setVisible(false);
}

TChartReihe *TChartKurve::reihe() const
{
    // The cast relies on data() always being a TChartReihe, which the constructor and FeedSeries
    // ensure.
    return static_cast<TChartReihe *>(const_cast<TChartKurve *>(this)->data());
}

void TChartKurve::setAktiv(bool aktiv)
{
    m_aktiv = aktiv;
    // Visible only when active and holding at least one point.
    setVisible(m_aktiv && dataSize() > 0);
}

void TChartKurve::datenGeaendert()
{
    setVisible(m_aktiv && dataSize() > 0);
}

bool TChartKurve::zeichneVerdichtet(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
    const QRectF &canvasRect, int from, int to) const
{
    // Sparse data (or a zoom into a few points) are drawn point by point; so are scales with a
    // transformation (logarithmic), which the value-history charts do not use.
    if (to - from + 1 < 4 * qMax(1.0, canvasRect.width()) || xMap.transformation() || yMap.transformation())
        return false;
    const TChartReihe *r = reihe();
    const double *xs = r->x().constData();
    const double *ys = r->y().constData();
    // Only the points inside the horizontal range (X does not fall), one neighbour either side.
    const double lo = qMin(xMap.s1(), xMap.s2()), hi = qMax(xMap.s1(), xMap.s2());
    // One point before the first visible x and the one after the last are kept, so the line runs
    // into the canvas edges. This assumes ascending x.
    from = qMax(from, int(std::lower_bound(xs + from, xs + to + 1, lo) - xs) - 1);
    to = qMin(to, int(std::upper_bound(xs + from, xs + to + 1, hi) - xs));
    // Nothing visible: returning true keeps the base class from drawing either.
    if (from > to)
        return true;
    const double xs1 = xMap.s1(), xp1 = xMap.p1();
    // Pixels per unit of x. A zero range gives 0 and puts every point in the same column.
    const double xf = (xMap.s2() != xMap.s1()) ? (xMap.p2() - xMap.p1()) / (xMap.s2() - xMap.s1()) : 0.0;
    // Per pixel column the first, lowest, highest and last value, mapped once per column.
    QPolygonF poly;
    poly.reserve(int(4 * canvasRect.width()) + 16);
    // Each column adds either its first and last value, or four points when the minimum or maximum
    // differs. Values 3, 1, 5, 2 give 3, 1, 5, 2 at one x.
    auto abschliessen = [&](double px, double erst, double mn, double mx, double letzt) {
        poly << QPointF(px, yMap.transform(erst));
        if (mn != erst || mx != erst)
            poly << QPointF(px, yMap.transform(mn)) << QPointF(px, yMap.transform(mx));
        poly << QPointF(px, yMap.transform(letzt));
    };
    // A column is drawn at the x of its first point.
    double px = xp1 + (xs[from] - xs1) * xf;
    long spalte = long(std::floor(px));
    double erst = ys[from], mn = erst, mx = erst, letzt = erst;
    for (int i = from + 1; i <= to; ++i) {
        const double x = xp1 + (xs[i] - xs1) * xf;
        const long s = long(std::floor(x));
        const double y = ys[i];
        if (s != spalte) {
            abschliessen(px, erst, mn, mx, letzt);
            spalte = s;
            px = x;
            erst = mn = mx = letzt = y;
        } else {
            if (y < mn)
                mn = y;
            if (y > mx)
                mx = y;
            letzt = y;
        }
    }
    abschliessen(px, erst, mn, mx, letzt);
    // The painter state is saved and restored so the pen and clip do not leak. A cosmetic pen
    // keeps its width under scaling, and the clip is one pixel wider than the canvas.
    p->save();
    QPen pen = this->pen();
    pen.setCosmetic(true);
    p->setPen(pen);
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setClipRect(canvasRect.adjusted(-1, -1, 1, 1));
    p->drawPolyline(poly);
    p->restore();
    return true;
}

void TChartKurve::drawLines(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
    const QRectF &canvasRect, int from, int to) const
{
    // Falls back to Qwt's own drawing when the data are sparse or a scale is transformed.
    if (!zeichneVerdichtet(p, xMap, yMap, canvasRect, from, to))
        QwtPlotCurve::drawLines(p, xMap, yMap, canvasRect, from, to);
}

void TChartKurve::drawSteps(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
    const QRectF &canvasRect, int from, int to) const
{
    if (!zeichneVerdichtet(p, xMap, yMap, canvasRect, from, to))
        QwtPlotCurve::drawSteps(p, xMap, yMap, canvasRect, from, to);
}

void FeedSeries(TChartKurve *kurve, int anzahl, const TChartValues &x, const TChartValues &y)
{
    if (!kurve)
        return;
    // Installing an empty series, rather than only hiding the curve, drops the old points.
    if (anzahl <= 0) {
        // Deactivated; the points of an earlier test must not come back with the next display pass.
        kurve->setData(new TChartReihe);
        kurve->setVisible(false);
        return;
    }
    // Visibility follows the new count, and updateAxes lets autoscaled axes adopt the new range.
    kurve->setData(new TChartReihe(x, y, anzahl));
    kurve->datenGeaendert();
    if (QwtPlot *p = kurve->plot())
        p->updateAxes();
}

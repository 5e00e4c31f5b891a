/*
 * Keeps the X and Y arrays of a chart series with a cached bounding rectangle and draws curves
 * from them. A negative rectangle width marks the cache as stale: anhaengen and nachtragen widen a
 * valid cache in place, and the other changes reset it so that boundingRect rebuilds it on the
 * next call. TChartKurve picks one of three ways to draw on each call: column reduction for dense
 * data, a polyline that skips null points, or Qwt's own drawing. FeedSeries puts a new series
 * under a curve, and loslassen must come before nachtragen for the widening to start from the
 * count that was held.
 */
#include "chartreihe.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_scale_map.h>

TChartReihe::TChartReihe(const TChartValues &x, const TChartValues &y, int anzahl)
    : m_x(x)
    , m_y(y)
    , m_n(qBound(0, anzahl, qMin(x.size(), y.size())))
{ }

QRectF TChartReihe::boundingRect() const
{
    // A negative width means stale; every reset below writes (0, 0, -1, -1).
    if (d_boundingRect.width() < 0.0) {
        if (!m_nullenWeg) {
            d_boundingRect = qwtBoundingRect(*this);
        } else {
            // If no point counts, x1 - x0 = -1 leaves the rectangle invalid, so the next call
            // searches again.
            double x0 = 0, x1 = -1, y0 = 0, y1 = -1;
            bool erster = true;
            for (int i = 0; i < m_n; ++i) {
                const double y = m_y.at(i), x = m_x.at(i);
                if (istNull(y))
                    continue;
                // The first counted point seeds both corners, so the starting values never enter
                // the minimum or maximum.
                if (erster) {
                    x0 = x1 = x;
                    y0 = y1 = y;
                    erster = false;
                    continue;
                }
                x0 = qMin(x0, x);
                x1 = qMax(x1, x);
                y0 = qMin(y0, y);
                y1 = qMax(y1, y);
            }
            d_boundingRect = QRectF(x0, y0, x1 - x0, y1 - y0); // invalid while no point counts
        }
    }
    return d_boundingRect;
}

void TChartReihe::setNullenIgnorieren(bool an)
{
    // Leaving the setting unchanged keeps the cache.
    if (an == m_nullenWeg)
        return;
    m_nullenWeg = an;
    // Toggling changes which points count, so the cached rectangle no longer fits.
    d_boundingRect = QRectF(0.0, 0.0, -1.0, -1.0);
}

void TChartReihe::anhaengen(double x, double y)
{
    // Cutting the arrays to m_n first makes the new point land at index m_n.
    if (m_n < m_x.size()) { // arrays shared with a longer record: keep only what is shown
        m_x.resize(m_n);
        m_y.resize(m_n);
    }
    m_x.append(x);
    m_y.append(y);
    ++m_n;
    if (m_nullenWeg && istNull(y))
        return; // a skipped point leaves the rectangle as it is
    // Only a valid cache is widened; a stale one stays stale until boundingRect rebuilds it.
    if (d_boundingRect.width() >= 0.0) {
        QRectF &r = d_boundingRect;
        if (m_n == 1)
            r = QRectF(x, y, 0, 0);
        else
            r = QRectF(QPointF(qMin(r.left(), x), qMin(r.top(), y)),
                QPointF(qMax(r.right(), x), qMax(r.bottom(), y)));
    }
}

void TChartReihe::loslassen()
{
    // Only the first call records the count, because a repeated call would find m_n already 0.
    if (m_losgelassen < 0)
        m_losgelassen = m_n;
    m_x = TChartValues();
    m_y = TChartValues();
    m_n = 0;
}

void TChartReihe::nachtragen(const TChartValues &x, const TChartValues &y, int anzahl)
{
    // vorher is the count that was held: the one saved by loslassen, or the current one if the
    // arrays were never let go.
    const int vorher = m_losgelassen < 0 ? m_n : m_losgelassen;
    m_losgelassen = -1;
    m_x = x;
    m_y = y;
    m_n = qBound(0, anzahl, qMin(x.size(), y.size()));
    // A shrinking series, or one that held nothing, cannot be widened, since a rectangle only
    // grows by adding points.
    if (d_boundingRect.width() < 0.0 || vorher == 0 || m_n < vorher) {
        d_boundingRect = QRectF(0.0, 0.0, -1.0, -1.0); // computed again when asked for
        return;
    }
    QRectF &r = d_boundingRect;
    // The scan starts at the last held point because its value may have changed: with 100 held and
    // 130 given, it covers indices 99 to 129.
    for (int i = vorher - 1; i < m_n; ++i) {
        const double px = m_x.at(i), py = m_y.at(i);
        if (m_nullenWeg && istNull(py))
            continue;
        r = QRectF(QPointF(qMin(r.left(), px), qMin(r.top(), py)),
            QPointF(qMax(r.right(), px), qMax(r.bottom(), py)));
    }
}

int TChartReihe::vorneLoeschen(double grenze)
{
    int k = 0;
    // Counting stops at the first X at or above grenze, which relies on X never falling.
    while (k < m_n && m_x.at(k) < grenze)
        ++k;
    // With X values 0, 1, 2, 5 and grenze 3, three points go and 3 is returned; with grenze 1 only
    // one point qualifies, so 0 is returned and nothing changes.
    if (k < 2)
        return 0;
    m_x.remove(0, k);
    m_y.remove(0, k);
    m_n -= k;
    // Dropping points can shrink the rectangle, so the cache is reset.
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
    // The curve starts with an empty series and hidden; setAktiv or datenGeaendert show it once it
    // has points.
    setData(new TChartReihe);
    setRenderHint(QwtPlotItem::RenderAntialiased, false);
    setPaintAttribute(QwtPlotCurve::ClipPolygons, true);
    setPaintAttribute(QwtPlotCurve::FilterPoints, true);
    setVisible(false);
}

TChartReihe *TChartKurve::reihe() const
{
    // The cast relies on the data always being a TChartReihe, which the constructor and FeedSeries
    // both set.
    return static_cast<TChartReihe *>(const_cast<TChartKurve *>(this)->data());
}

void TChartKurve::setAktiv(bool aktiv)
{
    m_aktiv = aktiv;
    setVisible(m_aktiv && dataSize() > 0);
}

void TChartKurve::setNullenIgnorieren(bool an)
{
    m_nullenWeg = an;
    // The flag is also kept on the curve, so that FeedSeries can pass it on to each new series.
    reihe()->setNullenIgnorieren(an);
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
    // lower_bound finds the first X at or above lo, and the minus one keeps the neighbour to the
    // left. upper_bound's result is one past hi, which keeps the neighbour to the right.
    from = qMax(from, int(std::lower_bound(xs + from, xs + to + 1, lo) - xs) - 1);
    to = qMin(to, int(std::upper_bound(xs + from, xs + to + 1, hi) - xs));
    // An empty range draws nothing but returns true, so no other way of drawing is tried.
    if (from > to)
        return true;
    const double xs1 = xMap.s1(), xp1 = xMap.p1();
    // A zero X span gives the factor 0, which puts every point into one pixel column.
    const double xf = (xMap.s2() != xMap.s1()) ? (xMap.p2() - xMap.p1()) / (xMap.s2() - xMap.s1()) : 0.0;
    // Per pixel column the first, lowest, highest and last value, mapped once per column.
    QPolygonF poly;
    poly.reserve(int(4 * canvasRect.width()) + 16);
    // The values 5, 2, 9, 4 in one column give the points 5, 2, 9, 4 at one X; a column holding
    // only 3s gives 3, 3.
    auto abschliessen = [&](double px, double erst, double mn, double mx, double letzt) {
        poly << QPointF(px, yMap.transform(erst));
        if (mn != erst || mx != erst)
            poly << QPointF(px, yMap.transform(mn)) << QPointF(px, yMap.transform(mx));
        poly << QPointF(px, yMap.transform(letzt));
    };
    const bool nullenWeg = m_nullenWeg;
    // Leading null points are skipped, so that the first column is seeded by a point that counts.
    while (nullenWeg && from <= to && TChartReihe::istNull(ys[from]))
        ++from;
    if (from > to)
        return true;
    double px = xp1 + (xs[from] - xs1) * xf;
    // The column is the floored pixel X, and px, the position of the column's first point, is used
    // for all of its points.
    long spalte = long(std::floor(px));
    double erst = ys[from], mn = erst, mx = erst, letzt = erst;
    for (int i = from + 1; i <= to; ++i) {
        const double y = ys[i];
        if (nullenWeg && TChartReihe::istNull(y))
            continue;
        const double x = xp1 + (xs[i] - xs1) * xf;
        const long s = long(std::floor(x));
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
    // The last column is never closed inside the loop, so it is flushed here.
    abschliessen(px, erst, mn, mx, letzt);
    p->save();
    QPen pen = this->pen();
    // A cosmetic pen keeps the line width in pixels whatever the painter's transform.
    pen.setCosmetic(true);
    p->setPen(pen);
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setClipRect(canvasRect.adjusted(-1, -1, 1, 1));
    p->drawPolyline(poly);
    p->restore();
    return true;
}

bool TChartKurve::zeichneOhneNullen(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
    const QRectF &canvasRect, int from, int to, bool stufen) const
{
    if (!m_nullenWeg)
        return false;
    const TChartReihe *r = reihe();
    const double *xs = r->x().constData();
    const double *ys = r->y().constData();
    // Without any null point in the range, Qwt's own drawing is used.
    if (std::none_of(ys + from, ys + to + 1, TChartReihe::istNull))
        return false;
    // The line joins the points either side of a null point; stairs hold the value until the next
    // point that counts.
    QPolygonF poly;
    poly.reserve(2 * (to - from + 1));
    for (int i = from; i <= to; ++i) {
        if (TChartReihe::istNull(ys[i]))
            continue;
        const QPointF pt(xMap.transform(xs[i]), yMap.transform(ys[i]));
        // For stairs, the previous value is held across to the new X before the line rises or
        // falls to the new point.
        if (stufen && !poly.isEmpty())
            poly << QPointF(pt.x(), poly.last().y());
        poly << pt;
    }
    // Fewer than two points draw nothing, but the call still counts as handled.
    if (poly.size() < 2)
        return true;
    p->save();
    QPen pen = this->pen();
    pen.setCosmetic(true);
    p->setPen(pen);
    p->setClipRect(canvasRect.adjusted(-1, -1, 1, 1));
    p->drawPolyline(poly);
    p->restore();
    return true;
}

void TChartKurve::drawSeries(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
    const QRectF &canvasRect, int from, int to) const
{
    // A negative to means up to the last sample.
    const int bis = to < 0 ? int(dataSize()) - 1 : to;
    QwtPlotCurve::drawSeries(p, xMap, yMap, canvasRect, from, to);
    // A draw starting at 0 sets the mark; a partial draw only moves it forward.
    m_gezeichnetBis = from <= 0 ? bis : qMax(m_gezeichnetBis, bis);
}

void TChartKurve::drawLines(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
    const QRectF &canvasRect, int from, int to) const
{
    // Column reduction is tried first, then null skipping, and Qwt only draws when both decline.
    if (!zeichneVerdichtet(p, xMap, yMap, canvasRect, from, to)
        && !zeichneOhneNullen(p, xMap, yMap, canvasRect, from, to, false))
        QwtPlotCurve::drawLines(p, xMap, yMap, canvasRect, from, to);
}

void TChartKurve::drawSteps(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
    const QRectF &canvasRect, int from, int to) const
{
    if (!zeichneVerdichtet(p, xMap, yMap, canvasRect, from, to)
        && !zeichneOhneNullen(p, xMap, yMap, canvasRect, from, to, true))
        QwtPlotCurve::drawSteps(p, xMap, yMap, canvasRect, from, to);
}

void FeedSeries(TChartKurve *kurve, int anzahl, const TChartValues &x, const TChartValues &y)
{
    if (!kurve)
        return;
    if (anzahl <= 0) {
        // Deactivated; the points of an earlier test must not come back with the next display pass.
        auto *r = new TChartReihe;
        r->setNullenIgnorieren(kurve->nullenIgnorieren());
        kurve->setData(r);
        kurve->setVisible(false);
        return;
    }
    auto *r = new TChartReihe(x, y, anzahl);
    r->setNullenIgnorieren(kurve->nullenIgnorieren());
    kurve->setData(r);
    kurve->datenGeaendert();
    // The plot is null while the curve is not attached to one.
    if (QwtPlot *p = kurve->plot())
        p->updateAxes();
}

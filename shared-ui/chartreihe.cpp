#include "chartreihe.h"

#include <QPainter>
#include <QPolygonF>
#include <qwt_plot.h>
#include <qwt_scale_map.h>

TChartReihe::TChartReihe(const TChartValues &x, const TChartValues &y, int anzahl)
    : m_x(x)
    , m_y(y)
    , m_n(qBound(0, anzahl, qMin(x.size(), y.size())))
{ }

QRectF TChartReihe::boundingRect() const
{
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
    int k = 0;
    while (k < m_n && m_x.at(k) < grenze)
        ++k;
    if (k < 2)
        return 0;
    m_x.remove(0, k);
    m_y.remove(0, k);
    m_n -= k;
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
    setData(new TChartReihe);
    setRenderHint(QwtPlotItem::RenderAntialiased, false);
    setPaintAttribute(QwtPlotCurve::ClipPolygons, true);
    setPaintAttribute(QwtPlotCurve::FilterPoints, true);
    setVisible(false);
}

TChartReihe *TChartKurve::reihe() const
{
    return static_cast<TChartReihe *>(const_cast<TChartKurve *>(this)->data());
}

void TChartKurve::setAktiv(bool aktiv)
{
    m_aktiv = aktiv;
    setVisible(m_aktiv && dataSize() > 0);
}

void TChartKurve::datenGeaendert()
{
    setVisible(m_aktiv && dataSize() > 0);
}

bool TChartKurve::zeichneVerdichtet(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
    const QRectF &canvasRect, int from, int to) const
{
    const int n = to - from + 1;
    // Sparse data (or a zoom into a few points) are drawn point by point.
    if (n < 4 * qMax(1.0, canvasRect.width()))
        return false;
    const TChartReihe *r = reihe();
    const TChartValues &xs = r->x(), &ys = r->y();
    QPolygonF poly;
    poly.reserve(int(4 * canvasRect.width()) + 8);
    int spalte = std::numeric_limits<int>::min();
    double erstY = 0, minY = 0, maxY = 0, letztY = 0, px = 0;
    auto spalteAbschliessen = [&] {
        if (spalte == std::numeric_limits<int>::min())
            return;
        poly << QPointF(px, erstY);
        if (minY != erstY || maxY != erstY) {
            poly << QPointF(px, minY) << QPointF(px, maxY);
        }
        poly << QPointF(px, letztY);
    };
    for (int i = from; i <= to; ++i) {
        const double x = xMap.transform(xs.at(i));
        const double y = yMap.transform(ys.at(i));
        const int s = int(std::floor(x));
        if (s != spalte) {
            spalteAbschliessen();
            spalte = s;
            px = x;
            erstY = minY = maxY = letztY = y;
        } else {
            minY = qMin(minY, y);
            maxY = qMax(maxY, y);
            letztY = y;
        }
    }
    spalteAbschliessen();
    p->save();
    p->setPen(pen());
    p->setClipRect(canvasRect.adjusted(-1, -1, 1, 1));
    p->drawPolyline(poly);
    p->restore();
    return true;
}

void TChartKurve::drawLines(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
    const QRectF &canvasRect, int from, int to) const
{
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
    if (anzahl <= 0) {
        // Deactivated; the points of an earlier test must not come back with the next display pass.
        kurve->setData(new TChartReihe);
        kurve->setVisible(false);
        return;
    }
    kurve->setData(new TChartReihe(x, y, anzahl));
    kurve->datenGeaendert();
    if (QwtPlot *p = kurve->plot())
        p->updateAxes();
}

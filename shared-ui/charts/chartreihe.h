#pragma once
// Chart series on our own value arrays: the arrays are shared with the chart record (no point is
// copied), the bounding rectangle is computed once per hand-over, and dense series are drawn with
// one vertical stroke per pixel column (first, lowest, highest and last value of the column).
#include "messdaten.h"

#include <cmath>

#include <qwt_plot_curve.h>
#include <qwt_series_data.h>

// X and Y arrays of one series, `anzahl` points of them. Live series append and drop points.
class TChartReihe : public QwtSeriesData<QPointF>
{
public:
    TChartReihe() = default;
    TChartReihe(const TChartValues &x, const TChartValues &y, int anzahl);
    size_t size() const override { return size_t(m_n); }
    QPointF sample(size_t i) const override { return QPointF(m_x.at(int(i)), m_y.at(int(i))); }
    QRectF boundingRect() const override;

    // Null points (Y of 0, the value of a missing measurement, or not a number) are left out of
    // the bounding rectangle when they are skipped in drawing.
    void setNullenIgnorieren(bool an);
    bool nullenIgnorieren() const { return m_nullenWeg; }
    static bool istNull(double y) { return y == 0.0 || !std::isfinite(y); }

    void anhaengen(double x, double y);
    // Drops the leading points whose X is below grenze when there are at least two of them;
    // returns the number dropped.
    int vorneLoeschen(double grenze);
    void leeren();
    // A running test's record grows under the series: loslassen() lets go of the arrays (the
    // series shows nothing meanwhile), so that the record can append to them without copying
    // them; nachtragen() takes the grown arrays back and widens the bounding rectangle by the
    // points from the last one held on (that one may have changed: a compacted point takes the
    // running mean of its rows), instead of going over all points again.
    void loslassen();
    void nachtragen(const TChartValues &x, const TChartValues &y, int anzahl);
    const TChartValues &x() const { return m_x; }
    const TChartValues &y() const { return m_y; }

private:
    TChartValues m_x, m_y;
    int m_n = 0;
    int m_losgelassen = -1; // points held before loslassen(); -1: holding its arrays
    bool m_nullenWeg = false;
};

// A value-history curve: line or stairs, and the column reduction for dense data (the X values
// must not fall, which holds for cycle numbers and for arrival times).
class TChartKurve : public QwtPlotCurve
{
public:
    explicit TChartKurve(const QString &titel);
    TChartReihe *reihe() const;
    // Shown when the display rule allows it and the series has points.
    void setAktiv(bool aktiv);
    bool aktiv() const { return m_aktiv; }
    void datenGeaendert(); // after the points changed: visible state follows
    // "Ignorenulls": null points are skipped, the line joins the points either side of them.
    void setNullenIgnorieren(bool an);
    bool nullenIgnorieren() const { return m_nullenWeg; }
    // Index of the last point drawn on the screen so far (-1: none); a live chart adds the points
    // after it to its drawing instead of drawing everything again.
    int gezeichnetBis() const { return m_gezeichnetBis; }

    void drawSeries(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
        int from, int to) const override;

protected:
    void drawLines(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
        int from, int to) const override;
    void drawSteps(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
        int from, int to) const override;

private:
    bool zeichneVerdichtet(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
        const QRectF &canvasRect, int from, int to) const;
    // Sparse points without the null points, as lines or stairs; false when there is no null point.
    bool zeichneOhneNullen(QPainter *p, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
        const QRectF &canvasRect, int from, int to, bool stufen) const;
    bool m_aktiv = true;
    bool m_nullenWeg = false;
    mutable int m_gezeichnetBis = -1;
};

// Hands count points of two arrays to a curve without copying them. count 0 deactivates the
// curve (its old points stay untouched); otherwise the curve is shown when its display rule
// allows it. The plot is told to recompute its axes.
void FeedSeries(TChartKurve *kurve, int anzahl, const TChartValues &x, const TChartValues &y);

#include "achsenplot.h"

#include <qwt_scale_draw.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

TAchsenPlot::TAchsenPlot(QWidget *parent)
    : QwtPlot(parent)
{ }

bool TAchsenPlot::ganz(int achse) const
{
    const Position &p = m_pos[size_t(achse)];
    return p.start <= 0 && p.ende >= 100;
}

void TAchsenPlot::setAchsenPosition(int achse, double start, double ende)
{
    if (achse < 0 || achse >= QwtPlot::axisCnt)
        return;
    start = qBound(0.0, start, 100.0);
    ende = qBound(0.0, ende, 100.0);
    if (ende <= start) // nothing left to draw in: the whole area
        start = 0, ende = 100;
    Position &p = m_pos[size_t(achse)];
    if (p.start == start && p.ende == ende)
        return;
    p.start = start;
    p.ende = ende;
    updateLayout();
}

QwtScaleMap TAchsenPlot::canvasMap(int achse) const
{
    QwtScaleMap m = QwtPlot::canvasMap(achse);
    if (achse < 0 || achse >= QwtPlot::axisCnt || ganz(achse) || !axisEnabled(achse))
        return m;
    const Position &p = m_pos[size_t(achse)];
    if (achse == yLeft || achse == yRight) {
        // p1 is the bottom, p2 the top of the area; positions count from the top.
        const double oben = m.p2(), h = m.p1() - m.p2();
        m.setPaintInterval(oben + h * p.ende / 100.0, oben + h * p.start / 100.0);
    } else {
        const double links = m.p1(), b = m.p2() - m.p1();
        m.setPaintInterval(links + b * p.start / 100.0, links + b * p.ende / 100.0);
    }
    return m;
}

void TAchsenPlot::updateLayout()
{
    QwtPlot::updateLayout();
    skalenAnpassen();
}

void TAchsenPlot::replot()
{
    // A new scale division lays the axis widget out again over the whole area.
    QwtPlot::replot();
    skalenAnpassen();
}

void TAchsenPlot::skalenAnpassen()
{
    for (int a = 0; a < QwtPlot::axisCnt; ++a) {
        if (!axisEnabled(a))
            continue;
        Position &p = m_pos[size_t(a)];
        QwtScaleDraw *d = axisScaleDraw(a);
        // The axis widget places its scale over the whole area whenever it lays itself out; what
        // we set ourselves is shortened from that place, never again from the shortened one.
        if (d->length() != p.laengeGesetzt || d->pos() != p.posGesetzt) {
            p.posBreit = d->pos();
            p.laengeBreit = d->length();
        }
        if (p.laengeBreit < 0)
            continue;
        const double l = p.laengeBreit;
        QPointF pos = p.posBreit;
        // Both kinds of axis run from pos over their length, from the top or from the left.
        if (a == yLeft || a == yRight)
            pos.ry() += l * p.start / 100.0;
        else
            pos.rx() += l * p.start / 100.0;
        const double laenge = l * (p.ende - p.start) / 100.0;
        if (d->pos() != pos || d->length() != laenge) {
            d->move(pos);
            d->setLength(laenge);
            axisWidget(a)->update();
        }
        p.posGesetzt = d->pos();
        p.laengeGesetzt = d->length();
    }
}

/*
 * Labels axis values through AchsenText and builds tick divisions for logarithmic axes;
 * ZahlskalenSetzen gives each of a plot's four axes its own TZahlSkala, which the plot then owns.
 */
#include "zahlskala.h"

#include "zahlformat.h"

#include <qwt_plot.h>

QwtText TZahlSkala::label(double wert) const
{
    return QwtText(AchsenText(wert));
}

void ZahlskalenSetzen(QwtPlot *plot)
{
    for (int achse : { QwtPlot::xBottom, QwtPlot::yLeft, QwtPlot::yRight, QwtPlot::xTop })
        plot->setAxisScaleDraw(achse, new TZahlSkala);
}

#include <qwt_scale_div.h>

#include <cmath>

QwtScaleDiv LogTeilung(double von, double bis)
{
    // A range that is not positive and increasing gets a division without ticks, and the negated
    // tests send NaN there too.
    if (!(von > 0) || !(bis > von))
        return QwtScaleDiv(von, bis);
    QList<double> gross, klein;
    const int e0 = int(std::floor(std::log10(von))), e1 = int(std::ceil(std::log10(bis)));
    // within one decade every digit; up to two decades 1, 2, 5; three decades 1, 3; more the
    // decades alone
    const double dekaden = std::log10(bis / von);
    for (int e = e0; e <= e1; ++e)
        for (int m = 1; m <= 9; ++m) {
            const double t = m * std::pow(10.0, e);
            // The 1e-9 margin keeps end ticks that pow rounds to just outside the range. Example 1
            // to 50: dekaden is 1.7, so the majors are 1, 2, 5, 10, 20, 50 and the minors 3, 4, 6
            // to 9, 30, 40.
            if (t < von * (1 - 1e-9) || t > bis * (1 + 1e-9))
                continue;
            if (m == 1 || dekaden <= 1 || (dekaden <= 2 && (m == 2 || m == 5))
                || (dekaden > 2 && dekaden <= 3 && m == 3))
                gross << t;
            else
                klein << t;
        }
    QwtScaleDiv div(von, bis);
    div.setTicks(QwtScaleDiv::MajorTick, gross);
    div.setTicks(QwtScaleDiv::MinorTick, klein);
    return div;
}

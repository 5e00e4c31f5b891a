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

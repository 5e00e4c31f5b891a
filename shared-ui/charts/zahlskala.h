#pragma once
// Axis labels in the process number format (zahlformat.h): decimal comma, thousands grouped,
// no trailing zeros; the evaluation's charts and the report's charts use it on every axis.
#include <qwt_scale_draw.h>

class QwtPlot;

class TZahlSkala : public QwtScaleDraw
{
public:
    QwtText label(double wert) const override;
};

// The number scale on the bottom and the left axis (and the right one when it is shown).
void ZahlskalenSetzen(QwtPlot *plot);

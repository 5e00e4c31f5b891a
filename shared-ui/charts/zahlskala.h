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

class QwtScaleDiv;
// Major ticks of a logarithmic axis from `von` to `bis` (> 0): the decades, with 2 and 5 between
// them while the range spans at most two decades and 3 over three, so that a narrow range still
// reads (1.000, 2.000, 5.000, 10.000 rather than one lone label).
QwtScaleDiv LogTeilung(double von, double bis);

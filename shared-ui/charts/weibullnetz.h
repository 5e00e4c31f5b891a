#pragma once
// The Weibull probability plot, drawn by one routine for the admin's "Statistik" and the test
// report: probability axis ln(−ln(1 − F)) labelled with F in percent, cycles on a logarithmic
// axis, failures at Bernard's ranks adjusted for the suspensions, suspensions as marks on the lower
// edge, the fitted line with its 90 % band (delta method on log N).
#include "weibull.h"

#include <vector>

class QwtPlot;

// Axes, scales and titles of an empty plot.
void WeibullNetzEinrichten(QwtPlot *plot);
// Removes the plot's curves and draws the devices (cycles, failure or suspension) and the fit
// (when w.ok()). Does not replot. false: no device with cycles above zero (nothing drawn).
bool WeibullNetzZeichnen(QwtPlot *plot, const std::vector<double> &zyklen, const std::vector<bool> &ausfall,
    const auswertung::WeibullAuswertung &w);

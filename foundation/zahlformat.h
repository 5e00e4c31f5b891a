#pragma once
// Numbers as a person reads them, one rule for the evaluation's charts, tables, CSV files and the
// report: the process decimal separator (DecimalSeparator(), "," by default); cycles as whole
// numbers, grouped by thousands with "." on screen and on paper (a narrow space when the decimal
// separator is "." itself) and without grouping in files; measured quantities with a fixed number
// of significant digits per kind; percentages with one decimal. Nothing here depends on the
// machine's locale.
#include <QString>

enum class Zahlart {
    Zyklen,      // whole cycles
    Prozent,     // one decimal
    Temperatur,  // °C, K: 3 significant digits
    Spannung,    // mV, V: 4
    Rth,         // K/W: 4
    Leistung,    // W: 4
    Zeit,        // s: 3
    Kapazitaet,  // Ws/K: 3
    Form,        // Weibull shape, exponents: 3
    Allgemein,   // 4
    Likelihood,  // log-likelihood: 6
};

// Significant digits of a kind (0 for cycles: whole numbers).
int ZahlartStellen(Zahlart art);

// Screen and paper: "12.345" cycles, "63,2 %", "0,1801" K/W, "125" °C, "80,0" K; "–" for a value that is
// not finite.
QString ZahlText(double v, Zahlart art);
// Files (CSV): the same digits without grouping, so that every spreadsheet reads the number.
QString ZahlTextDatei(double v, Zahlart art);
// "a … b" of one kind.
QString IntervallText(double unten, double oben, Zahlart art);

// Cycles rounded to whole, grouped by thousands unless `gruppieren` is false.
QString ZyklenText(double zyklen, bool gruppieren = true);
// Percent with one decimal and " %"; `vorzeichen` puts "+" before a positive value.
QString ProzentText(double prozent, bool vorzeichen = false);
// A value with `stellen` significant digits: fixed point for 1e-4 <= |v| < 1e12 ("0,0001234",
// "8.123"), scientific outside ("1,23e-05"); grouping of the whole part unless `gruppieren` is false.
QString SignifikantText(double v, int stellen, bool gruppieren = true);
// Fixed decimals ("12,50"), grouped whole part unless `gruppieren` is false.
QString FestText(double v, int nachkomma, bool gruppieren = true);
// Tick labels of a chart axis: the shortest text of the tick value (no trailing zeros), whole part
// grouped ("0,5", "2.000", "1e-05").
QString AchsenText(double v);

// The thousands separator in use ("." with a decimal comma, a narrow space otherwise).
QChar Tausendertrenner();

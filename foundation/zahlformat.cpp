/*
 * Turns doubles into display and file texts without the machine locale. Every path prints the
 * number with QString::number in the C locale, then swaps "." for the process decimal separator
 * and, where asked, puts the thousands separator into the whole part. ZahlText and ZahlTextDatei
 * choose the rule per Zahlart: cycles go through ZyklenText, percentages get one fixed decimal,
 * and all other kinds go through SignifikantText with ZahlartStellen digits. Every public text
 * function returns "–" for a value that is not finite.
 */
#include "zahlformat.h"

#include "processenv.h"

#include <cmath>

namespace {

// "-1234567" -> "-1.234.567"
QString gruppiert(const QString &ganz)
{
    const bool minus = ganz.startsWith(QLatin1Char('-'));
    QString ziffern = minus ? ganz.mid(1) : ganz;
    // Separators are inserted from the right: for "1234567" i is 4, then 1, giving "1.234.567".
    // The sign is split off first so it never counts as a digit.
    for (int i = ziffern.size() - 3; i > 0; i -= 3)
        ziffern.insert(i, Tausendertrenner());
    return minus ? QLatin1Char('-') + ziffern : ziffern;
}

// A C-locale fixed-point text ("-1234.50") in the process format.
QString formatieren(const QString &c, bool gruppieren)
{
    QString ganz = c, rest;
    const int punkt = c.indexOf(QLatin1Char('.'));
    if (punkt >= 0) {
        ganz = c.left(punkt);
        // rest holds the process separator followed by the decimals, or stays empty when there are
        // none.
        rest = QString(DecimalSeparator()) + c.mid(punkt + 1);
    }
    // For example, -0.001 with 2 decimals prints "-0.00", and rest ",00" has two zeros in three
    // characters, so the whole part becomes "0".
    if (ganz == QLatin1String("-0") && rest.count(QLatin1Char('0')) == rest.size() - 1)
        ganz = QStringLiteral("0"); // no "-0,00"
    return (gruppieren ? gruppiert(ganz) : ganz) + rest;
}

QString exponent(double v, int stellen)
{
    // 'e' with stellen-1 decimals gives stellen significant digits: 1.23456789e15 with 6 prints
    // "1.23457e+15" before the separator swap.
    return QString::number(v, 'e', std::max(0, stellen - 1)).replace(QLatin1Char('.'), DecimalSeparator());
}

QString nichtEndlich() { return QStringLiteral("–"); }

} // namespace

QChar Tausendertrenner()
{
    // Grouping with "." would clash with a decimal point, so the narrow space is used then.
    return DecimalSeparator() == QLatin1Char('.') ? QChar(0x202F) : QLatin1Char('.');
}

int ZahlartStellen(Zahlart art)
{
    switch (art) {
    case Zahlart::Zyklen:
        return 0;
    case Zahlart::Prozent:
        return 1;
    case Zahlart::Temperatur:
    case Zahlart::Zeit:
    case Zahlart::Kapazitaet:
    case Zahlart::Form:
        return 3;
    case Zahlart::Likelihood:
        return 6;
    case Zahlart::Spannung:
    case Zahlart::Rth:
    case Zahlart::Leistung:
    case Zahlart::Allgemein:
        break;
    }
    // Spannung, Rth, Leistung and Allgemein get 4 digits.
    return 4;
}

QString FestText(double v, int nachkomma, bool gruppieren)
{
    if (!std::isfinite(v))
        return nichtEndlich();
    // From 1e15 up, fixed point is dropped in favour of scientific notation with 6 significant
    // digits.
    if (std::abs(v) >= 1e15)
        return exponent(v, 6);
    return formatieren(QString::number(v, 'f', std::max(0, nachkomma)), gruppieren);
}

QString SignifikantText(double v, int stellen, bool gruppieren)
{
    if (!std::isfinite(v))
        return nichtEndlich();
    stellen = std::max(1, stellen);
    if (v == 0)
        return QStringLiteral("0");
    const double a = std::abs(v);
    if (a < 1e-4 || a >= 1e12)
        return exponent(v, stellen);
    // rounded to the digits first, so that 9,99996 with 4 digits becomes "10,00", not "10,000"
    const int ordnung = int(std::floor(std::log10(a)));
    const double teiler = std::pow(10.0, ordnung - stellen + 1);
    // For example, 0.00123456 with 3 digits gives ordnung -3 and teiler 1e-5, so r =
    // round(123.456)·1e-5 = 0.00123; neueOrdnung is -3, which gives 3-1+3 = 5 decimals: "0,00123".
    const double r = std::round(v / teiler) * teiler;
    const int neueOrdnung = int(std::floor(std::log10(std::abs(r))));
    return FestText(r, std::max(0, stellen - 1 - neueOrdnung), gruppieren);
}

QString ZyklenText(double zyklen, bool gruppieren)
{
    if (!std::isfinite(zyklen))
        return nichtEndlich();
    // llround rounds halves away from zero: 1234.5 becomes 1235, grouped "1.235".
    return formatieren(QString::number(std::llround(zyklen)), gruppieren);
}

QString ProzentText(double prozent, bool vorzeichen)
{
    if (!std::isfinite(prozent))
        return nichtEndlich();
    QString t = FestText(prozent, 1);
    // The "+" depends on the value rounded to tenths, so 0.04 prints "0,0 %" with no sign.
    if (vorzeichen && !t.startsWith(QLatin1Char('-')) && std::round(prozent * 10) != 0)
        t.prepend(QLatin1Char('+'));
    return t + QStringLiteral(" %");
}

QString ZahlText(double v, Zahlart art)
{
    switch (art) {
    case Zahlart::Zyklen:
        return ZyklenText(v);
    case Zahlart::Prozent:
        return FestText(v, 1);
    default:
        return SignifikantText(v, ZahlartStellen(art));
    }
}

QString ZahlTextDatei(double v, Zahlart art)
{
    switch (art) {
    case Zahlart::Zyklen:
        return ZyklenText(v, false);
    case Zahlart::Prozent:
        return FestText(v, 1, false);
    default:
        return SignifikantText(v, ZahlartStellen(art), false);
    }
}

QString IntervallText(double unten, double oben, Zahlart art)
{
    return ZahlText(unten, art) + QStringLiteral(" … ") + ZahlText(oben, art);
}

QString AchsenText(double v)
{
    if (!std::isfinite(v))
        return nichtEndlich();
    const double a = std::abs(v);
    if (a < 1e-15) // the noise of a linear axis' zero tick
        return QStringLiteral("0");
    if (a < 1e-4 || a >= 1e12)
        return QString::number(v, 'g', 6).replace(QLatin1Char('.'), DecimalSeparator());
    // 12 significant digits hide the noise of tick arithmetic (0,30000000000000004)
    return formatieren(QString::number(v, 'g', 12), true);
}

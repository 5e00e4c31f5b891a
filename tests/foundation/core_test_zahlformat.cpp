// The one number format of the evaluation's charts, tables, files and report.
#include "processenv.h"
#include "zahlformat.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// An English default locale groups with ','; every expected text below uses '.', so the result
// must not depend on the locale.
class Zahlformat : public ::testing::Test
{
protected:
    // The machine's locale must not matter: an English default locale groups with ",".
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetDecimalSeparator(QLatin1Char(','));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        SetDecimalSeparator(QLatin1Char(','));
    }
};

// Each case pairs a value and kind with its expected screen text and file text.
struct Fall {
    double wert;
    Zahlart art;
    const char *schirm;
    const char *datei;
};

TEST_F(Zahlformat, KindsOnScreenAndInFiles)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // On screen, thousands are grouped with '.', while file text is never grouped. Zyklen rounds
    // to whole numbers (6145.57 gives 6.146 and 6146). Rth keeps four significant digits
    // (0.000123456 gives 0,0001235), and 9.99996 rounds up to 10,00. NaN shows as a dash.
    const Fall faelle[] = {
        { 6145.57, Zahlart::Zyklen, "6.146", "6146" },
        { 10455.7, Zahlart::Zyklen, "10.456", "10456" },
        { 2000, Zahlart::Zyklen, "2.000", "2000" },
        { 999, Zahlart::Zyklen, "999", "999" },
        { 1234567, Zahlart::Zyklen, "1.234.567", "1234567" },
        { -1500, Zahlart::Zyklen, "-1.500", "-1500" },
        { 63.2121, Zahlart::Prozent, "63,2", "63,2" },
        { 0.18012345, Zahlart::Rth, "0,1801", "0,1801" },
        { 0.000123456, Zahlart::Rth, "0,0001235", "0,0001235" },
        { 9.99996, Zahlart::Rth, "10,00", "10,00" },
        { 125.34, Zahlart::Temperatur, "125", "125" },
        { 80, Zahlart::Temperatur, "80,0", "80,0" },
        { 8123.4, Zahlart::Allgemein, "8.123", "8123" },
        { 123456, Zahlart::Spannung, "123.500", "123500" },
        { 4.5237, Zahlart::Form, "4,52", "4,52" },
        { -0.00001, Zahlart::Zeit, "-1,00e-05", "-1,00e-05" },
        { 0, Zahlart::Rth, "0", "0" },
        { -1234.5678, Zahlart::Likelihood, "-1.234,57", "-1234,57" },
        { nan, Zahlart::Rth, "–", "–" },
    };
    for (const Fall &f : faelle) {
        EXPECT_EQ(ZahlText(f.wert, f.art), QString::fromUtf8(f.schirm)) << f.wert;
        EXPECT_EQ(ZahlTextDatei(f.wert, f.art), QString::fromUtf8(f.datei)) << f.wert;
    }
}

TEST_F(Zahlformat, AxisTicksPercentagesAndIntervals)
{
    // Axis text hides binary error (0.1 + 0.2 gives "0,3"), shows 1e-16 as "0", and uses exponent
    // form for 1e-05.
    const std::pair<double, const char *> achse[] = {
        { 2000, "2.000" },
        { 10000, "10.000" },
        { 100000, "100.000" },
        { 0.5, "0,5" },
        { 0.1 + 0.2, "0,3" },
        { 1e-05, "1e-05" },
        { 1, "1" },
        { -2.5, "-2,5" },
        { 1e-16, "0" },
    };
    for (const auto &[v, text] : achse)
        EXPECT_EQ(AchsenText(v), QString::fromUtf8(text)) << v;
    // Percentages get one decimal and " %". The signed form adds '+', but -0.04 rounds to "0,0 %"
    // with no sign.
    EXPECT_EQ(ProzentText(63.2121), QStringLiteral("63,2 %"));
    EXPECT_EQ(ProzentText(5, true), QStringLiteral("+5,0 %"));
    EXPECT_EQ(ProzentText(-0.04, true), QStringLiteral("0,0 %"));
    // Both ends are formatted by kind and joined by an ellipsis.
    EXPECT_EQ(IntervallText(6145.57, 10455.7, Zahlart::Zyklen), QStringLiteral("6.146 … 10.456"));
}

TEST_F(Zahlformat, ADecimalPointGroupsWithANarrowSpace)
{
    // With '.' as the decimal point, grouping switches to a narrow no-break space (U+202F), so a
    // group cannot be mistaken for decimals.
    SetDecimalSeparator(QLatin1Char('.'));
    EXPECT_EQ(ZahlText(12345.6, Zahlart::Zyklen), QStringLiteral("12\u202F346"));
    EXPECT_EQ(ZahlText(1234.56, Zahlart::Allgemein), QStringLiteral("1\u202F235"));
    EXPECT_EQ(ZahlText(0.5, Zahlart::Rth), QStringLiteral("0.5000"));
}

} // namespace

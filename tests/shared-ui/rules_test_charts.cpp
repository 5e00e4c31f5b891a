// Rules of the charts without widgets: the client's sliding time window and the title rule.
#include "chartdaten.h"
#include "charteinstellungen.h"
#include "werteverlauf.h"

#include <gtest/gtest.h>

namespace {

double zeit(int stunde, int minute, int tag = 0)
{
    return DatumZahl(QDateTime(QDate(2025, 6, 2).addDays(tag), QTime(stunde, minute)));
}

QString uhr(double z)
{
    return DatumAusZahl(z).toString(QStringLiteral("d. HH:mm"));
}

TEST(Zeitfenster, GrowsInStepsThenMovesInWholeHours)
{
    struct Fall {
        int h; // hours shown
        double l; // latest record
        const char *s, *e; // window afterwards
        bool loeschen;
    };
    // Cleared at 10:20 on day 2; the cases run one after the other on the same window.
    const Fall faelle12[] = {
        { 12, zeit(10, 25), "2. 10:20", "2. 11:20", false },
        { 12, zeit(11, 30), "2. 10:20", "2. 12:20", false },
        { 12, zeit(15, 0), "2. 10:20", "2. 16:20", false }, // 6-hour step
        { 12, zeit(22, 40), "2. 11:00", "2. 23:00", true }, // past 12 hours: next full hour
        { 12, zeit(23, 0), "2. 11:00", "2. 23:00", false }, // exactly at E: unchanged
        { 12, zeit(0, 10, 1), "2. 13:00", "3. 01:00", true },
    };
    TZeitfenster f;
    f.S = f.E = f.L = zeit(10, 20);
    f.H = 12;
    for (const Fall &c : faelle12) {
        SCOPED_TRACE(uhr(c.l).toStdString());
        f.L = c.l;
        bool loeschen = false;
        ZeitfensterWeiter(f, &loeschen);
        EXPECT_EQ(uhr(f.S), QString::fromLatin1(c.s));
        EXPECT_EQ(uhr(f.E), QString::fromLatin1(c.e));
        EXPECT_EQ(loeschen, c.loeschen);
    }

    // One hour shown: no intermediate steps.
    TZeitfenster g;
    g.S = g.E = g.L = zeit(10, 20);
    g.H = 1;
    g.L = zeit(10, 21);
    EXPECT_TRUE(ZeitfensterWeiter(g, nullptr));
    EXPECT_EQ(uhr(g.E), QStringLiteral("2. 11:20"));
    g.L = zeit(11, 45);
    bool loeschen = false;
    ZeitfensterWeiter(g, &loeschen);
    EXPECT_EQ(uhr(g.S), QStringLiteral("2. 11:00"));
    EXPECT_EQ(uhr(g.E), QStringLiteral("2. 12:00"));
    EXPECT_TRUE(loeschen);

    // No data yet: nothing moves.
    TZeitfenster leer;
    leer.S = leer.E = zeit(9, 0);
    leer.L = 0;
    EXPECT_FALSE(ZeitfensterWeiter(leer, nullptr));
}

TEST(ChartTitel, FirstMarkersReplacedCaseIgnoredShownByTheRule)
{
    const QDate heute(2025, 7, 4);
    struct Fall {
        const char *text;
        bool nurBeiDruck, drucken;
        const char *erwartet;
        bool gezeigt;
    };
    const Fall faelle[] = {
        { "C1 #VN", false, false, "C1 V-12", true },
        { "C1 #vn / #VN", false, false, "C1 V-12 / #VN", true }, // only the first one
        { "TI #Vn am #d", false, false, "TI V-12 am 04.07.2025", true },
        { "C1 #VN", true, false, "", false }, // titles only when printing
        { "C1 #VN", true, true, "C1 V-12", true }, { "   ", false, true, "", false }, // blank: no title
    };
    for (const Fall &c : faelle) {
        SCOPED_TRACE(c.text);
        bool gezeigt = !c.gezeigt;
        EXPECT_EQ(ChartTitel(QString::fromLatin1(c.text), QStringLiteral("V-12"), heute, c.nurBeiDruck,
                      c.drucken, &gezeigt),
            QString::fromLatin1(c.erwartet));
        EXPECT_EQ(gezeigt, c.gezeigt);
    }
}

} // namespace

#include "abkuehlkurven.h"

namespace {

TEST(Zeitachse, LabelsUpToTheFirstEntryAboveTheEnd)
{
    // A data maximum of 300 ms: labels up to "500 ms", the axis ends at 499.9 ms.
    TZeitachse a = ZeitachseBeschriften(0.005, 300);
    ASSERT_FALSE(a.labels.isEmpty());
    EXPECT_EQ(a.labels.first().second, QStringLiteral("10 µs")); // 5 µs is the start, not above it
    EXPECT_EQ(a.labels.last().second, QStringLiteral("500 ms"));
    EXPECT_DOUBLE_EQ(a.ende, 499.9);
    EXPECT_DOUBLE_EQ(a.start, 0.005);
    // A zoomed range inside the table.
    a = ZeitachseBeschriften(1.5, 8);
    ASSERT_EQ(a.labels.size(), 3);
    EXPECT_EQ(a.labels.at(0).second, QStringLiteral("2,0 ms"));
    EXPECT_EQ(a.labels.at(2).second, QStringLiteral("10 ms"));
    EXPECT_DOUBLE_EQ(a.ende, 9.9);
    // Beyond the table: the end stays; an end below the start is lifted just above it.
    EXPECT_DOUBLE_EQ(ZeitachseBeschriften(0.005, 900000).ende, 900000);
    EXPECT_DOUBLE_EQ(ZeitachseBeschriften(5, 5.05).ende, 9.9);
    EXPECT_DOUBLE_EQ(ZeitachseBeschriften(0.95, 0.2).ende, 0.951);
}

TEST(Zeitachse, ZoomFormatsByRangeWidth)
{
    struct Fall {
        double breite;
        const char *format;
    } faelle[] = { { 0.1, "0.000" }, { 1, "0.00" }, { 10, "0.0" }, { 300, "0" }, { 199.9, "0.0" } };
    for (const Fall &f : faelle)
        EXPECT_EQ(ZoomFormat(2, 2 + f.breite), QString::fromLatin1(f.format)) << f.breite;
}

TEST(Abkuehlkurven, SeriesTitlesOfTheKinds)
{
    EXPECT_EQ((TAkkArt { true, false, false, false }.titel(7)), QStringLiteral("Last_tVm_07"));
    EXPECT_EQ((TAkkArt { true, false, false, true }.titel(7)), QStringLiteral("Last_tVm_EX_07"));
    EXPECT_EQ((TAkkArt { true, false, true, true }.titel(7)), QStringLiteral("Last_tVm_Zth_EX07"));
    EXPECT_EQ((TAkkArt { false, true, true, false }.titel(21)), QStringLiteral("First_tD_Zth_21"));
}

} // namespace

#include "zahlskala.h"
#include <qwt_scale_div.h>

namespace {

// A logarithmic axis over a narrow range keeps enough labels to read it.
TEST(LogTeilung, EnoughLabelsForTheRange)
{
    struct Fall {
        double von, bis;
        QList<double> gross;
    };
    const Fall faelle[] = {
        { 40000, 95000, { 40000, 50000, 60000, 70000, 80000, 90000 } },
        { 2000, 150000, { 2000, 5000, 10000, 20000, 50000, 100000 } },
        { 2000, 300000, { 3000, 10000, 30000, 100000, 300000 } },
        { 1e-6, 10, { 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 1, 10 } },
    };
    for (const Fall &f : faelle) {
        const QList<double> ist = LogTeilung(f.von, f.bis).ticks(QwtScaleDiv::MajorTick);
        ASSERT_EQ(ist.size(), f.gross.size()) << f.von << " " << f.bis;
        for (int i = 0; i < ist.size(); ++i)
            EXPECT_NEAR(ist[i], f.gross[i], 1e-9 * f.gross[i]) << f.von << " " << f.bis;
    }
}

} // namespace

// Cooling-curve records without storage: fit table, axis extremes, sample-time axis, slots.
#include "fixtures_bench.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST_F(BenchFixture, CurveRecordsFeedTheFitTableAxesAndSlots)
{
    link->abtastzeiten = { 0.001, 0.002, 0.5 };
    QSignalSpy fit(link.get(), &BenchLink::fitResult);
    QSignalSpy kurven(link.get(), &BenchLink::curveReceived);
    antwort("N17,20261213140300,4,100,0,0,1500,2000,2,15,25,35,100,400,5000,800,4900,810#");
    ASSERT_EQ(fit.count(), 2);
    EXPECT_EQ(fit.at(0).at(0).toInt(), 4); // row = device position
    EXPECT_EQ(fit.at(0).at(1).toInt(), 1);
    EXPECT_EQ(fit.at(0).at(2).toString(), QStringLiteral("1,5 °C"));
    EXPECT_EQ(fit.at(1).at(2).toString(), QStringLiteral("2,5 mV"));
    EXPECT_EQ(link->abkuehlkurve().BAUTEILNR, 11); // position 4 of devices 1, 2, 3, 11, 12
    EXPECT_TRUE(link->abkuehlkurve().WURZEL_T);
    EXPECT_EQ(kurven.at(0).at(1).value<TKurvenSlot>(), TKurvenSlot::ExtrapoliertTvm);
    EXPECT_DOUBLE_EQ(link->achsen.spannungMax, 500.0);
    EXPECT_DOUBLE_EQ(link->achsen.spannungMin, 490.0);
    EXPECT_DOUBLE_EQ(link->achsen.temperaturMax, 81.0);

    // With the diode option a diode curve goes to columns 3 and 4 and its own slot; the maximum
    // error is shown in °C when `Ch_Tempzeigen` is ticked.
    TProgrammOptionen o;
    o.Use_TempVmandDiode = true;
    ProgrammOptionenSetzen(o);
    link->tempZeigen = true;
    antwort("N17,20261213140300,4,100,0,1,1500,2000,0,15,25,35,100,400#");
    EXPECT_EQ(fit.at(2).at(1).toInt(), 3);
    EXPECT_EQ(fit.at(3).at(2).toString(), QStringLiteral("3,5 °C"));
    EXPECT_EQ(kurven.at(1).at(1).value<TKurvenSlot>(), TKurvenSlot::ExtrapoliertTd);

    // A measured curve raises the time axis to the sample time of its last value.
    antwort("I17,20261213140300,1,100,1,0,1500,2000,3,5200,5100,4700#");
    EXPECT_DOUBLE_EQ(link->achsen.zeitMax, 0.5);
    EXPECT_DOUBLE_EQ(link->achsen.spannungMax, 520.0);
    EXPECT_DOUBLE_EQ(link->achsen.spannungMin, 470.0);
    EXPECT_EQ(kurven.at(2).at(1).value<TKurvenSlot>(), TKurvenSlot::ZthGemessen);
    EXPECT_FALSE(link->messkurveWartet());

    // A position outside the table has no device: neither stored nor shown.
    antwort("I17,20261213140300,9,100,0,0,1500,2000,1,5200#");
    EXPECT_EQ(kurven.count(), 3);
    EXPECT_EQ(logZeilen(QStringLiteral("ohne Bauteil")).size(), 1);
}

TEST_F(BenchFixture, HvStateFollowsThePlantStatusWithTheOption)
{
    link->einstellungen.useHVModus = true;
    QMap<int, QByteArray> f;
    f[1] = "20261213140312";
    f[2] = "3";
    antwort(StatusSatz(f));
    EXPECT_TRUE(link->hvZustand());
    f[2] = "0";
    antwort(StatusSatz(f));
    EXPECT_FALSE(link->hvZustand());
}

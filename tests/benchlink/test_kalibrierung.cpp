// Calibration points ("H") into the curves, the line lists and the calibration files.
#include "fixtures_bench.h"
#include "kalibrierung.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Fixture for "H" records. SetUp marks every active device as occupied, gives the link fixed
// calibration parameters with EKStart 130, and counts each call to save the test in gespeichert.
class Kalibrierpunkte : public BenchFixture
{
protected:
    void SetUp() override
    {
        BenchFixture::SetUp();
        TVersuchskopfDaten &k = link->kopf();
        k.AUFTRAGKEY = 17;
        k.VERSUCHSNR = QStringLiteral("KAL-1");
        for (int nr : AktiveBauteile())
            k.BELEGUNG_AKTUELL[size_t(nr)] = true;
        TKaliParameter p;
        p.EKStart = 130;
        link->kaliParameter = [p] { return p; };
        link->versuchSpeichern = [this] { ++gespeichert; };
    }
    // One point pair per position 1..5, then the completion mark.
    QByteArray satz(int t, int v, int fertig)
    {
        // The record starts with the letter, then has four numbers for each position e from 1 to
        // 5: t+e, v+e, t+100+e and v+100+e. For example, satz(250, 6000, 0) starts
        // "H251,6001,351,6101".
        QByteArray s = "H";
        for (int e = 1; e <= 5; ++e) {
            if (e > 1)
                s += ",";
            s += QByteArray::number(t + e) + "," + QByteArray::number(v + e) + ",";
            s += QByteArray::number(t + 100 + e) + "," + QByteArray::number(v + 100 + e);
        }
        return s + "," + QByteArray::number(fertig) + "#";
    }
    int gespeichert = 0;
};

} // namespace

TEST_F(Kalibrierpunkte, TvmMethodFillsTheTvmCurvesAndFile)
{
    QSignalSpy kurven(link.get(), &BenchLink::calibrationChanged);
    link->setAwaitedLetter('H');
    antwort(satz(250, 6000, 0));
    antwort(satz(1250, 4000, 1));
    const TVersuchskopfDaten &k = link->kopf();
    ASSERT_EQ(k.KALI_TVM[11].Anzahl, 2);
    // Position 4 is device 11, and values are tenths. The first set gives 25.4 °C at 600.4, and
    // the second gives 125.4 °C at 400.4, which sorts first by voltage.
    EXPECT_DOUBLE_EQ(k.KALI_TVM[11].Spannung[1], 400.4); // sorted by voltage
    EXPECT_DOUBLE_EQ(k.KALI_TVM[11].Temperatur[1], 125.4);
    EXPECT_EQ(k.KALI_TD[11].Anzahl, 0);
    // The first line holds device 1 of the first set (251 and 6001) with decimal commas. Ten lines
    // follow from five devices times two sets.
    EXPECT_EQ(link->kalibrierdaten().ZeilenTvm.first(), QStringLiteral("1;25,1;600,1"));
    EXPECT_EQ(link->kalibrierdaten().ZeilenTvm.size(), 10);
    EXPECT_TRUE(link->kalibrierdaten().Parameter.Gueltig);
    EXPECT_EQ(link->kalibrierdaten().Parameter.EKStart, 130);
    EXPECT_EQ(gespeichert, 1); // saved once, after the completion mark
    EXPECT_EQ(kurven.count(), 12);
    QStringList zeilen;
    ASSERT_TRUE(TextdateiLesen(KalibrierdateiPfad(QStringLiteral("KAL-1"), false), zeilen));
    // Position 5 (device 12) of the second set: 1255 and 4005.
    EXPECT_TRUE(zeilen.contains(QStringLiteral("12;125,5;400,5")));
    EXPECT_FALSE(QFile::exists(KalibrierdateiPfad(QStringLiteral("KAL-1"), true)));
    EXPECT_EQ(link->kalibrierstatus(), 0);
}

TEST_F(Kalibrierpunkte, BothMethodsWithTheOptionUseTheSecondPointForTheDiode)
{
    TProgrammOptionen o;
    o.Use_TempVmandDiode = true;
    ProgrammOptionenSetzen(o);
    // With the option and CHIP_TEMP 2, the first pair of each position goes to the TVM curve and
    // the second to the diode curve. For device 1 that is 351 and 6101, giving 35.1 and 610.1.
    link->kopf().CHIP_TEMP = 2;
    antwort(satz(250, 6000, 0));
    EXPECT_EQ(link->kopf().KALI_TVM[1].Anzahl, 1);
    EXPECT_EQ(link->kopf().KALI_TD[1].Anzahl, 1);
    EXPECT_DOUBLE_EQ(link->kopf().KALI_TD[1].Temperatur[1], 35.1);
    EXPECT_EQ(link->kalibrierdaten().ZeilenTd.first(), QStringLiteral("1;35,1;610,1"));
    // No completion mark was sent, so nothing is saved.
    EXPECT_EQ(gespeichert, 0);

    // Without the option, method 2 adds nothing.
    ProgrammOptionenSetzen(TProgrammOptionen());
    // CHIP_TEMP is still 2, so with default options this record leaves the TVM curve of device 1
    // at one point.
    antwort(satz(300, 6000, 0));
    EXPECT_EQ(link->kopf().KALI_TVM[1].Anzahl, 1);
}

// Golden strings of the command encoders on a fixture test of three devices (1, 2, 11).
#include "benchcommands.h"

#include <gtest/gtest.h>

namespace {

// Encodes every command from one head filled in almost every field, so a wrong field, scale or
// order changes a golden string. The plant 1, 2, 11 is global and is restored to 8, 8, 8
// afterwards.
class Commands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BauteileSetzen(2, 1, 0); // devices 1, 2, 11
        TVersuchskopfDaten &k = kopf;
        k.AUFTRAGKEY = 17;
        k.GESAMTZYKLUSANZAHL = 100000;
        k.ANZAHLZYKLENBISHER = 1200;
        k.ANZAHLDATENSAETZE = 41;
        k.KUEHLUNG = 1;
        k.KUEHLSYSTEM = 2;
        k.KUEHLTEMPERATUR_STRANG1 = 25;
        k.KUEHLTEMPERATUR_STRANG2 = 30;
        k.DRUCK_STRANG1 = 1.5;
        k.DRUCK_STRANG2 = 2.25;
        k.DURCHFLUSS_STRANG1 = 4.0;
        k.DURCHFLUSS_STRANG2 = 3.75;
        k.ZUHEIZEN = false;
        k.ZUHEIZEN_STRANG1 = 10;
        k.ZUHEIZEN_STRANG2 = 20;
        k.ZUHEIZEN_STRANG3 = 30;
        k.LASTSTROM = 120.5;
        k.MESSSTROM = 100.5;
        k.MESSPUNKT_MANFANG = 200;
        k.MESSPUNKT_LANFANG = 5;
        k.VCE_ARBEITSPUNKT = 1500.4;
        k.LASTDAUER_STRANG1 = 2.0;
        k.LASTDAUER_STRANG2 = 1.5;
        k.DELTA_TVM_SOLL = 80;
        k.DELTA_TVM_EPSILON = 0.5;
        k.PV_EPSILON = 0.25;
        k.LIMITS_AKTIV = true;
        k.WARN_AKTIV = true;
        k.RTH_ABS_PROZ = 1;
        k.DELTA_TVM_ABS_PROZ = 1;
        k.DELTA_TD_ABSPROZ = 0;
        k.LIMIT_DELTA_I_AKTIV = true;
        k.DELTA_I_OT = 10.5;
        k.LIMIT_TC_AKTIV = true;
        k.TC_OT = 150;
        k.LIMIT_VGATE_AKTIV = false;
        k.VGATE_OT = 15000;
        k.VGATE_UT = 9000;
        k.LIMIT_IGATE_AKTIV = true;
        k.IGATE_OT = 2.5;
        k.LIMIT_VF_ANF_AKTIV = true;
        k.VF_ANF_OT = 1800;
        k.VF_ANF_UT = 1200;
        k.VF_ENDE_OT = 1900;
        k.VF_ENDE_UT = 1000;
        k.LIMIT_DELTA_TVM_AKTIV = true;
        k.DELTA_TVM_OT = 20.5;
        k.DELTA_TVM_UT = 5;
        k.LIMIT_DELTA_TD_AKTIV = true;
        k.DELTA_TD_OT = 12.5;
        k.DELTA_TD_UT = 2.25;
        k.LIMIT_RTH_AKTIV = true;
        k.RTH_ANSTIEG_OT = 20;
        k.LIMIT_DURCHFLUSS_AKTIV = true;
        k.DURCHFLUSS_OT_STRANG = 10;
        k.DURCHFLUSS_UT_STRANG = 2;
        k.DURCHFLUSS_OT_BAUTEIL = 1.5;
        k.DURCHFLUSS_UT_BAUTEIL = 0.5;
        k.UEBERWACHUNG_GATETEST_AKTIV = true;
        k.VGETH_OT = 3000;
        k.WARN_DELTA_I_AKTIV = true;
        k.WARN_DELTA_I_OT = 8;
        k.WARN_TC_OT = 140;
        k.WARN_VGATE_AKTIV = true;
        k.WARN_VGATE_OT = 14000;
        k.WARN_VGATE_UT = 9000;
        k.WARN_IGATE_AKTIV = true;
        k.WARN_IGATE_OT = 2;
        k.WARN_VF_ANF_OT = 1750;
        k.WARN_VF_ENDE_AKTIV = true;
        k.WARN_VF_ENDE_OT = 1700;
        k.WARN_VF_ENDE_UT = 1300;
        k.WARN_DELTA_TVM_AKTIV = true;
        k.WARN_DELTA_TVM_OT = 18;
        k.WARN_DELTA_TVM_UT = 6;
        k.WARN_DELTA_TD_OT = 11;
        k.WARN_RTH_AKTIV = true;
        k.WARN_RTH_ANSTIEG_OT = 15;
        k.WARN_DURCHFLUSS_OT_STRANG = 9;
        k.WARN_GATETEST_AKTIV = false;
        k.WARN_VGETH_AKTIV = true;
        k.WARN_VGETH_OT = 3000;
        k.WARN_VGETH_UT = 2000;
        k.DATENAUFZEICHNUNG = 50;
        k.USE_WURZELT = true;
        k.WURZELT_P1 = 100;
        k.WURZELT_P2 = 400.5;
        k.ZTH_MESSFREQ = 7;
        k.ZTH_LASTSTROM = 50;
        k.MESSMODUS = 1;
        k.KLIMASTEUERUNG_AKTIV = true;
        k.KLIMA_TEMPERATUR = 23.5;
        k.KLIMA_FEUCHTE = 55;
        k.KLIMA_RAMPE = 1.5;
        k.CHIP_TEMP = 2;
        k.DIODENMESSSTROM = 10;
        k.DRUCKHAUPTKREIS = 3.5;
        k.WARTEN_TEMP = false;
        k.AUTO_START = true;
        k.BAUTEILART = 3;
        // Only devices 1 and 11 are occupied; device 2 shows how unoccupied devices are encoded.
        k.BELEGUNG_AKTUELL[1] = true;
        k.BELEGUNG_AKTUELL[2] = false;
        k.BELEGUNG_AKTUELL[11] = true;
        // REGELUNG appears as the "B" in the V and S commands.
        k.REGELUNG = QLatin1Char('B');
        k.T_PROFIL_AKTIV = true;

        // KuehlsystemCode picks entry KUEHLSYSTEM, counted from 0, so 2 selects 7, which is field
        // 6 of the parameter command.
        e.KuehlsystemSPSValues = QStringLiteral("5,6,7");
        e.RthBerechnung = 1;
        e.Vorheizen = true;
        e.UseMessmodus = true;
        e.UseKlima = true;
    }
    void TearDown() override { BauteileSetzen(8, 8, 8); }

    TVersuchskopfDaten kopf;
    TParameterEinstellungen e;
};

} // namespace

TEST_F(Commands, ParameterCommandGolden)
{
    // Counting the order key 17 as field 1, values go out as integers at fixed scales: LASTSTROM
    // 120.5 becomes 1205 in field 20, LASTDAUER_STRANG1 2.0 becomes 2000 in field 25,
    // KLIMA_TEMPERATUR 23.5 becomes 235 in field 104 and DRUCKHAUPTKREIS 3.5 becomes 35 in field
    // 109.
    const QString expected
        = QStringLiteral("P17,100000,1200,41,1,7,300,250,300,0,15,22,0,40,38,0,0,0,0,1205,100,200,5,1500,"
                         "2000,1500,0,800,5,250,25,1,0,"
                         "1,1,1,0,0,0,1,0,"
                         "10,1500,0,0,25,1800,1200,0,0,20,5,125,22,20,100,20,15,5,1,0,0,"
                         "8,0,14000,9000,20,0,0,1700,1300,18,6,0,0,15,0,0,0,0,0,3000,2000,"
                         "100,1,10000,-2000,1,1,1000,4005,0,0,0,0,0,0,0,0,0,10,1,1,235,550,15,0,0,35,0,1,"
                         "3,0,3;");
    const QString p = benchcmd::Parameter(kopf, e);
    EXPECT_EQ(p, expected);
    // Dropping the ';' and splitting on commas yields 114 items, the first being "P17".
    EXPECT_EQ(p.chopped(1).split(QLatin1Char(',')).size(), 111 + 3);
}

TEST_F(Commands, ParameterOptionsFillTheirFields)
{
    e.UseZTH = true;
    e.UseChiptempAuswahl = true;
    e.UseKlima = false;
    kopf.ZTH_KUEHLTEMP_STRANG1 = 20;
    kopf.ZTH_LASTDAUER_STRANG2 = 0.5;
    kopf.ZTH_EINSCHWINGDAUER = 2.5;
    // Dropping ';' and the letter leaves "17" as field 1, so f.at(n - 1) is field n as numbered in
    // these tests.
    const QStringList f = benchcmd::Parameter(kopf, e).chopped(1).mid(1).split(QLatin1Char(','));
    // In the golden, without UseZTH, fields 92 to 100 are all 0.
    EXPECT_EQ(f.at(92 - 1), QStringLiteral("7"));
    EXPECT_EQ(f.at(93 - 1), QStringLiteral("200"));
    EXPECT_EQ(f.at(97 - 1), QStringLiteral("500"));
    EXPECT_EQ(f.at(99 - 1), QStringLiteral("500"));
    EXPECT_EQ(f.at(100 - 1), QStringLiteral("1500")); // minutes × 600
    // With UseKlima off, fields 103 to 106, which carry 1,235,550,15 in the golden, are all 0;
    // UseChiptempAuswahl turns 107 and 108 from 0,0 into 2,10.
    EXPECT_EQ(f.mid(103 - 1, 4), QStringList({ "0", "0", "0", "0" }));
    EXPECT_EQ(f.mid(107 - 1, 2), QStringList({ "2", "10" }));
}

TEST_F(Commands, LimitsOffSendsZeroLimitsButTheFlags)
{
    kopf.LIMITS_AKTIV = false;
    kopf.WARN_AKTIV = false;
    const QStringList f = benchcmd::Parameter(kopf, e).chopped(1).mid(1).split(QLatin1Char(','));
    // Field 34 is the limits flag, 1 in the golden.
    EXPECT_EQ(f.at(34 - 1), QStringLiteral("0"));
    EXPECT_EQ(f.at(60 - 1), QStringLiteral("1")); // gate test flag still sent
    for (int n = 42; n <= 83; ++n)
        if (n != 60 && n != 81)
            EXPECT_EQ(f.at(n - 1), QStringLiteral("0")) << "field " << n;
    // Percent mode of the delta-tVm limits: unscaled; absolute: × 10.
    kopf.LIMITS_AKTIV = true;
    kopf.DELTA_TVM_ABS_PROZ = 0;
    const QStringList g = benchcmd::Parameter(kopf, e).chopped(1).mid(1).split(QLatin1Char(','));
    // DELTA_TVM_OT 20.5 and DELTA_TVM_UT 5 go out as 205 and 50 here, against 20 and 5 in the
    // golden, where ABS_PROZ is 1.
    EXPECT_EQ(g.at(51 - 1), QStringLiteral("205"));
    EXPECT_EQ(g.at(52 - 1), QStringLiteral("50"));
}

TEST_F(Commands, LoadTimeOnOneStringIsRefused)
{
    // Both string load times are set, at 2.0 and 1.5; either one at 0 makes the check fail.
    EXPECT_TRUE(benchcmd::LastdauerGenuegt(kopf));
    kopf.LASTDAUER_STRANG2 = 0;
    EXPECT_FALSE(benchcmd::LastdauerGenuegt(kopf));
}

TEST_F(Commands, GateVoltagesGolden)
{
    kopf.MASTER_BT = 2;
    kopf.GATESPANNUNGEN_BT[1] = 15000;
    kopf.GATESPANNUNGEN_BT[2] = 15100;
    kopf.GATESPANNUNGEN_BT[11] = 14900;
    kopf.VCE_SOLL_BT[1] = 600;
    kopf.VCE_SOLL_BT[2] = 610;
    kopf.VCE_SOLL_BT[11] = 620;
    kopf.GATESPANNUNG_MAX = 20000;
    kopf.GATESPANNUNG_MIN = 10000;
    kopf.GATESPANNUNGREGELGROESSE = 3;
    kopf.GATESPANNUNG_OFF = -5000;
    kopf.VCE_MAX = 900;
    kopf.VCE_MIN = 300;
    kopf.P_VCE_KORR = 50;
    EXPECT_EQ(benchcmd::Gatespannungen(kopf),
        QStringLiteral("G17,2,15000,600,15100,610,14900,620,20000,10000,3,-5000,900,300,50;"));
}

TEST_F(Commands, ReferenceValuesCompletedAndSentOnlyWhenOccupiedDevicesHaveThem)
{
    // Start from unset references everywhere, so only the values below count.
    for (int nr : { 1, 2, 11 })
        for (auto *r :
            { &kopf.REF_VF_ANFANG, &kopf.REF_VF_ENDE, &kopf.REF_RTH_A, &kopf.REF_RTH_B, &kopf.REF_RTH_C,
                &kopf.REF_RTH_D, &kopf.REF_VGETH, &kopf.REF_DELTA_TVM, &kopf.REF_DELTA_TVD, &kopf.REF_PV })
            (*r)[size_t(nr)] = RefNichtGesetzt;
    kopf.REF_RTH_A[1] = 0.25;
    kopf.REF_VF_ANFANG[1] = 1500.5;
    kopf.REF_VF_ENDE[1] = 1600.5;
    kopf.REF_PV[1] = 120.25;
    kopf.REF_RTH_C[1] = 0.0004; // rounds to 0 in mK/W: replaced by RTH_A
    kopf.REF_RTH_D[1] = 0.3;
    kopf.REF_DELTA_TVM[1] = 80.25;
    kopf.REF_RTH_A[11] = 0.5;
    kopf.REF_VF_ANFANG[11] = 1400;
    kopf.REF_VF_ENDE[11] = 1450;
    kopf.REF_PV[11] = 100;
    kopf.REF_RTH_B[11] = 0.6;
    kopf.REF_RTH_C[11] = 0.7;
    kopf.REF_RTH_D[11] = 0.8;
    kopf.REF_VGETH[11] = 5000;
    kopf.REF_DELTA_TVM[11] = 70;
    kopf.REF_DELTA_TVD[11] = 60;
    // Each device sends ten values: RTH_A to D ×1e6, VF_ENDE before VF_ANFANG, VGETH, DELTA_TVM
    // and DELTA_TVD ×10, PV ×1000. Device 1 gives 0.25 → 250000, 1600.5 → 1600 and 80.25 → 802,
    // while the unoccupied device 2 sends ten zeros.
    EXPECT_EQ(benchcmd::Referenzwerte(kopf),
        QStringLiteral("L17,250000,250000,250000,300000,1600,1500,0,802,0,120250,0,0,0,0,0,0,0,0,0,0,"
                       "500000,600000,700000,800000,1450,1400,5000,700,600,100000;"));
    // Referenzwerte also completes the head: missing RTH_B and RTH_C of device 1 take RTH_A, and
    // missing VGETH becomes 0.
    EXPECT_DOUBLE_EQ(kopf.REF_RTH_B[1], 0.25);
    EXPECT_DOUBLE_EQ(kopf.REF_RTH_C[1], 0.25);
    EXPECT_DOUBLE_EQ(kopf.REF_VGETH[1], 0.0);
    EXPECT_FALSE(RefGesetzt(kopf.REF_RTH_A[2])); // device 2 keeps its unset references

    kopf.BELEGUNG_AKTUELL[2] = true; // an occupied device without references blocks "L"
    EXPECT_TRUE(benchcmd::Referenzwerte(kopf).isEmpty());
}

TEST_F(Commands, CalibrationCurvesGolden)
{
    auto setze = [](TKalibrierkurve &k, std::initializer_list<std::pair<double, double>> punkte) {
        k.Anzahl = 0;
        for (auto p : punkte) {
            ++k.Anzahl;
            k.Temperatur[size_t(k.Anzahl)] = p.first;
            k.Spannung[size_t(k.Anzahl)] = p.second;
        }
    };
    // Each command lists, per point, TVM temperature and voltage, then TD temperature and voltage,
    // all ×10, padded with 0 up to the larger count.
    setze(kopf.KALI_TVM[1], { { 25.0, 500.0 }, { 125.5, 400.25 } });
    setze(kopf.KALI_TD[1], { { 30, 600 } });
    setze(kopf.KALI_TVM[2], { { 30, 600 } });
    setze(kopf.KALI_TD[2], { { 30, 600 } });
    setze(kopf.KALI_TVM[11], {});
    setze(kopf.KALI_TD[11], { { 20, 700 }, { 60, 650 }, { 100, 600 } });
    kopf.CHIP_TEMP = 2;
    // Device 2, with one point per curve, gets no command; the number after the key is 1 for
    // device 1 and 3 for device 11, followed by the point count.
    EXPECT_EQ(benchcmd::Kalibrierkurven(kopf),
        QStringList({ QStringLiteral("C17,1,2,250,5000,300,6000,1255,4002,0,0;"),
            QStringLiteral("C17,3,3,0,0,200,7000,0,0,600,6500,0,0,1000,6000;") }));
    // CHIP_TEMP 0 zeroes the TD pairs while the TVM pairs stay.
    kopf.CHIP_TEMP = 0;
    EXPECT_EQ(benchcmd::Kalibrierkurven(kopf).first(), QStringLiteral("C17,1,2,250,5000,0,0,1255,4002,0,0;"));
}

TEST_F(Commands, ProfileGoldenAndOnlyWithMoreThanOnePoint)
{
    kopf.PROFIL_ANZAHL = 3;
    const double t[] = { 25, 125.5, 25 }, i[] = { 100, 150.25, 0 };
    const int z[] = { 0, 30, 60 };
    for (int j = 1; j <= 3; ++j) {
        kopf.PROFIL_ZEIT[size_t(j)] = z[j - 1];
        kopf.PROFIL_T[size_t(j)] = t[j - 1];
        kopf.PROFIL_I[size_t(j)] = i[j - 1];
    }
    // Per point: time unscaled, temperature and current ×10, so 150.25 becomes 1502.
    EXPECT_EQ(benchcmd::Profil(kopf), QStringLiteral("F17,3,0,250,1000,30,1255,1502,60,250,0;"));
    // A single point makes no profile, so no F command is built.
    kopf.PROFIL_ANZAHL = 1;
    EXPECT_TRUE(benchcmd::Profil(kopf).isEmpty());
}

TEST_F(Commands, CalibrationRunGolden)
{
    TKaliPanelWerte p;
    p.EKStart = 120.5;
    p.EKInc = 10;
    p.EKEnde = 20.5;
    p.Tau = 10;
    p.LoadtimeEichen = 1.5;
    p.Tempvorhalt = 5;
    p.Tempbandunten = 5;
    p.Tempbandoben = 2;
    p.Ansteigend = true;
    p.ErfassungKali = 2;
    p.Spannungstoleranz = 5;
    // EKStart 120.5 and EKEnde 20.5 go out as 1200 and 200, while LoadtimeEichen 1.5 becomes 1500
    // and the temperature bands are ×10.
    EXPECT_EQ(
        benchcmd::Kalibrierlauf(kopf, p), QStringLiteral("K17,1200,100,200,100,1500,50,50,20,1,2,50,3,0,3;"));
}

TEST_F(Commands, SampleTimesScaleTheFirst200By10000AndTheRestBy100)
{
    QVector<double> zeiten;
    QString expected = QStringLiteral("M17,250");
    for (int i = 1; i <= 250; ++i) {
        zeiten << i * 0.5;
        // Example: sample 1 at 0.5 is sent as 5000, sample 201 at 100.5 as 10050.
        expected += QLatin1Char(',') + QString::number(i <= 200 ? i * 5000 : i * 50);
    }
    EXPECT_EQ(benchcmd::Abtastzeiten(kopf, zeiten), expected + QLatin1Char(';'));
}

TEST_F(Commands, SmallCommandsGolden)
{
    EXPECT_EQ(benchcmd::Vorlauf(kopf), QStringLiteral("V17,B,1,0,3,0,3;"));
    EXPECT_EQ(benchcmd::Aufzeichnung(kopf), QStringLiteral("S17,B,1,0,3,0,3;"));
    // Netzteile passes 3 through but sends 5 as 0.
    EXPECT_EQ(benchcmd::Netzteile(3), QStringLiteral("EA3;"));
    EXPECT_EQ(benchcmd::Netzteile(5), QStringLiteral("EA0;"));
    EXPECT_EQ(benchcmd::Stromab(kopf, 100), QStringLiteral("PS17,100;"));
    kopf.NTC_TN = 25;
    kopf.NTC_RN = 10000;
    kopf.NTC_B = 3435.5;
    // Tn, Rn and B are each ×10, and the triple repeats once per device of the plant.
    EXPECT_EQ(benchcmd::NtcParameter(kopf),
        QStringLiteral("PN17,250,100000,34355,250,100000,34355,250,100000,34355;"));
    kopf.TEMPZUORDNUNG[1] = 1;
    kopf.TEMPZUORDNUNG[2] = 2;
    kopf.TEMPZUORDNUNG[11] = 5;
    EXPECT_EQ(benchcmd::Tempzuordnung(kopf), QStringLiteral("O17,1,2,5;"));
    EXPECT_EQ(benchcmd::Poll('Z'), QStringLiteral("Z;"));
    // The clock command is the date and time as yyMMddhhmmss after the T.
    EXPECT_EQ(benchcmd::Uhrzeit(QDateTime(QDate(2026, 12, 13), QTime(14, 3, 12))),
        QStringLiteral("T261213140312;"));
    EXPECT_EQ(benchcmd::Stoppen(), QStringLiteral("A;"));
    EXPECT_EQ(benchcmd::Abmelden(), QStringLiteral("B;"));
    EXPECT_EQ(benchcmd::HVModus(true), QStringLiteral("Q0,1,1;"));
    EXPECT_EQ(benchcmd::HVModus(false), QStringLiteral("Q0,1,0;"));
    // An entry that is not a number yields 1; the index counts from 0.
    EXPECT_EQ(benchcmd::KuehlsystemCode(QStringLiteral("5,x"), 1), 1);
    EXPECT_EQ(benchcmd::KuehlsystemCode(QStringLiteral("5,6"), 0), 5);
}

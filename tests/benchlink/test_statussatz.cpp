// The status record "Z" evaluated by the bench link: field mapping, clock, request flags,
// chart points and their suppression, the error answers of the parser.
#include "fixtures_bench.h"
#include "processenv.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A full status record for device 12 on string 2. Fields 22 to 54 hold i*10+1 (22 gives 221), so
// scaled values are easy to spot: temperatures read as 22.1, and PV in field 45 reads as 0.451.
// Fields 60 to 80 hold i, and fields 81 to 84 hold 3*i (243 to 252).
QMap<int, QByteArray> grundfelder()
{
    QMap<int, QByteArray> f;
    f[1] = "20261213140312";
    f[2] = "1";
    f[3] = "2";
    f[5] = "3";
    f[6] = "17";
    f[7] = "0";
    f[9] = "2";
    f[10] = "12";
    f[13] = "T";
    f[14] = "CAN0000001CAN0000002CAN0000003CAN0000004CAN005";
    f[15] = "10000000001";
    f[16] = "B1011";
    f[17] = "5";
    f[18] = "41";
    f[19] = "1";
    f[20] = "0";
    f[21] = "12";
    for (int i = 22; i <= 54; ++i)
        f[i] = QByteArray::number(i * 10 + 1);
    // 70000 does not fit in 16 bits and wraps to 70000-65536 = 4464 in FUNKTION.
    f[46] = "70000"; // FUNKTION, 16 bit
    f[55] = "15000";
    f[56] = "650";
    f[57] = "1205";
    f[58] = "6005";
    f[59] = "251";
    for (int i = 60; i <= 80; ++i)
        f[i] = QByteArray::number(i);
    for (int i = 81; i <= 84; ++i)
        f[i] = QByteArray::number(i * 3);
    f[85] = "255";
    return f;
}

// Records are fed directly with antwort(), without a socket. Key 17 and 40 known records make the
// counter 41 in grundfelder one waiting record.
class Status : public BenchFixture
{
protected:
    void SetUp() override
    {
        BenchFixture::SetUp();
        link->kopf().AUFTRAGKEY = 17;
        link->kopf().ANZAHLDATENSAETZE = 40;
    }
};

} // namespace

TEST_F(Status, EveryFieldLandsInItsPlace)
{
    link->einstellungen.useSolltempAnzeigen = true;
    QSignalSpy live(link.get(), &BenchLink::liveValuesChanged);
    // antwort() feeds one answer to the link as if it had arrived.
    antwort(StatusSatz(grundfelder()));
    const TAnlagenwerte &w = link->anlagenwerte();
    EXPECT_EQ(w.Uhrzeit, QDateTime(QDate(2026, 12, 13), QTime(14, 3, 12)));
    EXPECT_EQ(w.UhrzeitText, QStringLiteral("14:03"));
    EXPECT_EQ(link->anlage.status(), 1);
    EXPECT_EQ(link->anlage.modus(), 2);
    EXPECT_EQ(w.Netzteile, 3);
    EXPECT_EQ(link->benchKey(), 17);
    EXPECT_EQ(w.AktiverStrang, 2);
    EXPECT_EQ(w.AktivesBauteil, 12);
    // Field 14 is split into groups of 10 characters, and field 13 is appended after the last
    // group.
    EXPECT_EQ(w.CanStatus, QStringLiteral("CAN0000001 CAN0000002 CAN0000003 CAN0000004 CAN005 T"));
    EXPECT_EQ(w.CanFarbe, TCanFarbe::Weiss);
    EXPECT_EQ(w.LEDs, QStringLiteral("10000000001"));
    EXPECT_EQ(w.Kuehlsystem, QLatin1Char('B'));
    // Field 16 "B1011" gives the cooling system B, then the flags in order: fault 1, pump 0, smoke
    // detector 1, alarm 1.
    EXPECT_TRUE(w.KuehlStoerung);
    EXPECT_FALSE(w.Pumpe);
    EXPECT_TRUE(w.RauchmelderOK);
    EXPECT_TRUE(w.RauchAlarm);
    EXPECT_EQ(w.DSCounter2, 5);
    EXPECT_EQ(w.DSCounter, 41);
    EXPECT_TRUE(link->messkurveWartet());
    EXPECT_FALSE(link->extrapolKurveWartet());
    EXPECT_TRUE(link->datenWartet()); // 41 > 40

    const TLivewerte &l = link->livewerte(12);
    EXPECT_EQ(l.BAUTEILNR, 12);
    EXPECT_DOUBLE_EQ(l.TEMP_MAX_A, 22.1);
    EXPECT_DOUBLE_EQ(l.TEMP_MIN_B, 25.1);
    EXPECT_DOUBLE_EQ(l.TEMP_MAX_C, 0); // channels C and D only with "Use_Temp_CD"
    EXPECT_DOUBLE_EQ(l.TEMP_MIN_KK, 31.1);
    EXPECT_DOUBLE_EQ(l.VF_ANFANG, 321);
    EXPECT_DOUBLE_EQ(l.VM_ENDE, 35.1);
    EXPECT_TRUE(l.WT);
    EXPECT_DOUBLE_EQ(l.DELTA_TVM, 39.1);
    EXPECT_DOUBLE_EQ(l.TVD_ENDE, 43.1);
    EXPECT_DOUBLE_EQ(l.PV, 0.451);
    // The cast reproduces the 16-bit wrap of 70000.
    EXPECT_EQ(l.FUNKTION, qint16(70000 - 65536));
    EXPECT_DOUBLE_EQ(l.IG, 47.1);
    EXPECT_DOUBLE_EQ(l.VGETH, 491);
    EXPECT_DOUBLE_EQ(l.RTH_B, 511e-6);
    EXPECT_DOUBLE_EQ(l.RTH_C, 0);
    EXPECT_DOUBLE_EQ(l.DURCHFLUSS, 54.1);
    EXPECT_DOUBLE_EQ(l.TVM_0, 0);
    EXPECT_EQ(live.count(), 1);

    EXPECT_DOUBLE_EQ(w.Strom, 120.5);
    EXPECT_DOUBLE_EQ(w.Spannung, 600.5);
    EXPECT_DOUBLE_EQ(w.Systemtemperatur, 25.1);
    // Fields 60 onward are tenths: 60 gives 6.0 and 61 gives 6.1.
    EXPECT_DOUBLE_EQ(w.Strang[1].Ruecklauf, 6.0);
    EXPECT_DOUBLE_EQ(w.Strang[1].Vorlauf, 6.1);
    EXPECT_DOUBLE_EQ(w.Strang[2].LWS, 6.9);
    EXPECT_DOUBLE_EQ(w.Strang[3].Durchfluss, 7.9);
    EXPECT_DOUBLE_EQ(w.Strang[3].Druck, 8.0);
    // Field 84 is 252, which reads as 25.2 °C.
    EXPECT_DOUBLE_EQ(w.TotZweig[3], 25.2);
    EXPECT_EQ(w.Solltemperatur, 26); // 25.5 rounds to the even neighbour
    EXPECT_TRUE(link->statusFrisch());
}

TEST_F(Status, WithTempCDChannelsCAndDAreRead)
{
    TProgrammOptionen o;
    o.Use_Temp_CD = true;
    ProgrammOptionenSetzen(o);
    // With the option set, fields 26 and 53 are read too (261 gives 26.1, and 531 gives 531e-6).
    antwort(StatusSatz(grundfelder()));
    EXPECT_DOUBLE_EQ(link->livewerte(12).TEMP_MAX_C, 26.1);
    EXPECT_DOUBLE_EQ(link->livewerte(12).RTH_D, 531e-6);
}

TEST_F(Status, ClockDiffersOnlyBeyondTwoSeconds)
{
    auto f = grundfelder();
    // The fixture's PC clock matches the grundfelder time, so the offsets below are measured
    // against it.
    f[1] = "20261213140309"; // 3 s behind the PC
    antwort(StatusSatz(f));
    EXPECT_TRUE(link->uhrAbweichend());
    f[1] = "20261213140310"; // 2 s
    antwort(StatusSatz(f));
    EXPECT_FALSE(link->uhrAbweichend());
    f[1] = "20261213140315"; // 3 s ahead
    antwort(StatusSatz(f));
    EXPECT_TRUE(link->uhrAbweichend());
    // An answer to the clock command clears the flag.
    antwort("T0#");
    EXPECT_FALSE(link->uhrAbweichend());
}

TEST_F(Status, CanLineColour)
{
    struct Case {
        const char *can;
        TCanFarbe farbe;
    } cases[] = { { "OK", TCanFarbe::Weiss }, { "A+B", TCanFarbe::Gelb }, { "A?", TCanFarbe::Gelb },
        { "+F", TCanFarbe::Rot } };
    for (const Case &c : cases) {
        auto f = grundfelder();
        f[14] = c.can;
        antwort(StatusSatz(f));
        EXPECT_EQ(link->anlagenwerte().CanFarbe, c.farbe) << c.can;
    }
}

TEST_F(Status, DataRequestFollowsTheCounter)
{
    auto f = grundfelder();
    // A counter equal to the 40 known records means nothing is waiting. 41 means one.
    f[18] = "40";
    antwort(StatusSatz(f));
    EXPECT_FALSE(link->datenWartet());
    f[18] = "41";
    antwort(StatusSatz(f));
    EXPECT_TRUE(link->datenWartet());
    f[6] = "0"; // no test on the bench
    antwort(StatusSatz(f));
    EXPECT_FALSE(link->datenWartet());
}

TEST_F(Status, ChartPointsOncePerDeviceSecondAndStringAndNotInModeZero)
{
    // Device 12 is occupied without a calibration curve, so the series that need one are left out.
    link->kopf().BELEGUNG_AKTUELL[12] = true; // occupied without a calibration curve
    QSignalSpy punkte(link.get(), &BenchLink::chartPoints);
    QSignalSpy fenster(link.get(), &BenchLink::timeWindowAdvance);
    auto f = grundfelder();
    antwort(StatusSatz(f));
    ASSERT_EQ(punkte.count(), 1);
    // The second argument of the signal carries the points.
    const auto p = punkte.at(0).at(1).value<QVector<TChartPunkt>>();
    auto has = [&](const QString &serie, int index) {
        for (const TChartPunkt &x : p)
            if (x.serie == serie && x.index == index)
                return true;
        return false;
    };
    EXPECT_TRUE(has(QStringLiteral("Pv_"), 12));
    EXPECT_TRUE(has(QStringLiteral("Summenstrom_S"), 2));
    EXPECT_TRUE(has(QStringLiteral("Kühlsystem"), 0));
    EXPECT_TRUE(has(QStringLiteral("Vorlauf_S"), 1));
    EXPECT_FALSE(has(QStringLiteral("Vorlauf_S"), 3)); // string 3 has no devices
    EXPECT_FALSE(has(QStringLiteral("tVm_Anf_"), 12)); // no usable calibration
    EXPECT_FALSE(has(QStringLiteral("Rth*A%_"), 12)); // reference not set
    EXPECT_TRUE(has(QStringLiteral("serRthOT"), 0));

    // The same device, second and string gives no new points.
    antwort(StatusSatz(f)); // same device, second and string
    EXPECT_EQ(punkte.count(), 1);
    f[1] = "20261213140313";
    antwort(StatusSatz(f));
    EXPECT_EQ(punkte.count(), 2);
    f[1] = "20261213140314";
    f[3] = "0"; // inactive: live values only
    // 999 reads as 99.9 in the live values, while string 0 suppresses the chart.
    f[22] = "999";
    antwort(StatusSatz(f));
    EXPECT_EQ(punkte.count(), 2);
    EXPECT_DOUBLE_EQ(link->livewerte(12).TEMP_MAX_A, 99.9);
    // The time window advances for all four records, even those without points.
    EXPECT_EQ(fenster.count(), 4);
}

TEST_F(Status, DeviceOutsideTheSetSkipsTheDeviceBlockOnly)
{
    auto f = grundfelder();
    // Device 18 is not configured, so its device block is skipped but the plant fields are still
    // read.
    f[21] = "18"; // not configured on this plant
    antwort(StatusSatz(f));
    EXPECT_EQ(link->livewerte(18).BAUTEILNR, 0);
    EXPECT_DOUBLE_EQ(link->anlagenwerte().Strom, 120.5);
}

TEST_F(Status, InvalidCoolingFlagsEndTheRecordButTheTimeWindowAdvances)
{
    QSignalSpy fenster(link.get(), &BenchLink::timeWindowAdvance);
    auto f = grundfelder();
    // The invalid 'x' stops the evaluation at field 16, but the time window still advances.
    f[16] = "B10x1";
    antwort(StatusSatz(f));
    EXPECT_EQ(link->anlage.status(), 1); // fields before 16 are taken
    EXPECT_EQ(link->anlagenwerte().LEDs, QStringLiteral("10000000001"));
    EXPECT_FALSE(link->messkurveWartet()); // fields after it are not
    EXPECT_EQ(link->livewerte(12).BAUTEILNR, 0);
    EXPECT_EQ(fenster.count(), 1);
}

TEST_F(Status, ChainedRecordsOfOnePollAreEvaluatedTogether)
{
    auto f1 = grundfelder();
    f1[21] = "1";
    auto f2 = grundfelder();
    f2[21] = "2";
    link->setAwaitedLetter('Z');
    // A record ending in "z#" is followed by another in the same answer. Both are evaluated, the
    // awaited letter is cleared once, and the follow-on is logged.
    link->datenEmpfangen(StatusSatz(f1, "z#") + StatusSatz(f2));
    EXPECT_EQ(link->livewerte(1).BAUTEILNR, 1);
    EXPECT_EQ(link->livewerte(2).BAUTEILNR, 2);
    EXPECT_EQ(link->awaitedLetter(), 0);
    EXPECT_EQ(logZeilen(QStringLiteral("Folgesatz z")).size(), 1);
}

TEST_F(Status, GateAndVceSetValuesOnlyUnderTheirConditions)
{
    link->kopf().REGELUNG = QLatin1Char('B');
    antwort(StatusSatz(grundfelder()));
    // Mode B takes the gate voltage only after gates were sent.
    EXPECT_EQ(link->kopf().GATESPANNUNGEN_BT[12], 0); // gates not sent since start
    link->kopf().REGELUNG = QLatin1Char('H');
    antwort(StatusSatz(grundfelder()));
    // Mode H takes field 56 as the VCE set value.
    EXPECT_EQ(link->kopf().VCE_SOLL_BT[12], 650);
}

TEST_F(Status, ErrorAnswers)
{
    antwort("D?#");
    EXPECT_EQ(fehler().last(), QStringLiteral("Befehl D unbekannt"));

    auto f = grundfelder();
    antwort(StatusSatz(f));
    EXPECT_TRUE(link->datenWartet());
    const int mailsVorher = mails.size();
    // "DE105#" is bench error 105. It clears the data and curve requests, mails once, and ends the
    // pass, so the 5 bytes of "D1,2#" stay in the buffer.
    antwort("DE105#D1,2#");
    EXPECT_EQ(fehler().last(), QStringLiteral("Velka - Fehler Fehler beim Lesen"));
    EXPECT_FALSE(link->datenWartet());
    EXPECT_FALSE(link->messkurveWartet());
    EXPECT_EQ(link->anlage.benchCode(), 105);
    EXPECT_EQ(link->pufferGroesse(), 5); // the pass ended at once: "D1,2#" waits
    ASSERT_EQ(mails.size(), mailsVorher + 1);
    EXPECT_EQ(mails.last().first, QStringLiteral("Fehler an Velka"));

    const int vorher = fehler().size();
    // An F code after Z only updates the bench code; nothing is shown and nothing is mailed.
    antwort("ZF207#");
    EXPECT_EQ(fehler().size(), vorher); // ignored: neither shown nor mailed
    EXPECT_EQ(link->anlage.benchCode(), 207);
    EXPECT_EQ(mails.size(), mailsVorher + 1);
}

TEST_F(Status, StatusDisplayShowsTheLastRecord)
{
    link->einstellungen.useTOTZweig = true;
    link->kopf().VERSUCHSNR = QStringLiteral("V-17");
    link->kopf().BELEGUNG_AKTUELL[12] = true;
    link->kopf().LASTDAUER_STRANG2 = 1.5;
    auto f = grundfelder();
    f[2] = "1";
    antwort(StatusSatz(f));
    TStatusanzeige a = link->RefreshStatusDisplay();
    // The status line has 11 entries. The counters read "41 / 5", and the current 1205 is shown as
    // "120,5 A" with a decimal comma.
    EXPECT_EQ(a.statuszeile.size(), 11);
    EXPECT_EQ(a.statuszeile.at(0), QStringLiteral("41 / 5"));
    EXPECT_EQ(a.statuszeile.at(1), QStringLiteral("OK Alarm"));
    EXPECT_EQ(a.statuszeile.at(2), QStringLiteral("B Störung "));
    EXPECT_EQ(a.statuszeile.at(3), QStringLiteral("120,5 A"));
    EXPECT_EQ(a.statuszeile.at(5), QStringLiteral("25,1 °C"));
    EXPECT_EQ(a.statuszeile.at(7), QStringLiteral("2"));
    EXPECT_EQ(a.statuszeile.at(9), QStringLiteral("24,3 24,6 24,9 25,2 °C"));
    // Each '1' of the LED string maps to 3 and each '0' to 4.
    EXPECT_EQ(a.leds, QVector<int>({ 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3 }));
    EXPECT_EQ(a.versuchsnr, QStringLiteral("V-17"));
    EXPECT_EQ(a.labels.statusText, QStringLiteral("Offline")); // no socket in this test
    EXPECT_EQ(a.uhrzeit, QStringLiteral("--:--"));
    ASSERT_TRUE(a.frisch);
    // There are 5 device groups, and the last one is device 12, the active device, highlighted
    // with its 33 values.
    ASSERT_EQ(a.gruppen.size(), 5);
    const TStatusanzeige::Gruppe &g = a.gruppen.at(4);
    EXPECT_EQ(g.bauteilNr, 12);
    EXPECT_TRUE(g.hervorheben);
    EXPECT_TRUE(g.bildAktiv);
    ASSERT_EQ(g.werte.size(), 33);
    EXPECT_DOUBLE_EQ(g.werte.first(), 0.451);
    EXPECT_DOUBLE_EQ(g.werte.last(), 23.1);
    EXPECT_FALSE(a.gruppen.at(0).bildAktiv);
    // The group displays are redrawn only after a new status record.
    EXPECT_FALSE(link->RefreshStatusDisplay().frisch);
    // The error label follows the bench code at each refresh.
    f[11] = "105";
    f[12] = "2";
    antwort(StatusSatz(f));
    EXPECT_EQ(link->RefreshStatusDisplay().fehlerlabel.text, QStringLiteral("Fehler beim Lesen 2"));
}

TEST_F(Status, NothingIsEvaluatedWhileTheProgramCloses)
{
    // While the program closes, a full record leaves status and key untouched.
    Env().terminating = true;
    antwort(StatusSatz(grundfelder()));
    Env().terminating = false;
    EXPECT_EQ(link->anlage.status(), 0);
    EXPECT_EQ(link->benchKey(), 0);
}

TEST_F(Status, ReceiveLineSwitchLogsChunksInsteadOfRecords)
{
    const QByteArray z = StatusSatz(grundfelder());
    antwort(z);
    EXPECT_EQ(logZeilen(QStringLiteral("CAN0000001")).size(), 1); // the record
    // With the switch on, the raw chunks are logged instead of the assembled record. The 40 bytes
    // of the first chunk are then found in two lines: the chunk's and the earlier record's.
    link->einstellungen.logReceiveline = true;
    link->setAwaitedLetter('Z');
    link->datenEmpfangen(z.left(40));
    link->datenEmpfangen(z.mid(40));
    EXPECT_EQ(logZeilen(QString::fromLatin1(z.left(40))).size(), 2); // the first chunk, and the old record
    EXPECT_EQ(logZeilen(QStringLiteral("CAN0000001")).size(), 2); // the second chunk only
}

TEST_F(Status, AnotherTestOnTheBenchIsLoaded)
{
    QList<int> geladen;
    link->versuchLaden = [&](int k) { geladen << k; };
    // The key matches the loaded test 17, so nothing is loaded.
    antwort(StatusSatz(grundfelder())); // key 17 = the loaded test
    auto f = grundfelder();
    f[6] = "18";
    // Key 18 differs, so versuchLaden is called once with 18.
    antwort(StatusSatz(f));
    EXPECT_EQ(geladen, QList<int> { 18 });
}

// Garbage of every kind through the complete evaluation (no database): nothing crashes, the
// buffer stays bounded, the awaited letter stays valid, and status polls keep taking records.
TEST_F(Status, GarbageThroughTheWholeEvaluationIsSurvived)
{
    // A fixed seed for the xorshift generator makes the 3000 chunks the same on every run.
    quint32 x = 12345;
    auto rnd = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    const QByteArray letters("DHINTZPGEF?");
    const QByteArray alphabet("0123456789,,,,#-zE?F+ DHINZ");
    for (int i = 0; i < 3000; ++i) {
        // In about a quarter of the rounds the awaited letter changes to one from the list, which
        // includes '?'.
        if (rnd() % 4 == 0)
            link->setAwaitedLetter(letters.at(int(rnd() % letters.size())));
        QByteArray chunk;
        const int n = int(rnd() % 400);
        if (rnd() % 3 == 0)
            chunk += letters.at(int(rnd() % letters.size()));
        for (int j = 0; j < n; ++j)
            chunk += alphabet.at(int(rnd() % alphabet.size()));
        // About one chunk in 50 also gets an oversized number and 2000 digits, to test the number
        // limits and the buffer bound.
        if (rnd() % 50 == 0)
            chunk += QByteArray::number(qint64(rnd()) * 100000) + ",99999999999," + QByteArray(2000, '7');
        link->datenEmpfangen(chunk);
        ASSERT_LE(link->pufferGroesse(), BenchFramer::kMaxBuffer);
        const char a = link->awaitedLetter();
        ASSERT_TRUE(a == 0 || (a >= 'A' && a <= 'Z'));
    }
    QSignalSpy fenster(link.get(), &BenchLink::timeWindowAdvance);
    // After the garbage, each valid status record must still be evaluated and advance the time
    // window.
    for (int i = 0; i < 20; ++i) {
        link->setAwaitedLetter('Z');
        link->datenEmpfangen(StatusSatz(grundfelder()));
    }
    EXPECT_GE(fenster.count(), 20); // every poll took at least one status record
}

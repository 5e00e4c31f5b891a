// Chart data from stored rows: running-mean compaction, references, the event filter, strings and
// cooling system, the restart with a larger factor when the memory budget runs out, and the first
// and last cooling-curve pairs.
#include "fixtures_datastore.h"

#include "messdatenleser.h"
#include "processenv.h"

#include <QDateTime>
#include <cmath>

namespace {

struct Zeile {
    int zyklus;
    int bauteil;
    int strang;
    int ereignis;
    double vf; // VF_ANFANG
    double temp; // TEMP_MAX_A
    double strom = 0; // SUMMENSTROM
    double kuehl = 0; // TEMP_KUEHLWASSER
};

class ChartdatenTest : public DatastoreFixture
{
protected:
    void SetUp() override
    {
        DatastoreFixture::SetUp();
        BauteileSetzen(3, 0, 0); // devices 1..3 in string 1; strings 2 and 3 do not exist
        m = modul();
        ASSERT_TRUE(m->Db().isConnected());
        m->SpeicherWarteMs = 0;
        VersuchskopfLeeren(rec);
        rec.AUFTRAGKEY = 7;
        rec.VERSUCHSNR = QStringLiteral("CH-7");
    }
    void TearDown() override
    {
        m.reset();
        BauteileSetzen(8, 8, 8);
        DatastoreFixture::TearDown();
    }
    void einfuegen(const QVector<Zeile> &zeilen, int key = 7)
    {
        FbDatabase &db = m->Db();
        ASSERT_TRUE(db.startTransaction()) << db.lastError().toStdString();
        FbQuery q(db,
            QStringLiteral(
                "insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, EREIGNIS, "
                "VF_ANFANG, TEMP_MAX_A, SUMMENSTROM, TEMP_KUEHLWASSER) values (?,?,?,?,?,?,?,?,?,?)"));
        for (const Zeile &z : zeilen) {
            const QDateTime t = start.addSecs(z.zyklus * 10 + z.bauteil);
            ASSERT_TRUE(
                q.exec({ key, t, z.zyklus, z.strang, z.bauteil, z.ereignis, z.vf, z.temp, z.strom, z.kuehl }))
                << q.lastError().toStdString();
        }
        ASSERT_TRUE(db.commit());
    }
    bool laden(int &faktor) { return m->ChartdatenAufbereiten(rec, faktor, cd); }

    std::unique_ptr<TDMVelka> m;
    TVersuchskopfDaten rec;
    TChartDaten cd;
    const QDateTime start = QDateTime(QDate(2025, 5, 2), QTime(6, 0));
};

TEST_F(ChartdatenTest, GroupsOfFRowsBecomeOnePointWithTheirMeans)
{
    QVector<Zeile> zeilen;
    for (int i = 1; i <= 25; ++i)
        zeilen.append({ i, 1, 1, 4, 1000.0 + i, 50.0 + 2 * i, 10.0 * i, 20.0 + i });
    einfuegen(zeilen);
    int faktor = 10;
    ASSERT_TRUE(laden(faktor));
    EXPECT_EQ(faktor, 10);
    EXPECT_EQ(m->Verdichtungsfaktor, 10);
    const TKanaldaten &k = cd.Kanal[1];
    ASSERT_EQ(k.Anzahl, 3);
    for (const TChartValues &v : k.W)
        EXPECT_EQ(v.size(), 3); // every array grows with the points
    struct Gruppe {
        int von, bis;
    } gruppen[] = { { 1, 10 }, { 11, 20 }, { 21, 25 } };
    for (int g = 0; g < 3; ++g) {
        double summe = 0;
        for (int i = gruppen[g].von; i <= gruppen[g].bis; ++i)
            summe += i;
        const double mittel = summe / (gruppen[g].bis - gruppen[g].von + 1);
        SCOPED_TRACE(g);
        EXPECT_DOUBLE_EQ(k[KD::VfAnf][g], 1000.0 + mittel);
        EXPECT_DOUBLE_EQ(k[KD::TempMaxA][g], 50.0 + 2 * mittel);
        // mean cycles 5.5, 15.5 and 23: halves go to the even neighbour
        EXPECT_EQ(k[KD::Zyklus][g], std::vector<double>({ 6, 16, 23 })[size_t(g)]);
        const QDateTime letzte = start.addSecs(gruppen[g].bis * 10 + 1);
        EXPECT_EQ(DatumAusZahl(k[KD::Zeit][g]), letzte);
        // the string and the cooling system are compacted with the same rule
        EXPECT_DOUBLE_EQ(cd.Strang[1][SD::Summenstrom][g], 10.0 * mittel);
        EXPECT_DOUBLE_EQ(cd.Kuehlsystem[KS::Temperatur][g], 20.0 + mittel);
    }
    EXPECT_EQ(cd.ErsterZyklus, 1);
    EXPECT_EQ(cd.LetzterZyklus, 25);
    EXPECT_EQ(cd.AnzahlZyklen, 25);
    EXPECT_EQ(cd.LimitX, TChartValues({ 1, 25 }));
}

// A stored 0 is a missing measurement: the mean of a group is taken over the measured values of each
// quantity, a group without any keeps 0 (skipped in drawing), and the cycle number counts every row.
TEST_F(ChartdatenTest, MissingValuesDoNotPullTheMeansOfAGroupTowardsZero)
{
    const double vf[10] = { 1000, 0, 1002, 0, 0, 0, 0, 0, 0, 1010 };
    QVector<Zeile> zeilen;
    for (int i = 1; i <= 10; ++i)
        zeilen.append({ i, 1, 1, 4, vf[i - 1], 40.0 + i, i == 2 ? 0.0 : 100.0, i == 2 ? 0.0 : 20.0 });
    einfuegen(zeilen);
    int faktor = 4;
    ASSERT_TRUE(laden(faktor));
    const TKanaldaten &k = cd.Kanal[1];
    ASSERT_EQ(k.Anzahl, 3);
    EXPECT_EQ(k[KD::VfAnf], TChartValues({ 1001, 0, 1010 }));
    EXPECT_EQ(k[KD::TempMaxA], TChartValues({ 42.5, 46.5, 49.5 })); // every value measured
    EXPECT_EQ(k[KD::Zyklus], TChartValues({ 2, 6, 10 })); // 2.5, 6.5, 9.5 to the even neighbour
    // Strings and the cooling system follow the same rule.
    EXPECT_DOUBLE_EQ(cd.Strang[1][SD::Summenstrom][0], 100.0);
    EXPECT_DOUBLE_EQ(cd.Kuehlsystem[KS::Temperatur][0], 20.0);
}

// Factor 1 on a longer test: several devices in turn, more points than are gathered before they
// are written: every point of every device in its own array, in the order of the rows.
TEST_F(ChartdatenTest, FactorOneKeepsEveryRowOfEveryDeviceInOrder)
{
    const int zyklen = 150;
    QVector<Zeile> zeilen;
    for (int c = 1; c <= zyklen; ++c)
        for (int nr = 1; nr <= 3; ++nr)
            zeilen.append({ c, nr, 1, 4, 1000.0 * nr + c, 20.0 + nr + c / 1000.0, 5.0 * c, 30.0 + c });
    einfuegen(zeilen);
    rec.ANZAHLDATENSAETZE = zeilen.size();
    int faktor = 1;
    ASSERT_TRUE(laden(faktor));
    EXPECT_EQ(faktor, 1);
    for (int nr = 1; nr <= 3; ++nr) {
        SCOPED_TRACE(nr);
        const TKanaldaten &k = cd.Kanal[size_t(nr)];
        ASSERT_EQ(k.Anzahl, zyklen);
        for (const TChartValues &v : k.W)
            ASSERT_EQ(v.size(), zyklen);
        for (int i = 0; i < zyklen; ++i) {
            ASSERT_EQ(k[KD::Zyklus][i], i + 1);
            ASSERT_DOUBLE_EQ(k[KD::VfAnf][i], 1000.0 * nr + i + 1);
            ASSERT_DOUBLE_EQ(k[KD::VfAnfProz][i], 100.0 * (1000.0 * nr + i + 1) / (1000.0 * nr + 1));
            ASSERT_DOUBLE_EQ(k[KD::TempMaxA][i], 20.0 + nr + (i + 1) / 1000.0);
            ASSERT_EQ(DatumAusZahl(k[KD::Zeit][i]), start.addSecs((i + 1) * 10 + nr));
        }
    }
    EXPECT_EQ(cd.Strang[1].Anzahl, 3 * zyklen);
    EXPECT_EQ(cd.Kuehlsystem.Anzahl, 3 * zyklen);
    EXPECT_EQ(cd.AnzahlZyklen, 3 * zyklen);
}

TEST_F(ChartdatenTest, ReferencesEventsStringsAndUnconfiguredDevices)
{
    rec.VF_ANF_OT = 900;
    rec.RTH_ANSTIEG_OT = 20;
    einfuegen({
        { 1, 2, 1, 4, 0, 30 }, // no reference from 0: percentage stays 100
        { 2, 2, 1, 115, 700, 31 }, // error row: a point, but no reference and no cycle range
        { 3, 2, 1, 4, 812, 32 }, // sets the reference
        { 4, 2, 1, 4, 406, 33 }, // 50 %
        { 5, 2, 1, 5, 999, 34 }, // other events are skipped
        { 6, 9, 1, 4, 1, 35, 123, 44 }, // device 9 is not configured: only string and cooling system
        { 90, 2, 1, 119, 500, 36 }, // error row beyond the last regular cycle
    });
    int faktor = 1;
    ASSERT_TRUE(laden(faktor));
    const TKanaldaten &k = cd.Kanal[2];
    ASSERT_EQ(k.Anzahl, 5);
    EXPECT_EQ(k[KD::VfAnfProz], TChartValues({ 100, 100, 100, 50, 100 * 500.0 / 812 }));
    EXPECT_EQ(k[KD::Zyklus], TChartValues({ 1, 2, 3, 4, 90 }));
    EXPECT_DOUBLE_EQ(rec.REF_VF_ANFANG[2], 812);
    EXPECT_EQ(cd.Kanal[9].Anzahl, 0);
    EXPECT_EQ(cd.Strang[1].Anzahl, 6);
    EXPECT_EQ(cd.Strang[1][SD::Summenstrom][4], 123);
    EXPECT_EQ(cd.Kuehlsystem[KS::Temperatur][4], 44);
    EXPECT_EQ(cd.ErsterZyklus, 1);
    EXPECT_EQ(cd.LetzterZyklus, 6);
    EXPECT_EQ(cd.AnzahlZyklen, 7); // skipped rows count as read
    EXPECT_EQ(cd.VFAnfOT, TChartValues({ 900, 900 }));
    EXPECT_EQ(cd.RthOT, TChartValues({ 20, 20 }));
}

TEST_F(ChartdatenTest, ATestWithoutRowsLoadsNothing)
{
    einfuegen({ { 1, 1, 1, 4, 800, 30 } }, 8); // another test
    int faktor = 1;
    EXPECT_FALSE(laden(faktor));
    EXPECT_EQ(cd.AnzahlZyklen, 0);
    EXPECT_EQ(cd.LimitX, TChartValues({ 0, 0 }));
    EXPECT_EQ(cd.Kanal[1].Anzahl, 0);
}

TEST_F(ChartdatenTest, ExhaustedMemoryRestartsWithTenTimesTheFactor)
{
    QVector<Zeile> zeilen;
    for (int i = 1; i <= 10000; ++i)
        zeilen.append({ i, 1 + i % 3, 1, 4, 1000, 40 });
    einfuegen(zeilen);
    // Room for about 100 points per device: factor 10 (~333 points each) does not fit, 100 does.
    m->ChartSpeicherBudget = 3 * 120 * KD::Anzahl * 8 + 240 * (SD::Anzahl + KS::Anzahl) * 8;
    int faktor = 10;
    QVector<int> fortschritt;
    m->ChartFortschritt = [&](int n) {
        fortschritt.append(n);
        return true;
    };
    ASSERT_TRUE(laden(faktor));
    EXPECT_EQ(faktor, 100);
    EXPECT_EQ(m->Verdichtungsfaktor, 100);
    EXPECT_EQ(cd.Kanal[1].Anzahl, 34); // 3333 rows of device 1 in groups of 100
    EXPECT_EQ(cd.AnzahlZyklen, 10000); // counted again from the first row
    EXPECT_TRUE(fehler().contains(QStringLiteral("Zu wenig Speicher. Verdichtungsfaktor wird erhöht")));
    const QStringList infos = prompt.texts(QStringLiteral("info"));
    ASSERT_FALSE(infos.isEmpty());
    EXPECT_TRUE(infos.last().endsWith(QStringLiteral("(10000)\rVerdichten auf 100 gestellt")))
        << infos.last().toStdString();
    EXPECT_EQ(fortschritt, QVector<int>({ 10000 }));
}

TEST_F(ChartdatenTest, ACancelledLoadLeavesNoPartialData)
{
    QVector<Zeile> zeilen;
    for (int i = 1; i <= 10005; ++i)
        zeilen.append({ i, 1, 1, 4, 1000, 40 });
    einfuegen(zeilen);
    m->ChartFortschritt = [](int) { return false; };
    int faktor = 1;
    EXPECT_FALSE(laden(faktor));
    EXPECT_EQ(cd.Kanal[1].Anzahl, 0);
    EXPECT_EQ(cd.AnzahlZyklen, 0);
}

TEST_F(ChartdatenTest, TheFirstPairIsTheLowestCycleWithBothCurves)
{
    FbDatabase &db = m->Db();
    auto kurve = [&](int zyklus, int wurzelT, const QString &mv) {
        ASSERT_TRUE(
            db.execute(QStringLiteral("insert into AKKURVEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, ZYKLUSNR_INV, "
                                      "BAUTEILNR, ANZAHLWERTE, WURZEL_T, ZTH, TD, WERTE_MV, WERTE_TEMP) "
                                      "values (7, ?, ?, ?, 2, 3, ?, 0, 0, ?, ?)"),
                { start, zyklus, 1000000 - zyklus, wurzelT, mv, QStringLiteral("1;2;3;") }))
            << db.lastError().toStdString();
    };
    SetDecimalSeparator(QLatin1Char(','));
    SetListSeparator(QLatin1Char(';'));
    kurve(1, 0, QStringLiteral("10,5;11;12;"));
    kurve(5, 0, QStringLiteral("20;21;22;"));
    kurve(5, 1, QStringLiteral("30;31;35,5;"));
    kurve(9, 0, QStringLiteral("40;41;42;"));
    TAKKurven eg, ee, lg, le;
    int maxAnzahl = 0;
    TDMVelka::TAkkExtreme ext;
    ASSERT_TRUE(m->AbkuehlkurvenLaden(7, false, 0, eg, ee, lg, le, maxAnzahl, ext));
    EXPECT_EQ(eg[2].ZYKLUSNR, 5);
    EXPECT_EQ(ee[2].ZYKLUSNR, 5);
    EXPECT_TRUE(ee[2].WURZEL_T);
    EXPECT_EQ(ee[2].WERTE_MV, TChartValues({ 30, 31, 35.5 }));
    // Last pass: cycle 9 has no extrapolated partner, cycle 5 has; the pair of 5 ends it.
    EXPECT_EQ(lg[2].ZYKLUSNR, 5);
    EXPECT_EQ(le[2].ZYKLUSNR, 5);
    EXPECT_EQ(maxAnzahl, 3);
    EXPECT_DOUBLE_EQ(ext.uMax, 42);
    EXPECT_DOUBLE_EQ(ext.tMax, 3);

    // A value text that is not a number ends the load with a message.
    kurve(0, 0, QStringLiteral("x;1;2;"));
    EXPECT_FALSE(m->AbkuehlkurvenLaden(7, false, 0, eg, ee, lg, le, maxAnzahl, ext));
    EXPECT_FALSE(fehler().isEmpty());
}

// A running test read in steps: each step reads only what was stored since the last one, also the
// rest of a cycle that was half stored at the last read, and the points fed on top of the first
// load are those a full load of all rows gives (factor 1 and the running means of factor 10).
TEST_F(ChartdatenTest, RowsStoredLaterAreFedOnTopAsAFullLoadWouldHaveThem)
{
    auto zyklen = [](int von, int bis, QVector<int> bauteile = { 1, 2, 3 }) {
        QVector<Zeile> z;
        for (int c = von; c <= bis; ++c) {
            for (int b : bauteile)
                z.append({ c, b, 1, 4, 1000.0 + c + b, 40.0 + 0.5 * c, 5.0 * c, 20.0 + 0.1 * c });
            if (c % 7 == 0)
                z.append({ c, 0, 1, 7, 0, 0 }); // an event row, not drawn
        }
        return z;
    };
    for (int faktor : { 1, 10 }) {
        SCOPED_TRACE(faktor);
        ASSERT_TRUE(m->Db().execute(QStringLiteral("delete from MESSDATEN where AUFTRAGKEY = 7")));
        einfuegen(zyklen(1, 23));
        einfuegen(zyklen(24, 24, { 1 })); // cycle 24 half stored when the admin looks
        TChartNachlauf nachlauf;
        int f = faktor;
        ASSERT_TRUE(m->ChartdatenAufbereiten(rec, f, cd, &nachlauf));
        ASSERT_TRUE(nachlauf.aktiv());
        EXPECT_EQ(cd.Kanal[1][KD::Zyklus].last(), faktor == 1 ? 24 : 22);
        std::vector<TChartZeile> neu;
        QString fehler;
        ASSERT_TRUE(nachlauf.lesen(m->Db(), neu, &fehler)) << fehler.toStdString();
        EXPECT_TRUE(neu.empty());

        // The rest of cycle 24 and cycles 25..31 (one event row at 28), in two looks.
        einfuegen(zyklen(24, 24, { 2, 3 }));
        einfuegen(zyklen(25, 26));
        ASSERT_TRUE(nachlauf.lesen(m->Db(), neu, &fehler)) << fehler.toStdString();
        ASSERT_EQ(neu.size(), 8u);
        EXPECT_EQ(neu.front().ZYKLUSNR, 24);
        EXPECT_EQ(neu.front().BAUTEILNR, 2);
        ASSERT_TRUE(nachlauf.einarbeiten(neu));
        neu.clear();
        einfuegen(zyklen(27, 31));
        ASSERT_TRUE(nachlauf.lesen(m->Db(), neu, &fehler)) << fehler.toStdString();
        ASSERT_EQ(neu.size(), 16u);
        ASSERT_TRUE(nachlauf.einarbeiten(neu));

        TVersuchskopfDaten rec2 = rec;
        VersuchskopfLeeren(rec2);
        rec2.AUFTRAGKEY = 7;
        TChartDaten voll;
        int f2 = faktor;
        ASSERT_TRUE(m->ChartdatenAufbereiten(rec2, f2, voll));
        for (int nr = 1; nr <= 3; ++nr) {
            SCOPED_TRACE(nr);
            ASSERT_EQ(cd.Kanal[size_t(nr)].Anzahl, voll.Kanal[size_t(nr)].Anzahl);
            for (int i = 0; i < KD::Anzahl; ++i)
                EXPECT_EQ(cd.Kanal[size_t(nr)].W[size_t(i)], voll.Kanal[size_t(nr)].W[size_t(i)]) << i;
        }
        EXPECT_EQ(cd.Strang[1].Anzahl, voll.Strang[1].Anzahl);
        EXPECT_EQ(cd.Strang[1][SD::Summenstrom], voll.Strang[1][SD::Summenstrom]);
        EXPECT_EQ(cd.Kuehlsystem[KS::Temperatur], voll.Kuehlsystem[KS::Temperatur]);
        EXPECT_EQ(cd.LetzterZyklus, 31);
        EXPECT_EQ(cd.AnzahlZyklen, voll.AnzahlZyklen);
        EXPECT_EQ(cd.LimitX, voll.LimitX);
    }
}

} // namespace

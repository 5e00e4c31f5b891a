// The summary pyramid of the measurement rows: every block of every level against the rows
// themselves (count, cycle range, min, max, number and sum of the measured values per quantity),
// after the client's storage (rows handed over twice count once) and after the build of a test
// recorded before the pyramid existed (cancelled, resumed where it stopped).
#include "fixtures_datastore.h"

#include "messdatenpyramide.h"
#include "messdatenspeicher.h"
#include "wartung.h"

#include <QDateTime>

namespace {

// Deterministic values with gaps: a quantity is 0 (not measured) in about one row in seven.
double wert(int zyklus, int bauteil, int spalte)
{
    const quint32 h = quint32(zyklus) * 2654435761u ^ quint32(bauteil * 97 + spalte * 131) * 40503u;
    if (h % 7 == 3)
        return 0.0;
    return double(h % 100000) / 128.0 - 200.0; // exact in binary, negative ones too
}

TMessdatensatz satz(int key, int zyklus, int bauteil, int ereignis = 4)
{
    TMessdatensatz md;
    md.AUFTRAGKEY = key;
    md.ZYKLUSNR = zyklus;
    md.ZEITPUNKT = QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addMSecs(qint64(zyklus) * 1500 + bauteil);
    md.BAUTEILNR = bauteil;
    md.STRANG = bauteil > 10 ? 2 : 1;
    md.EREIGNIS = ereignis;
    double *g[] = { &md.TEMP_MAX_A, &md.TEMP_MIN_A, &md.TEMP_MAX_B, &md.TEMP_MIN_B, &md.TEMP_MAX_C, &md.TEMP_MIN_C,
        &md.TEMP_MAX_D, &md.TEMP_MIN_D, &md.TEMP_MAX_KK, &md.TEMP_MIN_KK, &md.VF_ANFANG, &md.VF_ENDE, &md.VM_ANFANG,
        &md.VM_ENDE, &md.TVM_ANFANG, &md.TVM_ENDE, &md.DELTA_TVM, &md.TVM_0, &md.VD_ANFANG, &md.VD_ENDE,
        &md.TVD_ANFANG, &md.TVD_ENDE, &md.DELTA_TVD, &md.TVD_0, &md.IG, &md.VG, &md.PV, &md.RTH_A, &md.RTH_B,
        &md.RTH_C, &md.RTH_D, &md.VGETH, &md.SUMMENSTROM, &md.TEMP_STRANG, &md.TEMP_VORLAUF, &md.DURCHFLUSS_STRANG,
        &md.TEMP_KUEHLWASSER };
    static_assert(sizeof(g) / sizeof(g[0]) == PyramidenGroessen, "every quantity");
    for (int i = 0; i < PyramidenGroessen; ++i)
        *g[i] = wert(zyklus, bauteil, i);
    return md;
}

class PyramideTest : public DatastoreFixture
{
protected:
    void SetUp() override
    {
        DatastoreFixture::SetUp();
        m = modul();
        ASSERT_TRUE(m->Db().isConnected());
    }
    void TearDown() override
    {
        m.reset();
        DatastoreFixture::TearDown();
    }
    // The rows of an earlier recording, stored straight into the table (no pyramid kept).
    void altStoreRows(int key, int von, int bis, int schritt, std::initializer_list<int> bauteile)
    {
        FbDatabase &db = m->Db();
        ASSERT_TRUE(db.startTransaction());
        FbQuery q(db,
            QStringLiteral("INSERT INTO MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, EREIGNIS, "
                           "VF_ANFANG, RTH_A, TEMP_VORLAUF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int z = von; z <= bis; z += schritt)
            for (int b : bauteile) {
                const TMessdatensatz md = satz(key, z, b, z % 50 == 0 ? 112 : 4);
                ASSERT_TRUE(q.exec({ key, md.ZEITPUNKT, z, md.STRANG, b, md.EREIGNIS, md.VF_ANFANG, md.RTH_A,
                    md.TEMP_VORLAUF }))
                    << q.lastError().toStdString();
                q.close();
            }
        ASSERT_TRUE(db.commit());
    }
    std::unique_ptr<TDMVelka> m;
};

} // namespace

TEST_F(PyramideTest, EveryBlockAgreesWithItsRowsAfterStorageEvenWhenRowsComeTwice)
{
    // Cycles 1..300 (several blocks of every level but the top one), three devices on two strings,
    // error rows that count and ended-test rows that do not; every row handed over twice, the
    // second time after the first was committed (what a replay of the journal does).
    auto allesUebergeben = [&] {
        for (int z = 1; z <= 300; ++z)
            for (int b : { 1, 2, 12 }) {
                const int ereignis = z % 40 == 0 ? 115 : (z == 299 ? 5 : 4);
                ASSERT_EQ(m->MessdatensatzSpeichern(satz(3, z, b, ereignis)), SpeichernUebergeben);
            }
        ASSERT_TRUE(m->Messdatenspeicher()->leerlaufAbwarten(240000));
    };
    allesUebergeben();
    allesUebergeben();
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = 3")).toInt(), 900);
    qint64 bloecke = 0;
    const QStringList abweichungen = PyramidePruefen(m->Db(), 3, &bloecke);
    EXPECT_TRUE(abweichungen.isEmpty()) << abweichungen.join(QLatin1Char('\n')).toStdString();
    // 19 blocks of 16 cycles, 2 of 256, 1 of 4096 for each of the three devices.
    EXPECT_EQ(bloecke, 3 * (19 + 2 + 1));
    EXPECT_EQ(PyramidenZustand(m->Db(), 3), TPyramidenZustand::Vollstaendig);
    // The level-8 block 0 holds cycles 1..255 of device 12 less the ended-test row.
    EXPECT_EQ(wert(QStringLiteral("select ZEILEN from MESSDATEN_PYRAMIDE where AUFTRAGKEY = 3 and STUFE = 8 and "
                                  "BLOCKNR = 0 and BAUTEILNR = 12"))
                  .toInt(),
        255);

    // The test deleted: its summary goes with it.
    ASSERT_TRUE(VersuchLoeschen(m->Db(), 3, {}, nullptr));
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN_PYRAMIDE where AUFTRAGKEY = 3")).toInt(), 0);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from PYRAMIDE_STAND where AUFTRAGKEY = 3")).toInt(), 0);
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();
}

TEST_F(PyramideTest, AnOldTestIsBuiltResumablyAndRowsStoredMeanwhileKeepItWhole)
{
    // Cycles 0..9999 every third, two devices: three steps of the build.
    altStoreRows(7, 0, 9999, 3, { 1, 11 });
    qint32 bis = -1;
    EXPECT_EQ(PyramidenZustand(m->Db(), 7, &bis), TPyramidenZustand::Unvollstaendig);
    EXPECT_EQ(bis, 0);
    // The storage goes on with the old test: its blocks are summarised, the test stays incomplete.
    for (int z = 10000; z < 10040; ++z)
        ASSERT_EQ(m->MessdatensatzSpeichern(satz(7, z, 1)), SpeichernUebergeben);
    ASSERT_TRUE(m->Messdatenspeicher()->leerlaufAbwarten(240000));
    EXPECT_EQ(PyramidenZustand(m->Db(), 7), TPyramidenZustand::Unvollstaendig);

    // Cancelled after the first step: what is built stays and the next build resumes there.
    QVector<qint64> schritte;
    QString f;
    EXPECT_FALSE(PyramideBauen(m->Db(), 7, [&](qint64 fertig, qint64 gesamt) {
        schritte << fertig << gesamt;
        return false;
    }, &f));
    EXPECT_EQ(schritte, (QVector<qint64> { 4096, 10040 }));
    EXPECT_EQ(PyramidenZustand(m->Db(), 7, &bis), TPyramidenZustand::Unvollstaendig);
    EXPECT_EQ(bis, 4096);
    EXPECT_FALSE(PyramidePruefen(m->Db(), 7).isEmpty()) << "the cycles after 4096 are not summarised yet";
    schritte.clear();
    ASSERT_TRUE(PyramideBauen(m->Db(), 7, [&](qint64 fertig, qint64) {
        schritte << fertig;
        return true;
    }, &f)) << f.toStdString();
    EXPECT_EQ(schritte, (QVector<qint64> { 8192, 10040 }));
    EXPECT_EQ(PyramidenZustand(m->Db(), 7), TPyramidenZustand::Vollstaendig);
    qint64 bloecke = 0;
    const QStringList abweichungen = PyramidePruefen(m->Db(), 7, &bloecke);
    EXPECT_TRUE(abweichungen.isEmpty()) << abweichungen.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(bloecke, 2 * 625);
    // Built once: a further build changes nothing and reports complete at once.
    schritte.clear();
    EXPECT_TRUE(PyramideBauen(m->Db(), 7, [&](qint64 a, qint64) {
        schritte << a;
        return true;
    }));
    EXPECT_TRUE(schritte.isEmpty());
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();
}

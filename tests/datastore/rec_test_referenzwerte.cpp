// Reference values and statistics of a test on a real embedded database.
#include "rec_fixtures_db.h"

TEST_F(RecDb, ReferenceValuesFromTheFirstCycleRowOfEachDevice)
{
    BauteileSetzen(3, 1, 0); // devices 1, 2, 3, 11
    const qint32 key = 7;
    ASSERT_TRUE(messzeile(key, 10, 1, 4, 500));
    ASSERT_TRUE(messzeile(key, 10, 11, 4, 600, 12.5));
    ASSERT_TRUE(messzeile(key, 10, 2, 5, 700)); // another event: no reference
    ASSERT_TRUE(messzeile(8, 10, 2, 4, 800)); // another test
    ASSERT_TRUE(messzeile(key, 5, 3, 4, 0)); // first cycle row of device 3 carries 0
    ASSERT_TRUE(messzeile(key, 20, 3, 4, 900));

    TVersuchskopfDaten r;
    VersuchskopfLeeren(r);
    r.AUFTRAGKEY = key;
    r.VERSUCHSNR = QStringLiteral("R1");
    ASSERT_TRUE(dm->ReferenzwerteLaden(r));
    EXPECT_EQ(r.REF_VF_ANFANG[1], 500);
    EXPECT_EQ(r.REF_VF_ENDE[1], 501);
    EXPECT_EQ(r.REF_RTH_A[1], 502);
    EXPECT_EQ(r.REF_RTH_B[1], 0); // NULL column
    EXPECT_EQ(r.REF_VGETH[1], 503);
    EXPECT_EQ(r.REF_DELTA_TVD[1], 0); // NULL column
    EXPECT_EQ(r.REF_PV[11], 12.5);
    EXPECT_FALSE(RefGesetzt(r.REF_VF_ANFANG[2]));
    EXPECT_FALSE(RefGesetzt(r.REF_PV[2]));
    EXPECT_TRUE(
        prompt.texts(QStringLiteral("info")).contains(QStringLiteral("Referenzwerte laden\r(Versuch:R1)")));

    // The pass over all rows takes the first cycle row in cycle order and keeps values already set.
    TVersuchskopfDaten e;
    VersuchskopfLeeren(e);
    e.AUFTRAGKEY = key;
    e.REF_VF_ENDE[11] = 42;
    ASSERT_TRUE(dm->ReferenzwerteErmitteln(e));
    EXPECT_EQ(e.REF_VF_ANFANG[3], 0);
    EXPECT_TRUE(RefGesetzt(e.REF_VF_ANFANG[3]));
    EXPECT_EQ(e.REF_VF_ENDE[3], 1);
    EXPECT_EQ(e.REF_VF_ENDE[11], 42);
    EXPECT_EQ(e.REF_PV[11], 12.5);
    EXPECT_FALSE(RefGesetzt(e.REF_VGETH[3])); // not taken by this pass
    EXPECT_FALSE(RefGesetzt(e.REF_VF_ANFANG[2]));

    TVersuchskopfDaten leer;
    VersuchskopfLeeren(leer);
    leer.AUFTRAGKEY = 99;
    EXPECT_FALSE(dm->ReferenzwerteErmitteln(leer));
    Env().terminating = true;
    EXPECT_FALSE(dm->ReferenzwerteErmitteln(e));
    Env().terminating = false;
}

TEST_F(RecDb, StatisticsLines)
{
    const qint32 key = 3;
    ASSERT_TRUE(messzeile(key, 1200, 1, 4, 1));
    ASSERT_TRUE(messzeile(key, 100, 1, 4, 1));
    ASSERT_TRUE(messzeile(key, 1180, 2, 4, 1));
    ASSERT_TRUE(messzeile(key, 1190, 0, 7, 1)); // event without device
    QStringList z;
    dm->ShowDS = false;
    dm->StatistikErstellen(key, z);
    EXPECT_EQ(z,
        (QStringList {
            QStringLiteral("BT  Zy"), QStringLiteral("1    1200  "), QStringLiteral("2    1180  ") }));

    // Row counts match the device's own line; a device without cycle rows gets none.
    ASSERT_TRUE(messzeile(key, 1300, 11, 9, 1));
    ASSERT_TRUE(kurvenzeile(key, 100, 2, 1));
    ASSERT_TRUE(kurvenzeile(key, 200, 2, 1));
    z.clear();
    dm->ShowDS = true;
    dm->StatistikErstellen(key, z);
    EXPECT_EQ(z,
        (QStringList { QStringLiteral("BT  Zy     DS"), QStringLiteral("1    1200  2     "),
            QStringLiteral("2    1180  1     "), QString(), QStringLiteral("Abkühlkurven Zth"),
            QStringLiteral("2    2     ") }));

    ASSERT_TRUE(kurvenzeile(key, 300, 1, 0));
    z.clear();
    dm->ShowDS = false;
    dm->StatistikErstellen(key, z);
    EXPECT_EQ(z.mid(3),
        (QStringList { QString(), QStringLiteral("Abkühlkurven"), QStringLiteral("1    1     "), QString(),
            QStringLiteral("Abkühlkurven Zth"), QStringLiteral("2    2     ") }));
}

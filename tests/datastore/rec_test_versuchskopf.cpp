// Test header record: list encodings, device numbering, feature options, reset and the column
// conversions of loading and saving.
#include "auftragspalten.h"
#include "rec_fixtures_basis.h"

#include <cmath>

namespace {

// Device numbers 1 to 8, a plain layout with one position per number.
const QVector<int> Acht = { 1, 2, 3, 4, 5, 6, 7, 8 };

QVector<bool> Belegt(const TBauteilArray<bool> &b, const QVector<int> &aktive)
{
    // Collects b[n] for each active number in order, so index i of the result is position i + 1.
    QVector<bool> v;
    for (int n : aktive)
        v << b[n];
    return v;
}

QVector<qint32> Werte(const TBauteilArray<qint32> &w, const QVector<int> &aktive)
{
    // Same as Belegt, for integer lists.
    QVector<qint32> v;
    for (int n : aktive)
        v << w[n];
    return v;
}

} // namespace

TEST(RecEncoding, BelegungDecodesYesCharactersByPosition)
{
    const struct {
        const char *text;
        QVector<bool> erwartet;
    } faelle[] = {
        { "110", { true, true, false, false, false, false, false, false } },
        { "Jj0", { true, true, false, false, false, false, false, false } },
        { "TtYy1xN0", { true, true, true, true, true, false, false, false } },
        { "", { false, false, false, false, false, false, false, false } },
        { "0000000011", { false, false, false, false, false, false, false, false } },
    };
    for (const auto &f : faelle) {
        TBauteilArray<bool> b;
        // Filled with true first, so every active slot the decoding resets shows up as false.
        b.fill(true);
        BelegungDekodieren(QString::fromLatin1(f.text), b, Acht);
        EXPECT_EQ(Belegt(b, Acht), f.erwartet) << f.text;
    }
    // Positions map to the active numbers, not to slots.
    TBauteilArray<bool> b {};
    // Position 1 maps to device 1, position 2 to device 11 and position 3 to device 21. Slot 2 is
    // not active and stays false.
    BelegungDekodieren(QStringLiteral("011"), b, { 1, 11, 21 });
    EXPECT_FALSE(b[1]);
    EXPECT_TRUE(b[11]);
    EXPECT_TRUE(b[21]);
    EXPECT_FALSE(b[2]);
    // Encoding writes one character per active number, reproducing the decoded text.
    EXPECT_EQ(BelegungKodieren(b, { 1, 11, 21 }), QStringLiteral("011"));
}

TEST(RecEncoding, IntegerListsWithDefaultsAndUnreadableFields)
{
    const struct {
        const char *text;
        QVector<qint32> erwartet;
    } faelle[] = {
        { "", { 16000, 16000, 16000, 16000, 16000, 16000, 16000, 16000 } },
        { "   ", { 16000, 16000, 16000, 16000, 16000, 16000, 16000, 16000 } },
        { "15000;;14000;", { 15000, 0, 14000, 0, 0, 0, 0, 0 } },
        { " 12 ;abc;+5;12x;-7;", { 12, 0, 5, 12, -7, 0, 0, 0 } },
        { "1;2;3;4;5;6;7;8;9;", { 1, 2, 3, 4, 5, 6, 7, 8 } },
    };
    for (const auto &f : faelle) {
        TBauteilArray<qint32> w;
        w.fill(99);
        // The default 16000 applies only to an empty or blank text. Otherwise, missing or
        // unreadable fields become 0: " 12 " reads 12, "12x" reads 12, "abc" reads 0. A ninth
        // entry is ignored. The fill with 99 shows every active slot is overwritten.
        ListeMitVorgabeDekodieren(QString::fromLatin1(f.text), 16000, w, Acht);
        EXPECT_EQ(Werte(w, Acht), f.erwartet) << f.text;
    }
    TBauteilArray<qint32> w {};
    w[1] = 12000;
    w[11] = 12000;
    // One entry per active number, each ending in a semicolon.
    EXPECT_EQ(ListeKodieren(w, { 1, 11 }), QStringLiteral("12000;12000;"));
}

TEST(RecEncoding, TempzuordnungZeroMeansOwnNumber)
{
    TBauteilArray<qint32> w {};
    // An empty text gives each device its own number.
    TempzuordnungDekodieren(QString(), w, { 1, 2, 11 });
    EXPECT_EQ(Werte(w, { 1, 2, 11 }), (QVector<qint32> { 1, 2, 11 }));
    // Device 1 takes 5. The 0 for device 2 and the unreadable "x" for device 11 both end up as the
    // device's own number.
    TempzuordnungDekodieren(QStringLiteral("5;0;x;"), w, { 1, 2, 11 });
    EXPECT_EQ(Werte(w, { 1, 2, 11 }), (QVector<qint32> { 5, 2, 11 }));
}

TEST(RecEncoding, RegelungAndRounding)
{
    // An empty text, '0' and '@' all give 'A'. From "Dx" only the first character counts.
    EXPECT_EQ(RegelungAusText(QString()), QLatin1Char('A'));
    EXPECT_EQ(RegelungAusText(QStringLiteral("0")), QLatin1Char('A'));
    EXPECT_EQ(RegelungAusText(QStringLiteral("@")), QLatin1Char('A'));
    EXPECT_EQ(RegelungAusText(QStringLiteral("Dx")), QLatin1Char('D'));
    EXPECT_EQ(RegelungNormalisieren(QLatin1Char('H')), QLatin1Char('H'));

    const struct {
        double v;
        qint32 r;
    } runden[] = { { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { -0.5, 0 }, { -1.5, -2 }, { 2.4999, 2 }, { 22.6, 23 },
        { 15000.5, 15000 }, { 1e12, 2147483647 }, { NAN, 0 } };
    // Rounds half to even: 0.5 → 0, 1.5 → 2, 2.5 → 2, -1.5 → -2, 15000.5 → 15000. 1e12 is clamped
    // to the largest qint32, and NaN gives 0.
    for (const auto &f : runden)
        EXPECT_EQ(RundenHalbGerade(f.v), f.r) << f.v;
}

TEST_F(RecBasis, DeviceNumberingFromSettingsCappedAtEight)
{
    // Before the settings are read, 24 devices are active.
    EXPECT_EQ(AktiveBauteile().size(), 24);
    schreibeDatei(pfad(QStringLiteral("Config/BRENMAR.INI")),
        "[Programm]\r\nAnzahl_DUT_Strang1=3\r\nAnzahl_DUT_Strang2=12\r\nAnzahl_DUT_Strang3=0\r\n");
    // Drops the cached settings so the file written above is read.
    FreeIni();
    BauteileAusEinstellungenLesen();
    // Strand 1 gives 1 to 3. Strand 2 asks for 12 but is capped at 8, giving 11 to 18. Strand 3
    // adds none.
    QVector<int> erwartet = { 1, 2, 3, 11, 12, 13, 14, 15, 16, 17, 18 };
    EXPECT_EQ(AktiveBauteile(), erwartet);
    // Three strands count even though the third has no devices.
    EXPECT_EQ(AnzahlStraenge(), 3);
    EXPECT_EQ(BauteileImStrang(2), 8);
    EXPECT_EQ(BauteileImStrang(3), 0);
    EXPECT_EQ(AnzahlBauteilPositionen(), 11);
    // Position 4 is the first device of strand 2, so position 4 maps to 11 and back. Device 21 and
    // position 12 do not exist, so both give 0.
    EXPECT_EQ(BauteilNrAusPosition(4), 11);
    EXPECT_EQ(PositionAusBauteilNr(11), 4);
    EXPECT_EQ(PositionAusBauteilNr(21), 0);
    EXPECT_EQ(BauteilNrAusPosition(12), 0);
    EXPECT_EQ(StrangVonBauteil(18), 2);
    // Numbers are shown with two digits, padded with zero.
    EXPECT_EQ(BauteilText(3), QStringLiteral("03"));
    EXPECT_EQ(BauteilText(21), QStringLiteral("21"));
    // The missing key was written back with its default.
    EXPECT_EQ(
        ReadIniString(QStringLiteral("Programm"), QStringLiteral("Anzahl_straenge"), QStringLiteral("x")),
        QStringLiteral("3"));
}

TEST_F(RecBasis, FeatureOptionsDefaultsAndReading)
{
    schreibeDatei(pfad(QStringLiteral("Config/BRENMAR.INI")),
        "[Programm.Optionen]\r\nUse_Vce=1\r\nBT_THY=1\r\nBT_IGBT=0\r\nNur_1Temp_fuer_Kuehlsystemindex=2\r\n");
    FreeIni();
    ProgrammOptionenLesen();
    const TProgrammOptionen &o = ProgrammOptionen();
    // Options missing from the file take their defaults, which differ by option.
    EXPECT_TRUE(o.Use_Gemeinsames_Kuehlsystem); // absent: on
    EXPECT_FALSE(o.Use_ZTH);
    EXPECT_TRUE(o.Use_Vce);
    EXPECT_EQ(o.Nur_1Temp_fuer_Kuehlsystemindex, 2);
    EXPECT_TRUE(o.BT_Angeboten[1]);
    EXPECT_TRUE(o.BT_Angeboten[2]);
    EXPECT_FALSE(o.BT_Angeboten[3]);
    EXPECT_TRUE(o.BT_Angeboten[4]);
    EXPECT_FALSE(o.BT_Angeboten[5]);
    // Kind 5 has a short name, while kind 0 has an empty one.
    EXPECT_EQ(BauteilartKurzname(5), QStringLiteral("GaN"));
    EXPECT_EQ(BauteilartKurzname(0), QString());
}

TEST_F(RecBasis, LeerenResetsActiveDevicesOnly)
{
    // Devices 1, 2 and 11 are active.
    BauteileSetzen(2, 1, 0);
    // The start date becomes the reset change time, at midnight.
    Env().startDate = QDate(2026, 3, 4);
    TVersuchskopfDaten r;
    r.AUFTRAGKEY = 7;
    r.VERSUCHSNR = QStringLiteral("V1");
    r.KOMMENTAR = QStringLiteral("x");
    r.ANZAHLDATENSAETZE = 5;
    // The reset leaves LASTSTROM alone.
    r.LASTSTROM = 100;
    r.REF_PV[2] = 1;
    // Slot 3 is not active, so the reset leaves its value.
    r.REF_PV[3] = 1; // not active
    r.KALI_TVM[11].Anzahl = 3;
    r.TEMPZUORDNUNG[11] = 4;
    r.BELEGUNG_AKTUELL[1] = true;
    VersuchskopfLeeren(r);
    EXPECT_EQ(r.AUFTRAGKEY, 0);
    EXPECT_TRUE(r.VERSUCHSNR.isEmpty());
    EXPECT_TRUE(r.KOMMENTAR.isEmpty());
    EXPECT_EQ(r.ANZAHLDATENSAETZE, 0);
    EXPECT_EQ(r.AENDERUNGSSTAND, QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    EXPECT_EQ(r.LASTSTROM, 100);
    EXPECT_FALSE(RefGesetzt(r.REF_PV[2]));
    EXPECT_FALSE(RefGesetzt(r.REF_VF_ANFANG[11]));
    EXPECT_EQ(r.REF_PV[3], 1);
    EXPECT_EQ(r.KALI_TVM[11].Anzahl, 0);
    // The temperature assignment returns to the device's own number.
    EXPECT_EQ(r.TEMPZUORDNUNG[11], 11);
    EXPECT_FALSE(r.BELEGUNG_AKTUELL[1]);
}

// Every column reaches its own field and comes back unchanged: catches two columns sharing a
// field and columns that are forgotten in one direction.
TEST(RecSpalten, EveryColumnRoundTripsThroughItsOwnField)
{
    // Same pattern as in the database test, but for the two devices {1, 2}. Occupancy has two
    // positions and lists have two entries, e.g. i = 4 gives "01" and "4;5;".
    TSpaltenWerte zeile;
    int i = 1;
    for (const TAuftragSpalte &s : AuftragSpalten()) {
        switch (s.art) {
        case TSpaltenArt::Ganz:
            zeile.insert(s.name, 100 + i);
            break;
        case TSpaltenArt::GanzAusReal:
            zeile.insert(s.name, double(200 + i));
            break;
        case TSpaltenArt::Real:
            zeile.insert(s.name, 300.25 + i);
            break;
        case TSpaltenArt::FlagGroesser0:
        case TSpaltenArt::FlagGleich1:
            zeile.insert(s.name, i % 2);
            break;
        case TSpaltenArt::Text:
            zeile.insert(s.name, QStringLiteral("t%1").arg(i));
            break;
        case TSpaltenArt::Zeitpunkt:
            zeile.insert(s.name, QDateTime(QDate(2020, 1, 1).addDays(i), QTime(1, 2, 3)));
            break;
        case TSpaltenArt::Regelung:
            zeile.insert(s.name, QStringLiteral("E"));
            break;
        case TSpaltenArt::Belegung:
            zeile.insert(s.name, i % 2 ? QStringLiteral("10") : QStringLiteral("01"));
            break;
        case TSpaltenArt::Liste:
            zeile.insert(s.name, QStringLiteral("%1;%2;").arg(i).arg(i + 1));
            break;
        }
        ++i;
    }
    TVersuchskopfDaten r;
    ASSERT_TRUE(SpaltenInVersuchskopf(zeile, r, { 1, 2 }));
    const QDateTime jetzt(QDate(2026, 1, 1), QTime(12, 0));
    // Update shape with a fixed change time, so AENDERUNGSSTAND can be compared exactly.
    TSpaltenWerte zurueck = VersuchskopfInSpalten(r, false, { 1, 2 }, jetzt);
    EXPECT_EQ(zurueck.value(QStringLiteral("AENDERUNGSSTAND")).toDateTime(), jetzt);
    EXPECT_FALSE(zurueck.contains(QStringLiteral("BELEGUNG"))); // update keeps the creation occupancy
    EXPECT_FALSE(zurueck.contains(QStringLiteral("AUFTRAGKEY")));
    zurueck.remove(QStringLiteral("AENDERUNGSSTAND"));
    zeile.remove(QStringLiteral("AENDERUNGSSTAND"));
    zeile.remove(QStringLiteral("BELEGUNG"));
    // Equal sizes mean no column is missing or added in update shape, apart from the two removed.
    ASSERT_EQ(zurueck.size(), zeile.size());
    for (auto it = zeile.constBegin(); it != zeile.constEnd(); ++it)
        EXPECT_EQ(zurueck.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
}

TEST(RecSpalten, ReadConversionsNullsAndUnreadableValue)
{
    TSpaltenWerte z;
    z.insert(QStringLiteral("AUFTRAGKEY"), 12);
    // A flag column of kind greater-than-0 reads 2 as set. One of kind equal-to-1 reads 2 as not
    // set. -1 and 3 follow the rule of their own column.
    z.insert(QStringLiteral("VERSUCHSSTATUS"), 2); // > 0
    z.insert(QStringLiteral("ZUHEIZEN"), 2); // only 1 counts
    z.insert(QStringLiteral("AUTO_START"), 1);
    z.insert(QStringLiteral("LIMITS_AKTIV"), -1);
    z.insert(QStringLiteral("WARN_TC_AKTIV"), 3);
    // Real values are rounded half to even: 22.5 → 22 and 15001.5 → 15002.
    z.insert(QStringLiteral("KUEHLTEMPERATUR_STRANG1"), 22.5);
    z.insert(QStringLiteral("GATESPANNUNG"), 15001.5);
    z.insert(QStringLiteral("VCE_SOLL"), 800);
    z.insert(QStringLiteral("REGELUNG"), QStringLiteral("0"));
    // A blank per-device list takes GATESPANNUNG, 15002, for each device.
    z.insert(QStringLiteral("GATESPANNUNGEN_BT"), QStringLiteral("  "));
    z.insert(QStringLiteral("BAUTEILTYP"), QVariant()); // null
    z.insert(QStringLiteral("VERSUCHSSTART"), QVariant());
    TVersuchskopfDaten r;
    r.BAUTEILTYP = QStringLiteral("alt");
    // LASTSTROM is not in the map. It is read as null and becomes 0.
    r.LASTSTROM = 5; // absent column reads as null
    ASSERT_TRUE(SpaltenInVersuchskopf(z, r, { 1, 2 }));
    EXPECT_EQ(r.AUFTRAGKEY, 12);
    EXPECT_TRUE(r.VERSUCHSSTATUS);
    EXPECT_FALSE(r.ZUHEIZEN);
    EXPECT_TRUE(r.AUTO_START);
    EXPECT_FALSE(r.LIMITS_AKTIV);
    EXPECT_TRUE(r.WARN_TC_AKTIV);
    EXPECT_EQ(r.KUEHLTEMPERATUR_STRANG1, 22);
    EXPECT_EQ(r.GATESPANNUNG, 15002);
    EXPECT_EQ(r.REGELUNG, QLatin1Char('A'));
    EXPECT_EQ(r.GATESPANNUNGEN_BT[1], 15002);
    EXPECT_EQ(r.VCE_SOLL_BT[2], 800); // empty list: VCE_SOLL
    EXPECT_TRUE(r.BAUTEILTYP.isEmpty());
    EXPECT_FALSE(r.VERSUCHSSTART.isValid());
    EXPECT_EQ(r.LASTSTROM, 0);

    // A text that is not a number makes the conversion fail and names the column through the
    // optional out-argument.
    z.insert(QStringLiteral("LASTSTROM"), QStringLiteral("viel"));
    QString spalte;
    EXPECT_FALSE(SpaltenInVersuchskopf(z, r, { 1, 2 }, &spalte));
    EXPECT_EQ(spalte, QStringLiteral("LASTSTROM"));
}

TEST(RecSpalten, FirstInsertRulesAndColumnCuts)
{
    const QVector<int> zwei = { 1, 2 };
    TVersuchskopfDaten r;
    r.REGELUNG = QLatin1Char('D');
    r.GATESPANNUNG = 16000;
    r.GATESPANNUNGEN_BT[1] = 14000;
    r.GATESPANNUNGEN_BT[2] = 15000;
    r.VCE_SOLL = 700;
    r.BELEGUNG_AKTUELL[1] = true;
    // With REGELUNG 'D', an insert keeps the per-device gate voltages. The per-device VCE targets,
    // never set, come out as VCE_SOLL for both devices.
    TSpaltenWerte w = VersuchskopfInSpalten(r, true, zwei, QDateTime::currentDateTime());
    EXPECT_EQ(w.value(QStringLiteral("GATESPANNUNGEN_BT")).toString(), QStringLiteral("14000;15000;"));
    EXPECT_EQ(w.value(QStringLiteral("VCE_SOLL_BT")).toString(), QStringLiteral("700;700;"));
    EXPECT_EQ(w.value(QStringLiteral("BELEGUNG")).toString(), QStringLiteral("10"));
    EXPECT_EQ(w.value(QStringLiteral("BELEGUNG_AKTUELL")).toString(), QStringLiteral("10"));
    // The insert also copies the current occupancy into the record's BELEGUNG.
    EXPECT_TRUE(r.BELEGUNG[1]);

    r.REGELUNG = QLatin1Char('0');
    // REGELUNG '0' on insert overwrites the per-device list with GATESPANNUNG, both in the columns
    // and in the record, and normalises REGELUNG to 'A'.
    w = VersuchskopfInSpalten(r, true, zwei, QDateTime::currentDateTime());
    EXPECT_EQ(w.value(QStringLiteral("GATESPANNUNGEN_BT")).toString(), QStringLiteral("16000;16000;"));
    EXPECT_EQ(r.GATESPANNUNGEN_BT[2], 16000);
    EXPECT_EQ(r.REGELUNG, QLatin1Char('A'));
    EXPECT_EQ(w.value(QStringLiteral("REGELUNG")).toString(), QStringLiteral("A"));

    // An update keeps the per-device values and leaves BELEGUNG out.
    r.REGELUNG = QLatin1Char('D');
    r.GATESPANNUNGEN_BT[2] = 15500;
    r.BELEGUNG_AKTUELL[1] = false;
    r.VERSUCHSNR = QStringLiteral("123456789012345678901234");
    r.KOMMENTAR = QString(32005, QLatin1Char('k'));
    // An update keeps the per-device list as given and leaves BELEGUNG out, so the record's
    // creation occupancy stays set. Texts are cut to their column width: VERSUCHSNR to 20
    // characters, KOMMENTAR to 32000.
    w = VersuchskopfInSpalten(r, false, zwei, QDateTime::currentDateTime());
    EXPECT_EQ(w.value(QStringLiteral("GATESPANNUNGEN_BT")).toString(), QStringLiteral("16000;15500;"));
    EXPECT_FALSE(w.contains(QStringLiteral("BELEGUNG")));
    EXPECT_TRUE(r.BELEGUNG[1]);
    EXPECT_EQ(w.value(QStringLiteral("VERSUCHSNR")).toString(), QStringLiteral("12345678901234567890"));
    EXPECT_EQ(w.value(QStringLiteral("KOMMENTAR")).toString().size(), 32000);
    EXPECT_EQ(r.VERSUCHSNR.size(), 24); // the record keeps its text
}

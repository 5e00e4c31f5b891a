// "D", "I" and "N" records stored through a real embedded database.
#include "fbdatabase.h"
#include "fixtures_bench.h"
#include "korvlib_logging.h"
#include "messdatenspeicher.h"
#include "tdmvelka.h"
#include "versuchdb.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Fixture over a real database. SetUp creates the data module, stores a cleared header "BL-1",
// reads its AUFTRAGKEY through its own connection and hands the header and the data module to the
// link. TearDown undoes this in reverse order.
class Messdaten : public BenchFixture
{
protected:
    void SetUp() override
    {
        BenchFixture::SetUp();
        dm = std::make_unique<TDMVelka>();
        dm->VersionFehlerWarteMs = 0;
        dm->DatenbankAnlegenErlaubt = true;
        // On failure the collected error texts explain why the module could not start.
        ASSERT_TRUE(dm->DataModuleCreate()) << fehler().join(QLatin1Char('|')).toStdString();
        // The data module detaches the on-screen log mirror at its start; attach it again.
        SetLogListShown(true);
        SetLogListHook([this](const QString &t) { log << t; });
        kopf.VERSUCHSNR = QStringLiteral("BL-1");
        kopf.REGELUNG = QLatin1Char('A');
        for (int nr : AktiveBauteile())
            kopf.BELEGUNG_AKTUELL[size_t(nr)] = true;
        // The header is cleared after the occupied positions are set, and VERSUCHSNR is set again
        // on the next line.
        VersuchskopfLeeren(kopf);
        kopf.VERSUCHSNR = QStringLiteral("BL-1");
        ASSERT_TRUE(VersuchSpeichern(dm->Db(), kopf, true));
        TDMVelka m;
        // This second TDMVelka only reads settings to supply the connection parameters for db, the
        // connection the checks in zeile use.
        m.EinstellungenLesen();
        ASSERT_TRUE(db.connect(m.VerbindungsParameter())) << db.lastError().toStdString();
        kopf.AUFTRAGKEY = zeile(QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = 'BL-1'"))
                              .value(0)
                              .toInt();
        ASSERT_GT(kopf.AUFTRAGKEY, 0);
        // key holds AUFTRAGKEY as text, because it is field 1 of every record the tests build.
        key = QByteArray::number(kopf.AUFTRAGKEY);
        link->setKopf(&kopf);
        link->setDataModule(dm.get());
    }
    void TearDown() override
    {
        // The test connection is closed first, then the link, which holds pointers to kopf and dm,
        // and only then the data module.
        db.disconnect();
        link.reset();
        dm.reset();
        BenchFixture::TearDown();
    }
    // An answer, then its rows are stored by the storage thread and their results are back.
    void antwort(const QByteArray &text, char awaited = 0)
    {
        BenchFixture::antwort(text, awaited);
        // Rows are stored on another thread. Waiting until it is idle means the table rows and the
        // gespeichert signals already exist when the test reads them.
        EXPECT_TRUE(dm->Messdatenspeicher()->leerlaufAbwarten(30000));
    }
    // Returns the columns of the first row, or an empty list when there is no row. A failed query
    // also adds a test failure and returns empty, so the later size assertions stop the test.
    QVariantList zeile(const QString &sql, const QVariantList &params = {})
    {
        FbQuery q(db, sql);
        QVariantList out;
        if (!q.exec(params)) {
            ADD_FAILURE() << q.lastError().toStdString();
            return out;
        }
        if (q.next())
            for (int i = 0; i < q.columnCount(); ++i)
                out << q.value(i);
        return out;
    }
    // Builds the field map of a "D" record: key, timestamp, counter, cycle, event and position.
    // Fields 8 to 58 default to 1000+i so that each stored value shows its source field, for
    // example 1048 in field 48.
    QMap<int, QByteArray> satz(int counter, int zyklus, int ereignis, int position)
    {
        QMap<int, QByteArray> f;
        f[1] = key;
        f[2] = "20261213140300";
        f[3] = QByteArray::number(counter);
        f[4] = QByteArray::number(zyklus);
        f[5] = QByteArray::number(ereignis);
        f[6] = QByteArray::number(position);
        f[7] = "1";
        for (int i = 8; i <= 58; ++i)
            f[i] = QByteArray::number(1000 + i);
        f[18] = "1500";
        f[19] = "1600";
        f[26] = "1";
        f[41] = "250000"; // RTH_A 0.25 K/W
        // 15000 in field 46 is the value expected at the start of GATESPANNUNGEN_BT.
        f[46] = "15000";
        f[55] = "1";
        return f;
    }

    std::unique_ptr<TDMVelka> dm;
    TVersuchskopfDaten kopf;
    QByteArray key;
    FbDatabase db;
};

} // namespace

TEST_F(Messdaten, DataConversationStoresRowsAndCounters)
{
    QSignalSpy gespeichert(dm->Messdatenspeicher(), &TMessdatenSpeicher::gespeichert);
    const QDateTime start = kopf.VERSUCHSSTART;
    antwort(DatenSatz(satz(1, 100, 4, 1))); // device 1
    EXPECT_EQ(kopf.VERSUCHSSTART, start); // the counter was 0 before this record
    antwort(DatenSatz(satz(2, 101, 4, 4))); // position 4 = device 11
    // The second record, counter 2, sets the test start to its timestamp in field 2.
    EXPECT_EQ(kopf.VERSUCHSSTART, QDateTime(QDate(2026, 12, 13), QTime(14, 3, 0)));
    antwort(DatenSatz(satz(3, 102, 1, 0))); // event without device
    ASSERT_EQ(gespeichert.count(), 3);
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();

    // The event row without a device is counted too: three records give three rows.
    EXPECT_EQ(
        zeile(QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = ?"), { kopf.AUFTRAGKEY })
            .value(0)
            .toInt(),
        3);
    const QVariantList d1
        = zeile(QStringLiteral("select ZYKLUSNR, STRANG, EREIGNIS, EREIGNISTEXT, TEMP_MAX_A, "
                               "VF_ANFANG, VM_0, WT, EXPOL_STEIGUNG, PV, RTH_A, SUMMENSTROM, "
                               "KLIMA_AKTIV, DRUCK_STRANG, ZEITPUNKT from MESSDATEN "
                               "where AUFTRAGKEY = ? and BAUTEILNR = 1"),
            { kopf.AUFTRAGKEY });
    ASSERT_EQ(d1.size(), 15);
    EXPECT_EQ(d1[0].toInt(), 100);
    EXPECT_EQ(d1[1].toInt(), 1);
    EXPECT_EQ(d1[2].toInt(), 4);
    EXPECT_EQ(d1[3].toString(), QStringLiteral("DZyklus"));
    // The defaults reveal field and scale. TEMP_MAX_A is field 8 (1008 / 10), VM_0 is field 20
    // (1020 / 10), EXPOL_STEIGUNG is field 27 (1027 / 10000), PV is field 36 (1036 / 1000),
    // SUMMENSTROM is field 48 and DRUCK_STRANG is field 58, each divided by 10. VF_ANFANG 1500 is
    // field 18 as it stands.
    EXPECT_DOUBLE_EQ(d1[4].toDouble(), 100.8);
    EXPECT_DOUBLE_EQ(d1[5].toDouble(), 1500);
    EXPECT_DOUBLE_EQ(d1[6].toDouble(), 102.0);
    EXPECT_EQ(d1[7].toInt(), 1);
    EXPECT_DOUBLE_EQ(d1[8].toDouble(), 0.1027);
    EXPECT_DOUBLE_EQ(d1[9].toDouble(), 1.036);
    EXPECT_DOUBLE_EQ(d1[10].toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(d1[11].toDouble(), 104.8);
    EXPECT_EQ(d1[12].toInt(), 1);
    EXPECT_DOUBLE_EQ(d1[13].toDouble(), 105.8);
    EXPECT_EQ(d1[14].toDateTime(), QDateTime(QDate(2026, 12, 13), QTime(14, 3, 0)));

    const QVariantList ev
        = zeile(QStringLiteral("select BAUTEILNR, EREIGNIS, EREIGNISTEXT, ZYKLUSNR from MESSDATEN "
                               "where AUFTRAGKEY = ? and EREIGNIS = 1"),
            { kopf.AUFTRAGKEY });
    // Position 0 gives BAUTEILNR 0, and event 1 gets its text stored with the row.
    ASSERT_EQ(ev.size(), 4);
    EXPECT_EQ(ev[0].toInt(), 0);
    EXPECT_EQ(ev[2].toString(), QStringLiteral("Vorlauf Start"));
    EXPECT_EQ(ev[3].toInt(), 102);

    const QVariantList a
        = zeile(QStringLiteral("select ANZAHLDATENSAETZE, ANZAHLZYKLENBISHER, GATESPANNUNGEN_BT "
                               "from AUFTRAEGE where AUFTRAGKEY = ?"),
            { kopf.AUFTRAGKEY });
    ASSERT_EQ(a.size(), 3);
    // Three records are counted, and the cycle count takes the cycle of the last record, 102.
    EXPECT_EQ(a[0].toInt(), 3);
    EXPECT_EQ(a[1].toInt(), 102);
    EXPECT_TRUE(a[2].toString().startsWith(QStringLiteral("15000;"))) << a[2].toString().toStdString();

    // Event 4 set the still unset references of both devices.
    EXPECT_DOUBLE_EQ(kopf.REF_RTH_A[1], 0.25);
    EXPECT_DOUBLE_EQ(kopf.REF_VF_ENDE[11], 1600);
    EXPECT_FALSE(RefGesetzt(kopf.REF_RTH_C[1])); // C and D only with "Use_Temp_CD"
}

// Position 6 lies beyond the five devices, so the row becomes an event row with BAUTEILNR 0. The
// link keeps the device values of the earlier record, and only event values such as SUMMENSTROM
// (777 / 10 = 77.7) are stored.
TEST_F(Messdaten, DeviceOutsideTheSetIsStoredAsEventAndKeepsTheDeviceValues)
{
    antwort(DatenSatz(satz(1, 100, 4, 1)));
    const double vorher = link->messdatensatz().TEMP_MAX_A;
    auto f = satz(2, 101, 9, 6); // position 6 lies beyond the five devices
    f[8] = "9999";
    f[48] = "777";
    antwort(DatenSatz(f));
    EXPECT_EQ(link->messdatensatz().BAUTEILNR, 0);
    EXPECT_DOUBLE_EQ(link->messdatensatz().TEMP_MAX_A, vorher);
    const QVariantList ev
        = zeile(QStringLiteral("select BAUTEILNR, EREIGNISTEXT, SUMMENSTROM, TEMP_MAX_A from "
                               "MESSDATEN where AUFTRAGKEY = ? and EREIGNIS = 9"),
            { kopf.AUFTRAGKEY });
    ASSERT_EQ(ev.size(), 4);
    EXPECT_EQ(ev[0].toInt(), 0);
    EXPECT_EQ(ev[1].toString(), QStringLiteral("Stop on Error"));
    EXPECT_DOUBLE_EQ(ev[2].toDouble(), 77.7);
    EXPECT_TRUE(ev[3].isNull()); // event rows carry no device values

    auto g = satz(3, 102, 2, 150); // above 100: taken unchanged
    antwort(DatenSatz(g));
    EXPECT_EQ(link->messdatensatz().BAUTEILNR, 150);
    EXPECT_EQ(
        zeile(QStringLiteral("select count(*) from MESSDATEN where BAUTEILNR = 150")).value(0).toInt(), 1);
}

TEST_F(Messdaten, RecordWithoutTestIsNotStored)
{
    auto f = satz(1, 100, 4, 1);
    // Key 0 names no test, so the row is refused with an error line.
    f[1] = "0";
    antwort(DatenSatz(f));
    EXPECT_EQ(fehler().last(), QStringLiteral("Daten nicht gespeichert"));
    EXPECT_EQ(zeile(QStringLiteral("select count(*) from MESSDATEN")).value(0).toInt(), 0);
}

TEST_F(Messdaten, EndOfTestMarksTheHeaderAndAnotherBenchTestIsLoaded)
{
    QList<int> geladen;
    link->versuchLaden = [&](int k) { geladen << k; };
    // Event 5 marks the header as ended. A record under another key asks versuchLaden to load that
    // key.
    auto f = satz(1, 100, 5, 1);
    antwort(DatenSatz(f));
    EXPECT_TRUE(kopf.VERSUCHSSTATUS);
    EXPECT_TRUE(geladen.isEmpty());
    f[1] = QByteArray::number(kopf.AUFTRAGKEY + 1);
    antwort(DatenSatz(f));
    EXPECT_EQ(geladen, QList<int> { kopf.AUFTRAGKEY + 1 });
}

TEST_F(Messdaten, CoolingCurvesFollowTheStorageRule)
{
    kopf.DATENAUFZEICHNUNG = 10;
    link->anlage.SetOperatingMode(3);
    QSignalSpy kurven(link.get(), &BenchLink::curveReceived);
    // A measured curve at position 2 with the three values 5000, 4900 and 4800.
    auto kurveI = [&](int zyklus) {
        return "I" + key + ",20261213140300,2," + QByteArray::number(zyklus)
            + ",0,0,1500,2000,3,5000,4900,4800#";
    };
    // A fitted curve whose fit fields 15, 25, 35, 100 and 400 come before anzahl pairs of voltage
    // and temperature.
    auto kurveN = [&](int zyklus, int anzahl) {
        QByteArray s = "N" + key + ",20261213140300,2," + QByteArray::number(zyklus) + ",0,0,1500,2000,"
            + QByteArray::number(anzahl) + ",15,25,35,100,400";
        for (int i = 0; i < anzahl; ++i)
            s += "," + QByteArray::number(5000 - i) + "," + QByteArray::number(800 + i);
        return s + "#";
    };
    auto anzahlKurven = [&] {
        return zeile(
            QStringLiteral("select count(*) from AKKURVEN where AUFTRAGKEY = ?"), { kopf.AUFTRAGKEY })
            .value(0)
            .toInt();
    };
    antwort(kurveI(100)); // first of its kind: stored
    EXPECT_EQ(anzahlKurven(), 1);
    EXPECT_EQ(link->letzterGespeicherterZyklus(0, 2), 100);
    antwort(kurveI(105)); // 5 < 10 cycles later: not stored
    EXPECT_EQ(anzahlKurven(), 1);
    antwort(kurveN(100, 2)); // companion of the stored measured curve of cycle 100
    EXPECT_EQ(anzahlKurven(), 2);
    antwort(kurveN(104, 0)); // nothing new: interval not reached, no companion
    EXPECT_EQ(anzahlKurven(), 2);
    antwort(kurveI(110));
    EXPECT_EQ(anzahlKurven(), 3);
    // Every curve record is shown, stored or not: five records give five signals.
    EXPECT_EQ(kurven.count(), 5);

    const QVariantList n
        = zeile(QStringLiteral("select ANZAHLWERTE, DIFF_TJ, MAX_FEHLER, WURZEL_T, WERTE_MV, WERTE_TEMP, "
                               "P1_MUES, BAUTEILNR from AKKURVEN where AUFTRAGKEY = ? and WURZEL_T = 1"),
            { kopf.AUFTRAGKEY });
    ASSERT_EQ(n.size(), 8);
    EXPECT_EQ(n[0].toInt(), 2);
    // The fit fields are tenths: 15 gives DIFF_TJ 1.5, 25 gives MAX_FEHLER 2.5 and 100 gives
    // P1_MUES 10.0. The value lists start with 5000 / 10 and 800 / 10.
    EXPECT_DOUBLE_EQ(n[1].toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(n[2].toDouble(), 2.5);
    EXPECT_TRUE(n[4].toString().startsWith(QStringLiteral("500"))) << n[4].toString().toStdString();
    EXPECT_TRUE(n[5].toString().startsWith(QStringLiteral("80"))) << n[5].toString().toStdString();
    EXPECT_DOUBLE_EQ(n[6].toDouble(), 10.0);
    EXPECT_EQ(n[7].toInt(), 2);
    EXPECT_DOUBLE_EQ(link->abkuehlkurve().WERTE_TEMP.value(0), 0.0); // no calibration yet

    // With calibration curves the measured voltages become temperatures.
    for (int nr : AktiveBauteile()) {
        // The two points run from 25 °C at 600 mV to 125 °C at 400 mV. 500 mV lies halfway, so it
        // becomes 75 °C.
        TKalibrierkurve &k = kopf.KALI_TVM[size_t(nr)];
        k.Anzahl = 2;
        k.Temperatur[1] = 125;
        k.Spannung[1] = 400;
        k.Temperatur[2] = 25;
        k.Spannung[2] = 600;
    }
    antwort(kurveI(111));
    EXPECT_DOUBLE_EQ(link->abkuehlkurve().WERTE_MV.value(0), 500.0);
    EXPECT_DOUBLE_EQ(link->abkuehlkurve().WERTE_TEMP.value(0), 75.0);
    // Cycle 111 is one cycle after 110, so the curve is converted but not stored.
    EXPECT_EQ(anzahlKurven(), 3);

    // Outside the endurance test only Zth curves are stored.
    link->anlage.SetOperatingMode(2);
    antwort(kurveI(200));
    EXPECT_EQ(anzahlKurven(), 3);
}

TEST_F(Messdaten, CurveCountBeyondTheReceivedValuesIsLimited)
{
    // The count field asks for 2147483647 values but only two follow, so both memory and the table
    // keep 2.
    antwort("I" + key + ",20261213140300,1,7,1,0,1500,2000,2147483647,5000,4900#");
    EXPECT_EQ(link->abkuehlkurve().ANZAHLWERTE, 2);
    EXPECT_EQ(link->abkuehlkurve().WERTE_MV.size(), 2);
    EXPECT_EQ(zeile(QStringLiteral("select ANZAHLWERTE from AKKURVEN where ZTH = 1")).value(0).toInt(), 2);
}

TEST_F(Messdaten, RefusedRowWritesTheDiagnosticLines)
{
    // Position 40000 overflows its column. The storage thread reports SpeichernDbFehler and writes
    // one diagnostic line per parameter, such as the date as day, month and year.
    auto f = satz(1, 100, 9, 40000); // above 100: taken unchanged, too large for the column
    f[48] = "1234";
    QSignalSpy gespeichert(dm->Messdatenspeicher(), &TMessdatenSpeicher::gespeichert);
    antwort(DatenSatz(f));
    ASSERT_EQ(gespeichert.count(), 1);
    EXPECT_EQ(gespeichert.at(0).at(1).toInt(), SpeichernDbFehler)
        << fehler().join(QLatin1Char('|')).toStdString() << logZeilen().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(
        logZeilen(QStringLiteral("PAUFTRAGKEY ")), QStringList { QStringLiteral("PAUFTRAGKEY ") + key });
    EXPECT_EQ(
        logZeilen(QStringLiteral("PZEITPUNKT ")), QStringList { QStringLiteral("PZEITPUNKT 13122026") });
    EXPECT_EQ(logZeilen(QStringLiteral("PBauteilnr ")), QStringList { QStringLiteral("PBauteilnr 40000") });
    EXPECT_EQ(logZeilen(QStringLiteral("PEREIGNISTEXT ")),
        QStringList { QStringLiteral("PEREIGNISTEXT Stop on Error") });
    EXPECT_EQ(logZeilen(QStringLiteral("PSTROM ")), QStringList { QStringLiteral("PSTROM 123") });
    // The next record is stored normally.
    antwort(DatenSatz(satz(2, 101, 4, 1)));
    EXPECT_EQ(zeile(QStringLiteral("select count(*) from MESSDATEN")).value(0).toInt(), 1);
}

TEST_F(Messdaten, RunTogetherOrDamagedRecordsStoreNoShiftedRow)
{
    QSignalSpy gespeichert(dm->Messdatenspeicher(), &TMessdatenSpeicher::gespeichert);
    const QByteArray voll = DatenSatz(satz(1, 100, 4, 1));
    // The remnant of a cut-off record in front of the repeated one: the repeated one is stored.
    antwort(voll.left(voll.size() / 2) + voll, 'D');
    ASSERT_EQ(gespeichert.count(), 1);
    EXPECT_EQ(logZeilen(QStringLiteral("abgebrochenen Satzes verworfen")).size(), 1);
    const QVariantList d1 = zeile(QStringLiteral("select ZYKLUSNR, VF_ANFANG, DRUCK_STRANG from MESSDATEN "
                                                 "where AUFTRAGKEY = ? and BAUTEILNR = 1"),
        { kopf.AUFTRAGKEY });
    ASSERT_EQ(d1.size(), 3);
    EXPECT_EQ(d1[0].toInt(), 100);
    EXPECT_DOUBLE_EQ(d1[1].toDouble(), 1500);
    EXPECT_DOUBLE_EQ(d1[2].toDouble(), 105.8);

    // Records whose fields could not have come from the bench as they stand are not stored.
    const QByteArray zweiter = DatenSatz(satz(2, 101, 4, 1));
    // Every damaged variant is refused before storage. Each gets a log line, is counted, and its
    // raw text without the terminator is appended after a tab to a file of refused records.
    const QList<QByteArray> kaputt {
        zweiter.left(zweiter.lastIndexOf(',')) + '#', // 57 fields
        zweiter.left(zweiter.size() - 1) + ",7#", // 59 fields
        QByteArray(zweiter).replace(",1500,", ",15x0,"), // a field with text
        QByteArray(zweiter).replace(",101,", ",-,"), // a sign alone
    };
    for (const QByteArray &text : kaputt) {
        antwort(text, 'D');
        EXPECT_EQ(gespeichert.count(), 1) << text.toStdString();
    }
    EXPECT_EQ(logZeilen(QStringLiteral("Datensatz D verworfen")).size(), kaputt.size());
    EXPECT_EQ(zeile(QStringLiteral("select count(*) from MESSDATEN")).value(0).toInt(), 1);
    // Nothing is lost: each raw text is in the file of refused records, counted.
    TMessdatenSpeicher *s = dm->Messdatenspeicher();
    EXPECT_EQ(s->datensaetzeAbgelehnt(), kaputt.size());
    QFile datei(s->datensatzAblehnungPfad());
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
    const QList<QByteArray> zeilen = datei.readAll().split('\n');
    // Splitting at '\n' leaves one empty piece after the last line break.
    ASSERT_EQ(zeilen.size(), kaputt.size() + 1); // each line ends with a line break
    for (int i = 0; i < kaputt.size(); ++i)
        EXPECT_TRUE(zeilen.at(i).endsWith('\t' + kaputt.at(i).left(kaputt.at(i).size() - 1)))
            << zeilen.at(i).toStdString();
    EXPECT_EQ(QFileInfo(datei).fileName(), QStringLiteral("Abgelehnte_Datensaetze.txt"));
    // A follow-up marker at the end and empty fields are plausible.
    auto f = satz(3, 102, 4, 1);
    f[20] = "";
    // An empty field and a follow-up marker after the last field still pass the check, so the row
    // is stored.
    f[58] = "1058d";
    antwort(DatenSatz(f), 'D');
    EXPECT_EQ(gespeichert.count(), 2)
        << logZeilen(QStringLiteral("verworfen")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();
}

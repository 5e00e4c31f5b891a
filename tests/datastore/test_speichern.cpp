// Storage of the measurement stream on its thread: results, the columns each operation fills, rows
// refused for their content, the journal that keeps rows while the database cannot take them,
// group commit and the close.
#include "fixtures_datastore.h"

#include "korvlib_logging.h"
#include "messdatenspeicher.h"
#include "messjournal.h"
#include "processenv.h"
#include "speicherspool.h"
#include "testwarten.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cmath>
#include <csignal>
#include <ibase.h>
#include <sys/resource.h>

namespace {

// Each test starts with one connected module; its database path is kept so that gfix and a second
// connection can reach the same file.
class SpeichernTest : public DatastoreFixture
{
protected:
    void SetUp() override
    {
        DatastoreFixture::SetUp();
        m = modul();
        ASSERT_TRUE(m->Db().isConnected());
        m->WiederverbindenAbstandMs = 0;
        dbPfad = m->DbPfad;
    }
    // Each helper hands one item to the module and lets ErgebnisAbwarten wait for the result that
    // storing it produced.
    int mdSpeichern(const TMessdatensatz &x)
    {
        return ErgebnisAbwarten(*m, [&] { return m->MessdatensatzSpeichern(x); });
    }
    int evSpeichern(const TMessdatensatz &x)
    {
        return ErgebnisAbwarten(*m, [&] { return m->EreignisSpeichern(x); });
    }
    int akkSpeichern(const TAbkuehlkurve &x)
    {
        return ErgebnisAbwarten(*m, [&] { return m->AbkuehlkurveSpeichern(x); }, false);
    }
    // ZaehlerSpeichern returns nothing, so the lambda gives ErgebnisAbwarten SpeichernUebergeben
    // as the handed-over result to wait on.
    void zaehler(const TVersuchskopfDaten &rec)
    {
        ErgebnisAbwarten(
            *m,
            [&] {
                m->ZaehlerSpeichern(rec);
                return SpeichernUebergeben;
            },
            false);
    }
    void TearDown() override
    {
        m.reset();
        DatastoreFixture::TearDown();
    }
    // ZEITPUNKT is a fixed base time plus zyklus seconds, so cycle 17 lies 17 s after the base;
    // every cycle gets its own exact time that can be compared after reading it back.
    static TMessdatensatz satz(int zyklus)
    {
        TMessdatensatz md;
        md.AUFTRAGKEY = 3;
        md.ZYKLUSNR = zyklus;
        md.ZEITPUNKT = QDateTime(QDate(2025, 3, 1), QTime(8, 0)).addSecs(zyklus);
        md.BAUTEILNR = 12;
        md.STRANG = 2;
        md.EREIGNIS = 4;
        return md;
    }
    QString zyklen(const QString &tabelle = QStringLiteral("MESSDATEN"))
    {
        // Insertion order of a fresh table.
        return wert(
            QStringLiteral("select list(ZYKLUSNR, ',') from (select ZYKLUSNR from %1 order by rdb$db_key)")
                .arg(tabelle))
            .toString();
    }
    // Takes the database offline (existing attachments are cut) or back online.
    void datenbankOffline(bool offline)
    {
        QString aus;
        // "-shut full -force 0" shuts the database down at once, without waiting for attachments
        // to leave.
        const QStringList args = offline ? QStringList { QStringLiteral("-shut"), QStringLiteral("full"),
            QStringLiteral("-force"), QStringLiteral("0") }
                                         : QStringList { QStringLiteral("-online") };
        ASSERT_TRUE(WerkzeugAusfuehren(QStringLiteral("gfix"),
            QStringList { QStringLiteral("-user"), QStringLiteral("SYSDBA") } + args + QStringList { dbPfad },
            &aus))
            << aus.toStdString();
    }
    // Cycles 1..n stored once each, committed in this order: each transaction (record version)
    // holds a run of consecutive cycles, and the runs follow each other. Returns n, or -1.
    int inCommitFolge()
    {
        // rdb$record_version is the number of the transaction that wrote the row. With groups 1..3
        // (3 rows), 4..4 (1) and 5..9 (5) the result is 9; a group 5..6 after 1..3 fails because 5
        // is not 4, and a group 4..6 with 2 rows fails because a cycle is missing or doubled.
        FbDatabase db;
        if (!zweiteVerbindung(db))
            return -1;
        FbQuery q(db,
            QStringLiteral("select rdb$record_version, min(ZYKLUSNR), max(ZYKLUSNR), count(*) from MESSDATEN "
                           "group by 1 order by 1"));
        if (!q.exec())
            return -1;
        // bis is the highest cycle of the groups checked so far, so the first group must start at
        // cycle 1.
        int bis = 0;
        while (q.next()) {
            const int von = q.value(1).toInt(), hoch = q.value(2).toInt(), anzahl = q.value(3).toInt();
            if (von != bis + 1 || hoch - von + 1 != anzahl) {
                ADD_FAILURE() << "transaction with cycles " << von << ".." << hoch << " (" << anzahl
                              << " rows) after cycle " << bis;
                return -1;
            }
            bis = hoch;
        }
        return bis;
    }
    std::unique_ptr<TDMVelka> m;
    QString dbPfad;
};

} // namespace

TEST(WerteListe, OneDecimalEachFollowedByTheSeparator)
{
    struct Fall {
        TChartValues werte;
        int anzahl;
        QChar dezimal, trenner;
        QString text;
    };
    // The count limits what is written: with count 2, the values 1.26, -0.04 and 7 give
    // "1,3;0,0;", rounded to one decimal with the 7 left out, and count 0 gives an empty text.
    // Each value ends with the separator, so reading the text back yields exactly count values.
    const Fall faelle[] = {
        { { 1.2, 30 }, 2, QLatin1Char(','), QLatin1Char(';'), QStringLiteral("1,2;30,0;") },
        { { 12.5, 12.3, 12.1 }, 3, QLatin1Char('.'), QLatin1Char(','), QStringLiteral("12.5,12.3,12.1,") },
        { { 1.26, -0.04, 7 }, 2, QLatin1Char(','), QLatin1Char(';'), QStringLiteral("1,3;0,0;") },
        { { 5 }, 0, QLatin1Char(','), QLatin1Char(';'), QString() },
    };
    for (const Fall &f : faelle) {
        EXPECT_EQ(WerteListeText(f.werte, f.anzahl, f.dezimal, f.trenner), f.text);
        EXPECT_EQ(WerteListeLesen(f.text, f.dezimal, f.trenner).size(), f.anzahl);
    }
}

TEST_F(SpeichernTest, ResultsAndTheColumnsOfEveryOperation)
{
    QStringList log;
    // The hook records the label of each attempt: the three empty inputs still log INS MD, INS
    // Doku and INS AKK, although each returns SpeichernNichts and no row reaches the table.
    SetLogListHook([&log](const QString &t) { log << t; });
    SetLogListShown(true);
    TMessdatensatz ohne = satz(1);
    ohne.AUFTRAGKEY = 0;
    EXPECT_EQ(mdSpeichern(ohne), SpeichernNichts);
    EXPECT_EQ(evSpeichern(ohne), SpeichernNichts);
    TAbkuehlkurve leer;
    EXPECT_EQ(akkSpeichern(leer), SpeichernNichts);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN")).toInt(), 0);
    SetLogListHook(nullptr);
    SetLogListShown(false);
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("INS MD"), QStringLiteral("INS Doku"), QStringLiteral("INS AKK") }));

    TMessdatensatz md = satz(17);
    // Quote, comment marker and non-ASCII text must come back unchanged, and the count of two rows
    // further down shows that the embedded delete never ran.
    md.EREIGNISTEXT = QString::fromUtf8("x'); delete from messdaten; -- Übertemperatur 85 °C");
    md.TEMP_STRANG = 31.5;
    md.TEMP_VORLAUF = 20.25;
    md.TEMP_KUEHLWASSER = 19.0;
    md.RTH_A = 0.11;
    md.RTH_D = 0.44;
    md.EXPOL_STEIGUNG = -2.5;
    md.KLIMA_AKTIV = true;
    md.WT = true;
    md.FUNKTION = 9;
    md.VM_0 = 512.5;
    md.VD_0 = 600.25;
    md.DELTA_TVD = 77;
    ASSERT_EQ(mdSpeichern(md), SpeichernOk);
    ASSERT_EQ(mdSpeichern(satz(18)), SpeichernOk);
    FbDatabase db;
    // A second connection reads what the storage committed, apart from the module's own
    // connection.
    ASSERT_TRUE(zweiteVerbindung(db));
    {
        FbQuery q(db, QStringLiteral("select * from MESSDATEN where ZYKLUSNR = 17"));
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(QStringLiteral("EREIGNISTEXT")).toString(), md.EREIGNISTEXT);
        EXPECT_EQ(q.value(QStringLiteral("ZEITPUNKT")).toDateTime(), md.ZEITPUNKT);
        EXPECT_EQ(q.value(QStringLiteral("BAUTEILNR")).toInt(), 12);
        EXPECT_EQ(q.value(QStringLiteral("STRANG")).toInt(), 2);
        EXPECT_EQ(q.value(QStringLiteral("EREIGNIS")).toInt(), 4);
        EXPECT_EQ(q.value(QStringLiteral("TEMP_STRANG")).toDouble(), 31.5);
        EXPECT_EQ(q.value(QStringLiteral("TEMP_VORLAUF")).toDouble(), 20.25);
        EXPECT_EQ(q.value(QStringLiteral("TEMP_KUEHLWASSER")).toDouble(), 19.0);
        EXPECT_EQ(q.value(QStringLiteral("RTH_A")).toDouble(), 0.11);
        EXPECT_EQ(q.value(QStringLiteral("RTH_D")).toDouble(), 0.44);
        EXPECT_EQ(q.value(QStringLiteral("EXPOL_STEIGUNG")).toDouble(), -2.5);
        // Booleans come back as 1.
        EXPECT_EQ(q.value(QStringLiteral("KLIMA_AKTIV")).toInt(), 1);
        EXPECT_EQ(q.value(QStringLiteral("WT")).toInt(), 1);
        EXPECT_EQ(q.value(QStringLiteral("FUNKTION")).toInt(), 9);
        EXPECT_EQ(q.value(QStringLiteral("VM_0")).toDouble(), 512.5);
        EXPECT_EQ(q.value(QStringLiteral("VD_0")).toDouble(), 600.25);
        EXPECT_EQ(q.value(QStringLiteral("DELTA_TVD")).toDouble(), 77.0);
    }
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN")).toInt(), 2);

    TMessdatensatz ev = satz(19);
    ev.BAUTEILNR = 0;
    ev.EREIGNIS = 105;
    ev.EREIGNISTEXT = QStringLiteral("Störung 5");
    ev.SUMMENSTROM = 250;
    ev.SPANNUNG = 12.5;
    ASSERT_EQ(evSpeichern(ev), SpeichernOk);
    // The server casts the numbers to text inside the concatenation; the event number 105 and the
    // text come from the event fields.
    EXPECT_EQ(
        wert(QStringLiteral("select EREIGNISTEXT || '|' || SUMMENSTROM || '|' || SPANNUNG || '|' || EREIGNIS "
                            "from MESSDATEN where ZYKLUSNR = 19"))
            .toString(),
        QStringLiteral("Störung 5|250.0000000000000|12.50000000000000|105"));

    // With '.' as the decimal and ',' as the list separator, only ANZAHLWERTE = 3 of the four
    // values are written, so 99 is dropped, and temperatures round to one decimal: 70.04 to 70.0,
    // 60.06 to 60.1. ZYKLUSNR_INV holds -40 for cycle 40, and ZTH, never set, is 0.
    SetDecimalSeparator(QLatin1Char('.'));
    SetListSeparator(QLatin1Char(','));
    TAbkuehlkurve k;
    k.AUFTRAGKEY = 3;
    k.ZYKLUSNR = 40;
    k.ZEITPUNKT = QDateTime::currentDateTime();
    k.BAUTEILNR = 21;
    k.ANZAHLWERTE = 3;
    k.WERTE_MV = { 12.5, 12.3, 12.1, 99 };
    k.WERTE_TEMP = { 80, 70.04, 60.06, 99 };
    k.WURZEL_T = true;
    k.TD = true;
    k.P1_MUES = 100;
    ASSERT_EQ(akkSpeichern(k), SpeichernOk);
    k.ZYKLUSNR = 41;
    // Zero values store empty strings, not NULL: a NULL in the concatenation would make the whole
    // result NULL, but "[][]" comes back.
    k.ANZAHLWERTE = 0;
    k.WURZEL_T = false;
    ASSERT_EQ(akkSpeichern(k), SpeichernOk);
    // The separators are put back only after both curves are stored.
    SetDecimalSeparator(QLatin1Char(','));
    SetListSeparator(QLatin1Char(';'));
    EXPECT_EQ(
        wert(QStringLiteral("select WERTE_MV || '|' || WERTE_TEMP || '|' || ZYKLUSNR_INV || '|' || WURZEL_T "
                            "|| '|' || TD || '|' || ZTH || '|' || P1_MUES from AKKURVEN where ZYKLUSNR = 40"))
            .toString(),
        QStringLiteral("12.5,12.3,12.1,|80.0,70.0,60.1,|-40|1|1|0|100.0000000000000"));
    EXPECT_EQ(
        wert(QStringLiteral(
                 "select '[' || WERTE_MV || '][' || WERTE_TEMP || ']' from AKKURVEN where ZYKLUSNR = 41"))
            .toString(),
        QStringLiteral("[][]"));
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();
}

TEST_F(SpeichernTest, CountersAndComments)
{
    // Job 3 exists with the comment 'alt', so the counter update and the comment save have a row
    // to change.
    ASSERT_TRUE(m->Db().execute(QStringLiteral(
        "insert into AUFTRAEGE (AUFTRAGKEY, VERSUCHSNR, BAUTEILART, GESAMTZYKLUSANZAHL, BELEGUNG, "
        "BELEGUNG_AKTUELL, LASTSTROM, MESSSTROM, GATESPANNUNG, MESSPUNKT_MANFANG, MESSPUNKT_LANFANG, "
        "ANZAHLDATENSAETZE, ANZAHLZYKLENBISHER, KOMMENTAR) values (3, 'V3', 3, 100, '1', '1', 0, 0, 0, "
        "0, 0, 0, 0, 'alt')")));
    // With this setting each counter list holds two entries: gate voltage indexes 1 and 2 give
    // "15000;14000;", and the unset second VCE entry gives 0.
    BauteileSetzen(2, 0, 0);
    TVersuchskopfDaten rec;
    rec.AUFTRAGKEY = 3;
    rec.ANZAHLDATENSAETZE = 12;
    rec.ANZAHLZYKLENBISHER = 3456;
    rec.GATESPANNUNGEN_BT[1] = 15000;
    rec.GATESPANNUNGEN_BT[2] = 14000;
    rec.VCE_SOLL_BT[1] = 500;
    zaehler(rec);
    EXPECT_EQ(wert(QStringLiteral(
                       "select ANZAHLDATENSAETZE || '|' || ANZAHLZYKLENBISHER || '|' || GATESPANNUNGEN_BT "
                       "|| '|' || VCE_SOLL_BT from AUFTRAEGE where AUFTRAGKEY = 3"))
                  .toString(),
        QStringLiteral("12|3456|15000;14000;|500;0;"));
    BauteileSetzen(8, 8, 8);

    // Quote, SQL fragment, line break and non-ASCII text must be read back identical.
    rec.KOMMENTAR = QString::fromUtf8("Historie: Maß geändert'; drop table AUFTRAEGE; --\nZeile 2");
    EXPECT_TRUE(m->KommentarSpeichern(rec));
    TVersuchskopfDaten gelesen;
    gelesen.AUFTRAGKEY = 3;
    EXPECT_TRUE(m->KommentarLesen(gelesen));
    EXPECT_EQ(gelesen.KOMMENTAR, rec.KOMMENTAR);
    TVersuchskopfDaten fehlt;
    // A job that does not exist is not an error: the read succeeds and leaves KOMMENTAR as it was.
    fehlt.AUFTRAGKEY = 999;
    fehlt.KOMMENTAR = QStringLiteral("bleibt");
    EXPECT_TRUE(m->KommentarLesen(fehlt));
    EXPECT_EQ(fehlt.KOMMENTAR, QStringLiteral("bleibt"));
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();

    // Without the database both report their failure; the newest counters are written once the
    // database is back, the comment is not kept.
    datenbankOffline(true);
    // Two counter saves during the outage; only the newer value, 14, must reach the table later.
    rec.ANZAHLDATENSAETZE = 13;
    zaehler(rec);
    rec.ANZAHLDATENSAETZE = 14;
    zaehler(rec);
    EXPECT_FALSE(m->KommentarSpeichern(rec)) << "a failed save is not reported as done";
    fehlt.KOMMENTAR = QStringLiteral("bleibt");
    EXPECT_FALSE(m->KommentarLesen(fehlt)) << "an unread comment is not taken for an empty one";
    EXPECT_EQ(fehlt.KOMMENTAR, QStringLiteral("bleibt"));
    datenbankOffline(false);
    // Each failure is reported; the read failure exactly once, matched together with its trailing
    // carriage return.
    EXPECT_TRUE(fehler().contains(QStringLiteral("Fehler bei Speichern (Zähler)")));
    EXPECT_TRUE(fehler().contains(QStringLiteral("Fehler bei Speichern (Kommentar)")));
    EXPECT_EQ(fehler().filter(QStringLiteral("Fehler beim Lesen (Kommentar)\r")).size(), 1)
        << fehler().join(QLatin1Char('|')).toStdString();
    // No further rows are handed over, so a short check interval lets the periodic check write the
    // waiting counters within the wait.
    m->Messdatenspeicher()->setPruefIntervall(20);
    EXPECT_TRUE(waitFor(
        [&] {
            return wert(QStringLiteral("select ANZAHLDATENSAETZE from AUFTRAEGE where AUFTRAGKEY = 3"))
                       .toInt()
                == 14;
        },
        10000, 50));
    // The counters waited in the journal, which is empty once they are written.
    EXPECT_TRUE(waitFor([&] { return m->JournalOffen() == 0; }, 10000));
}

TEST(FehlerArt, OnlyErrorsAboutTheRowSetItAside)
{
    // Only errors about the row's own values count as Inhalt: arithmetic, conversion, truncation,
    // unique and foreign keys, validation. I/O, lock, deadlock, shutdown and network errors, no
    // code at all and an unlisted code all count as Voruebergehend, so an unknown error never sets
    // a row aside.
    const std::pair<long, TFehlerArt> faelle[] = {
        { isc_arith_except, TFehlerArt::Inhalt },
        { isc_convert_error, TFehlerArt::Inhalt },
        { isc_string_truncation, TFehlerArt::Inhalt },
        { isc_unique_key_violation, TFehlerArt::Inhalt },
        { isc_foreign_key, TFehlerArt::Inhalt },
        { isc_not_valid, TFehlerArt::Inhalt },
        { isc_io_error, TFehlerArt::Voruebergehend },
        { isc_lock_conflict, TFehlerArt::Voruebergehend },
        { isc_deadlock, TFehlerArt::Voruebergehend },
        { isc_shutdown, TFehlerArt::Voruebergehend },
        { isc_network_error, TFehlerArt::Voruebergehend },
        { 0, TFehlerArt::Voruebergehend }, // no code: not placed
        { 335544999, TFehlerArt::Voruebergehend },
    };
    for (const auto &f : faelle)
        EXPECT_EQ(FehlerArtAusCode(f.first), f.second) << f.first;
}

TEST_F(SpeichernTest, ARowRefusedForItsContentIsSetAsideShownAndStoredByTheRetryOnceTheColumnIsWidened)
{
    TMessdatenSpeicher *s = m->Messdatenspeicher();
    QStringList hinweise;
    QObject::connect(s, &TMessdatenSpeicher::hinweis, [&hinweise](const QString &t) { hinweise << t; });
    TMessdatensatz ev = satz(1);
    ev.EREIGNIS = 70000; // does not fit the column
    // The refused event returns SpeichernDbFehler, is reported once and goes to the set-aside file
    // named in the hint. The next event is still stored, so the refused one does not hold up the
    // journal.
    EXPECT_EQ(evSpeichern(ev), SpeichernDbFehler);
    EXPECT_EQ(fehler(), QStringList { QStringLiteral("Fehler beim Speichern (Doku)") });
    EXPECT_EQ(
        hinweise, QStringList { QStringLiteral("1 abgelehnte Datensätze in Messjournal.txt.abgelehnt") });
    EXPECT_EQ(evSpeichern(satz(2)), SpeichernOk);
    EXPECT_EQ(zyklen(), QStringLiteral("2"));
    EXPECT_EQ(m->JournalOffen(), 0) << "it does not hold up the rows behind it";
    EXPECT_EQ(s->abgelehntAnzahl(), 1);

    // Still too narrow: the retry leaves it where it is.
    int gespeichert = -1, abgelehnt = -1;
    QObject::connect(s, &TMessdatenSpeicher::abgelehntErneutVersucht, [&](int g, int a) {
        gespeichert = g;
        abgelehnt = a;
    });
    s->AbgelehnteErneutSpeichern();
    ASSERT_TRUE(waitFor([&] { return gespeichert >= 0; }, 10000));
    EXPECT_EQ(gespeichert, 0);
    EXPECT_EQ(abgelehnt, 1);
    EXPECT_EQ(s->abgelehntAnzahl(), 1);

    // Widened (with the client's statements released): the retry stores it and the file goes.
    m->MessdatenspeicherSchliessen();
    FbDatabase db;
    ASSERT_TRUE(zweiteVerbindung(db));
    ASSERT_TRUE(db.execute(QStringLiteral("ALTER TABLE MESSDATEN ALTER COLUMN EREIGNIS TYPE INTEGER")))
        << db.lastError().toStdString();
    // The procedure's event parameter is widened along with the column so that 70000 passes both.
    ASSERT_TRUE(db.execute(QStringLiteral(
        "ALTER PROCEDURE INS_EREIGNIS (PAUFTRAGKEY INTEGER, PZYKLUSNR INTEGER, PZEITPUNKT TIMESTAMP, "
        "PEREIGNISNR INTEGER, PEREIGNISTEXT VARCHAR(80), PSTRANG SMALLINT, PBAUTEILNR SMALLINT, "
        "PSTROM DOUBLE PRECISION, PSPANNUNG DOUBLE PRECISION) AS BEGIN "
        "INSERT INTO MESSDATEN (AUFTRAGKEY, ZYKLUSNR, ZEITPUNKT, EREIGNIS, EREIGNISTEXT, STRANG, BAUTEILNR, "
        "SUMMENSTROM, SPANNUNG) VALUES (:PAUFTRAGKEY, :PZYKLUSNR, :PZEITPUNKT, :PEREIGNISNR, "
        ":PEREIGNISTEXT, :PSTRANG, :PBAUTEILNR, :PSTROM, :PSPANNUNG); END")))
        << db.lastError().toStdString();
    db.disconnect();
    // The signal is connected again on the storage returned after the close, and that storage
    // still counts the one set-aside row.
    s = m->Messdatenspeicher();
    EXPECT_EQ(s->abgelehntAnzahl(), 1) << "the count survives a restart";
    QObject::connect(s, &TMessdatenSpeicher::abgelehntErneutVersucht, [&](int g, int a) {
        gespeichert = g;
        abgelehnt = a;
    });
    gespeichert = -1;
    s->AbgelehnteErneutSpeichern();
    ASSERT_TRUE(waitFor([&] { return gespeichert >= 0; }, 10000));
    EXPECT_EQ(gespeichert, 1);
    EXPECT_EQ(abgelehnt, 0);
    EXPECT_EQ(s->abgelehntAnzahl(), 0);
    // Once nothing is left set aside, the file is removed.
    EXPECT_FALSE(QFile::exists(s->abgelehntPfad()));
    EXPECT_EQ(wert(QStringLiteral("select EREIGNIS from MESSDATEN where ZYKLUSNR = 1")).toInt(), 70000);
}

TEST_F(SpeichernTest, RowsWaitInTheJournalWhileTheDatabaseIsAwayAndFollowInOrder)
{
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(mdSpeichern(satz(i)), SpeichernOk);
    datenbankOffline(true);
    // Mixed kinds, in arrival order.
    EXPECT_EQ(mdSpeichern(satz(4)), SpeichernDbFehler);
    TMessdatensatz ev = satz(5);
    ev.EREIGNISTEXT = QString::fromUtf8("Tür offen");
    EXPECT_EQ(evSpeichern(ev), SpeichernDbFehler);
    TAbkuehlkurve k;
    k.AUFTRAGKEY = 3;
    k.ZYKLUSNR = 6;
    k.ZEITPUNKT = QDateTime::currentDateTime();
    k.ANZAHLWERTE = 1;
    k.WERTE_MV = { 1.26 };
    // The curve carries a NaN temperature; its one value 1.26 reads back as "1,3;" after the
    // replay.
    k.WERTE_TEMP = { std::nan("") };
    EXPECT_EQ(akkSpeichern(k), SpeichernDbFehler);
    for (int i = 7; i <= 9; ++i)
        EXPECT_EQ(mdSpeichern(satz(i)), SpeichernDbFehler);
    // Six failed calls of three kinds produce a single message.
    EXPECT_EQ(fehler(), QStringList { QStringLiteral("Fehler beim Speichern (Messdaten)") })
        << "once per burst";
    EXPECT_EQ(m->JournalOffen(), 6);
    EXPECT_TRUE(m->Messdatenspeicher()->datenbankWeg());

    datenbankOffline(false);
    // The next storage call stores the waiting rows first, then its own row.
    EXPECT_EQ(mdSpeichern(satz(10)), SpeichernOk);
    EXPECT_EQ(m->JournalOffen(), 0);
    EXPECT_FALSE(m->Messdatenspeicher()->datenbankWeg());
    // Cycle 6 is a curve, so it is missing from MESSDATEN and alone in AKKURVEN; 1..5 then 7..10
    // shows that the journal kept arrival order across kinds.
    EXPECT_EQ(zyklen(), QStringLiteral("1,2,3,4,5,7,8,9,10"));
    EXPECT_EQ(zyklen(QStringLiteral("AKKURVEN")), QStringLiteral("6"));
    EXPECT_EQ(wert(QStringLiteral("select EREIGNISTEXT from MESSDATEN where ZYKLUSNR = 5")).toString(),
        QString::fromUtf8("Tür offen"));
    EXPECT_EQ(wert(QStringLiteral("select WERTE_MV from AKKURVEN")).toString(), QStringLiteral("1,3;"));

    // A new burst is reported again.
    prompt.clear();
    datenbankOffline(true);
    EXPECT_EQ(mdSpeichern(satz(11)), SpeichernDbFehler);
    EXPECT_EQ(fehler().size(), 1);
    datenbankOffline(false);
    // Without further records the periodic check stores them.
    m->Messdatenspeicher()->setPruefIntervall(20);
    QElapsedTimer warten;
    warten.start();
    // processEvents runs pending events for at most 50 ms per round, for up to 10 s in all, until
    // the journal is empty.
    while (m->JournalOffen() > 0 && warten.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(m->JournalOffen(), 0);
    EXPECT_EQ(zyklen(), QStringLiteral("1,2,3,4,5,7,8,9,10,11"));
}

// The database file may not grow (as on a full disk): the engine still answers a ping, but every
// row that needs a new page fails with an I/O error. The rows wait in the journal, in order, and
// are stored once the file may grow again; none is set aside.
TEST_F(SpeichernTest, RowsOfADiskFullSpellWaitInTheJournalAndFollowWhenThereIsRoomAgain)
{
    ASSERT_EQ(mdSpeichern(satz(1)), SpeichernOk);
    m->Messdatenspeicher()->setPruefIntervall(50);
    QStringList log;
    QMutex logSperre; // the storage thread writes the log
    SetLogListHook([&](const QString &t) {
        QMutexLocker l(&logSperre);
        if (t.startsWith(QLatin1String("Fehler beim Speichern")))
            log << t;
    });
    SetLogListShown(true);
    std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead of ending the process
    rlimit alt {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &alt), 0);
    rlimit voll = alt;
    // The soft limit is set to the database's present size, so any write that would grow the file
    // fails for this process, while pages already inside the file can still be rewritten.
    voll.rlim_cur = rlim_t(QFileInfo(dbPfad).size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &voll), 0);
    int n = 1;
    // Each round hands over 199 rows and waits for idle: from n = 1 it stores 2..200 and leaves n
    // at 200, then 201..399, and so on, until a row lands in the journal or 20000 is reached.
    while (m->JournalOffen() == 0 && n < 20000) {
        const int bis = n + 200;
        for (++n; n < bis; ++n)
            m->MessdatensatzSpeichern(satz(n));
        --n;
        m->Messdatenspeicher()->leerlaufAbwarten(120000);
    }
    // Five more rows after the first failure, so at least six must be waiting.
    for (int i = 0; i < 5; ++i)
        m->MessdatensatzSpeichern(satz(++n));
    m->Messdatenspeicher()->leerlaufAbwarten(120000);
    const int imSpool = m->JournalOffen();
    // The old limit is restored before any assertion, since a failing ASSERT would return with the
    // limit still in force.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &alt), 0);
    SetLogListHook(nullptr);
    SetLogListShown(false);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().contains(QLatin1String("I/O error"))) << log.first().toStdString();
    ASSERT_GE(imSpool, 6) << "the rows after the first failure wait in the journal";
    EXPECT_EQ(m->Messdatenspeicher()->abgelehntAnzahl(), 0) << "a full disk is not the rows' fault";
    EXPECT_EQ(fehler(), QStringList { QStringLiteral("Fehler beim Speichern (Messdaten)") });
    // Room again: the periodic check stores them, in order.
    EXPECT_TRUE(waitFor([&] { return m->JournalOffen() == 0; }, 60000, 50));
    // Every cycle 1..n is stored once, in order; the waiting rows follow those committed before
    // the failure.
    EXPECT_EQ(inCommitFolge(), n);
}

TEST_F(SpeichernTest, TheJournalSurvivesARestart)
{
    datenbankOffline(true);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(mdSpeichern(satz(i)), SpeichernDbFehler);
    m.reset(); // the program ends while the database is away
    datenbankOffline(false);
    // With no module running, the four rows wait in the journal file of the data directory.
    ASSERT_EQ(TMessJournal::offeneEintraege(TMessdatenSpeicher::JournalPfad(Env().dataDir, QString())), 4);
    m = modul(); // the next start of the storage stores them when it attaches
    // The call starts the storage, which stores the journal it finds when it attaches.
    m->Messdatenspeicher();
    EXPECT_TRUE(waitFor([&] { return m->JournalOffen() == 0; }, 10000));
    EXPECT_EQ(zyklen(), QStringLiteral("1,2,3,4"));
}

TEST_F(SpeichernTest, RowsHandedOverFasterThanCommitsArriveOnceInOrderSeveralPerTransaction)
{
    // Handed over far faster than one commit each can follow: the storage takes several rows per
    // transaction while it is behind.
    const int n = 1500;
    // Handing over returns SpeichernUebergeben at once, so the journal still holds rows right
    // after the loop.
    for (int i = 1; i <= n; ++i)
        ASSERT_EQ(m->MessdatensatzSpeichern(satz(i)), SpeichernUebergeben);
    EXPECT_GT(m->JournalOffen(), 0);
    ASSERT_TRUE(m->Messdatenspeicher()->leerlaufAbwarten(240000));
    EXPECT_EQ(m->JournalOffen(), 0);
    EXPECT_EQ(inCommitFolge(), n) << "stored once each, in arrival order";
    // Fewer distinct record versions than rows means that several rows shared one transaction.
    EXPECT_LT(wert(QStringLiteral("select count(distinct rdb$record_version) from MESSDATEN")).toInt(), n)
        << "group commit";
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();
}

TEST_F(SpeichernTest, TheCloseWorksOffWhatWasHandedOver)
{
    for (int i = 1; i <= 60; ++i)
        ASSERT_EQ(m->MessdatensatzSpeichern(satz(i)), SpeichernUebergeben);
    // The close returns only after all 60 handed-over rows are stored and the journal is empty.
    m->MessdatenspeicherSchliessen();
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN")).toInt(), 60);
    EXPECT_EQ(TMessJournal::offeneEintraege(m->JournalPfad()), 0);
}

TEST(SpoolZeile, ValuesReadBackExactly)
{
    // The values are hard for a text format: 0.1 + 0.2 has no short decimal form, negative
    // infinity, an invalid QVariant, milliseconds, and a string with tab, semicolon, newline,
    // non-ASCII and percent.
    const TSpoolZeile z { QStringLiteral("MD"),
        { 42, 0.1 + 0.2, -std::numeric_limits<double>::infinity(), QVariant(),
            QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678)), QString::fromUtf8("a\tb;c\nä%") } };
    TSpoolZeile r;
    ASSERT_TRUE(TSpeicherSpool::zeileLesen(TSpeicherSpool::zeileText(z), &r));
    EXPECT_EQ(r.art, z.art);
    ASSERT_EQ(r.werte.size(), z.werte.size());
    EXPECT_EQ(r.werte[0].toLongLong(), 42);
    EXPECT_EQ(r.werte[1].toDouble(), 0.1 + 0.2);
    EXPECT_EQ(r.werte[2].toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(r.werte[3].isValid());
    EXPECT_EQ(r.werte[4].toDateTime(), z.werte[4].toDateTime());
    EXPECT_EQ(r.werte[5].toString(), z.werte[5].toString());
    // No raw newline in the text, so each spool row stays on one line of the file.
    EXPECT_FALSE(TSpeicherSpool::zeileText(z).contains(QLatin1Char('\n')));
}

// Loading and saving tests on a real embedded database.
#include "auftragspalten.h"
#include "rec_fixtures_db.h"
#include "versuchdb.h"

namespace {

// A row with a distinct value in every column the programs write.
TSpaltenWerte UnterschiedlicheWerte()
{
    // Builds one value per column of AuftragSpalten(), derived from the running index i so no two
    // columns of the same kind hold the same value. For example, the third column gets 103 if it
    // is of kind Ganz, or 303.125 if it is of kind Real.
    TSpaltenWerte zeile;
    int i = 1;
    for (const TAuftragSpalte &s : AuftragSpalten()) {
        switch (s.art) {
        case TSpaltenArt::Ganz:
            zeile.insert(s.name, 100 + i);
            break;
        case TSpaltenArt::GanzAusReal:
            // The value is negative and whole but given as a double, e.g. i = 2 gives -202.0.
            // Converting it to an integer and back must reproduce the same text.
            zeile.insert(s.name, double(-200 - i));
            break;
        case TSpaltenArt::Real:
            zeile.insert(s.name, 300.125 + i);
            break;
        case TSpaltenArt::FlagGroesser0:
        case TSpaltenArt::FlagGleich1:
            // Flags alternate between 0 and 1. Under both flag rules (greater than 0, equal to 1),
            // 1 reads as set and 0 as not set.
            zeile.insert(s.name, i % 2);
            break;
        case TSpaltenArt::Text:
            // The umlauts check that non-ASCII text comes back from the database unchanged.
            zeile.insert(s.name, QStringLiteral("t%1 äöü").arg(i));
            break;
        case TSpaltenArt::Zeitpunkt:
            // Adding i days gives each timestamp column its own date, all at the same time of day.
            zeile.insert(s.name, QDateTime(QDate(2020, 1, 1).addDays(i), QTime(1, 2, 3)));
            break;
        case TSpaltenArt::Regelung:
            zeile.insert(s.name, QStringLiteral("G"));
            break;
        case TSpaltenArt::Belegung:
            // Eight characters, one per position of the eight active devices that the test sets
            // up. Positions 1, 3 and 4 are occupied.
            zeile.insert(s.name, QStringLiteral("10110000"));
            break;
        case TSpaltenArt::Liste:
            // A list for eight devices whose first two entries depend on the column. For example,
            // i = 5 gives "5;6;3;4;5;6;7;8;".
            zeile.insert(s.name, QStringLiteral("%1;%2;3;4;5;6;7;8;").arg(i).arg(i + 1));
            break;
        }
        // i advances for every column, whatever its kind, so the values stay distinct across the
        // whole row.
        ++i;
    }
    return zeile;
}

} // namespace

TEST_F(RecDb, EveryColumnSurvivesUpdateAndLoad)
{
    // Eight active devices, so the eight-position occupancy and lists built above map onto the
    // record completely.
    BauteileSetzen(8, 0, 0);
    TVersuchskopfDaten r;
    r.VERSUCHSNR = QStringLiteral("Alle Spalten");
    // The test is first created with just a number, to get a row and a key. The full values are
    // then written by the update path (second argument false).
    ASSERT_TRUE(dm->VersuchSpeichern(r, true));
    const qint32 key = keyVon(QStringLiteral("Alle Spalten"));
    ASSERT_GT(key, 0);

    const TSpaltenWerte soll = UnterschiedlicheWerte();
    TVersuchskopfDaten voll;
    ASSERT_TRUE(SpaltenInVersuchskopf(soll, voll, AktiveBauteile()));
    voll.AUFTRAGKEY = key;
    // A margin of one second before the save. The stored change time must not be earlier than
    // this.
    const QDateTime vorher = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(dm->VersuchSpeichern(voll, false));

    TVersuchskopfDaten geladen;
    ASSERT_TRUE(dm->VersuchLaden(key, geladen));
    EXPECT_EQ(geladen.AUFTRAGKEY, key);
    EXPECT_GE(geladen.AENDERUNGSSTAND, vorher);
    // Converts back in update shape (false), which leaves BELEGUNG out. The null change time
    // matters only for the skipped AENDERUNGSSTAND column.
    TSpaltenWerte ist = VersuchskopfInSpalten(geladen, false, AktiveBauteile(), QDateTime());
    for (auto it = soll.constBegin(); it != soll.constEnd(); ++it) {
        // AENDERUNGSSTAND is set by the save itself and checked above. BELEGUNG is not written by
        // an update, so both columns are skipped here.
        if (it.key() == QLatin1String("AENDERUNGSSTAND") || it.key() == QLatin1String("BELEGUNG"))
            continue;
        // Comparing as text lets a double and an integer with the same printed value match.
        EXPECT_EQ(ist.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    }
    // BELEGUNG stays that of the creation (nothing occupied then).
    EXPECT_EQ(BelegungKodieren(geladen.BELEGUNG, AktiveBauteile()), QStringLiteral("00000000"));
    // The current occupancy is written by the update and carries the "10110000" from
    // UnterschiedlicheWerte.
    EXPECT_EQ(BelegungKodieren(geladen.BELEGUNG_AKTUELL, AktiveBauteile()), QStringLiteral("10110000"));
    // The creation, the update and the load each leave their own log entry. The text "LOAd" is
    // matched as written.
    EXPECT_TRUE(logEnthaelt(QStringLiteral("INS VERS")));
    EXPECT_TRUE(logEnthaelt(QStringLiteral("UPD VERS")));
    EXPECT_TRUE(logEnthaelt(QStringLiteral("LOAd VERS")));
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
    // Loading announces itself in the info prompt. The test number shown in it is empty in this
    // case.
    EXPECT_TRUE(
        prompt.texts(QStringLiteral("info")).contains(QStringLiteral("Versuchsparameter laden\r(Versuch:)")));
}

TEST_F(RecDb, Win1252TextAndInjectionTextAreStoredAsText)
{
    const QString nr = QStringLiteral("Prüf ÄÖÜß µ 25°C");
    // Text shaped like an SQL statement. The test expects it back character for character, and the
    // other test still present.
    const QString boese = QStringLiteral("x'); delete from auftraege; --");
    TVersuchskopfDaten andere;
    andere.VERSUCHSNR = QStringLiteral("bleibt");
    // A second test whose survival is checked by the count of 2 below.
    ASSERT_TRUE(dm->VersuchSpeichern(andere, true));

    TVersuchskopfDaten r;
    r.VERSUCHSNR = nr;
    r.BAUTEILTYP = boese;
    r.BEDIENER = QStringLiteral("Jürgen Groß");
    // The comment mixes CR LF with guillemets, an en dash and the euro sign, next to the
    // SQL-shaped text.
    r.KOMMENTAR = QStringLiteral("Historie:\r\n°C µA ß «ok» – € ") + boese;
    ASSERT_TRUE(dm->VersuchSpeichern(r, true));
    EXPECT_EQ(anzahlTests(), 2);

    const qint32 key = keyVon(nr);
    ASSERT_GT(key, 0);
    TVersuchskopfDaten g;
    ASSERT_TRUE(dm->VersuchLaden(key, g));
    EXPECT_EQ(g.VERSUCHSNR, nr);
    EXPECT_EQ(g.BAUTEILTYP, boese);
    EXPECT_EQ(g.BEDIENER, r.BEDIENER);
    EXPECT_EQ(g.KOMMENTAR, r.KOMMENTAR);

    // As a test number the text is cut to the column width, still stored as text.
    TVersuchskopfDaten b;
    // As a test number the same text is longer than the column. Only its first 20 characters are
    // found afterwards.
    b.VERSUCHSNR = boese;
    ASSERT_TRUE(dm->VersuchSpeichern(b, true));
    // A count of 3 shows the cut insert added one row and removed none.
    EXPECT_EQ(anzahlTests(), 3);
    EXPECT_GT(keyVon(boese.left(20)), 0);
}

TEST_F(RecDb, FirstInsertRulesAndOccupancyOfTheCreation)
{
    BauteileSetzen(8, 0, 0);
    TVersuchskopfDaten r;
    r.VERSUCHSNR = QStringLiteral("Neu D");
    // On a first insert, REGELUNG '0' is stored as 'A'. The normalised value is also written back
    // into r, as checked below.
    r.REGELUNG = QLatin1Char('0');
    // With REGELUNG '0', the insert replaces every device's gate voltage with GATESPANNUNG, so
    // device 1's 14000 becomes 16000. RecSpalten.FirstInsertRulesAndColumnCuts shows that a
    // REGELUNG of 'D' keeps the list.
    r.GATESPANNUNG = 16000;
    r.GATESPANNUNGEN_BT[1] = 14000;
    // Devices 1 and 3 occupied, which encodes as "10100000" for the eight active devices.
    r.BELEGUNG_AKTUELL[1] = true;
    r.BELEGUNG_AKTUELL[3] = true;
    ASSERT_TRUE(dm->VersuchSpeichern(r, true));
    EXPECT_EQ(r.REGELUNG, QLatin1Char('A'));
    EXPECT_EQ(r.GATESPANNUNGEN_BT[1], 16000);
    // The insert copies the current occupancy into BELEGUNG, the occupancy at creation.
    EXPECT_EQ(r.BELEGUNG, r.BELEGUNG_AKTUELL);

    const qint32 key = keyVon(QStringLiteral("Neu D"));
    // Reads the raw columns directly, checking their stored text form rather than the decoded
    // record.
    FbQuery q(dm->Db(),
        QStringLiteral("select BELEGUNG, BELEGUNG_AKTUELL, GATESPANNUNGEN_BT, REGELUNG from AUFTRAEGE "
                       "where AUFTRAGKEY = ?"));
    ASSERT_TRUE(q.exec({ key }) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("10100000"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("10100000"));
    // One entry per active device, each followed by a semicolon.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("16000;16000;16000;16000;16000;16000;16000;16000;"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("A"));
    // The query is closed before the record is loaded and written again.
    q.close();

    // Devices removed later: only the current occupancy changes.
    TVersuchskopfDaten g;
    ASSERT_TRUE(dm->VersuchLaden(key, g));
    // Device 3 is removed and the record is saved as an update.
    g.BELEGUNG_AKTUELL[3] = false;
    ASSERT_TRUE(dm->VersuchSpeichern(g, false));
    ASSERT_TRUE(dm->VersuchLaden(key, g));
    // The creation occupancy keeps device 3. Only the current occupancy drops it, giving
    // "10000000".
    EXPECT_EQ(BelegungKodieren(g.BELEGUNG, AktiveBauteile()), QStringLiteral("10100000"));
    EXPECT_EQ(BelegungKodieren(g.BELEGUNG_AKTUELL, AktiveBauteile()), QStringLiteral("10000000"));
}

TEST_F(RecDb, MissingKeysAndFailingWrites)
{
    TVersuchskopfDaten r;
    r.VERSUCHSNR = QStringLiteral("alt");
    r.AUFTRAGKEY = 4711;
    // An unknown key returns false and resets the record: the key becomes 0 and the number is
    // cleared. No error is shown.
    EXPECT_FALSE(dm->VersuchLaden(4711, r));
    EXPECT_EQ(r.AUFTRAGKEY, 0);
    EXPECT_TRUE(r.VERSUCHSNR.isEmpty());
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());

    // Key 0 without the new-test flag: nothing written, nothing said.
    prompt.clear();
    // After the reset the key is 0. Saving without the new-test flag returns false without writing
    // anything or opening a prompt.
    EXPECT_FALSE(dm->VersuchSpeichern(r, false));
    EXPECT_EQ(anzahlTests(), 0);
    EXPECT_TRUE(prompt.calls.isEmpty());

    r.AUFTRAGKEY = 4711;
    // A nonzero key with no row is refused with an explicit error, and nothing is inserted.
    EXPECT_FALSE(dm->VersuchSpeichern(r, false));
    EXPECT_EQ(prompt.texts(QStringLiteral("error")),
        QStringList { QStringLiteral("Versuch kann nicht bearbeitet werden") });
    EXPECT_EQ(anzahlTests(), 0);

    // A value the column cannot hold (SMALLINT) makes the write fail with the message.
    prompt.clear();
    TVersuchskopfDaten gross;
    gross.VERSUCHSNR = QStringLiteral("zu gross");
    // 100000 is outside SMALLINT's range of -32768 to 32767.
    gross.BAUTEILART = 100000;
    EXPECT_FALSE(dm->VersuchSpeichern(gross, true));
    const QStringList f = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(f.size(), 1);
    // The program's message, then the database's own text.
    EXPECT_TRUE(f[0].startsWith(QStringLiteral("Fehler beim Update (Versuch)\r"))) << f[0].toStdString();
    // The message must be longer than the program's prefix, so the database's own text is appended
    // after it.
    EXPECT_GT(f[0].size(), QStringLiteral("Fehler beim Update (Versuch)\r").size());
    EXPECT_EQ(anzahlTests(), 0);
    EXPECT_FALSE(dm->Db().inTransaction()) << "the failed write leaves no open transaction";
}

TEST_F(RecDb, ADatabaseErrorIsNotTakenForAMissingTest)
{
    TVersuchskopfDaten r;
    r.VERSUCHSNR = QStringLiteral("V-7");
    r.KOMMENTAR = QStringLiteral("gezeigt");
    ASSERT_TRUE(dm->VersuchSpeichern(r, true));
    const qint32 key = keyVon(QStringLiteral("V-7"));
    ASSERT_TRUE(dm->VersuchLaden(key, r));
    // The connection is gone: the shown test stays, the error is reported with the database's text.
    prompt.clear();
    // Cuts the connection while the loaded record is still held in r.
    dm->Db().disconnect();
    bool dbFehler = false;
    // The optional out-flag separates a database failure from a key with no row.
    EXPECT_FALSE(dm->VersuchLaden(key, r, &dbFehler));
    EXPECT_TRUE(dbFehler);
    // Unlike the missing-key case, the record is left as it was.
    EXPECT_EQ(r.AUFTRAGKEY, key);
    EXPECT_EQ(r.KOMMENTAR, QStringLiteral("gezeigt"));
    const QStringList f = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(f.size(), 1);
    EXPECT_TRUE(f[0].startsWith(QStringLiteral("Fehler beim Laden (Versuch)\r"))) << f[0].toStdString();
    // Saving reports a database error, not "cannot be edited".
    prompt.clear();
    EXPECT_FALSE(dm->VersuchSpeichern(r, false));
    const QStringList g = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(g.size(), 1);
    EXPECT_TRUE(g[0].startsWith(QStringLiteral("Fehler beim Update (Versuch)"))) << g[0].toStdString();
    // Connected again: a key without a row is "not found" and resets the record, without an error.
    ASSERT_TRUE(dm->Db().reconnect());
    prompt.clear();
    // Preset to true so the check below shows that VersuchLaden clears it when no database error
    // occurs.
    dbFehler = true;
    EXPECT_FALSE(dm->VersuchLaden(key + 100, r, &dbFehler));
    EXPECT_FALSE(dbFehler);
    EXPECT_EQ(r.AUFTRAGKEY, 0);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
}

TEST_F(RecDb, NumbersThatDifferOnlyInCaseOrShareATestDirectoryAreRefused)
{
    TVersuchskopfDaten a;
    a.VERSUCHSNR = QStringLiteral("A-1");
    ASSERT_TRUE(dm->VersuchSpeichern(a, true));
    const qint32 keyA = keyVon(QStringLiteral("A-1"));
    TVersuchskopfDaten b;
    b.VERSUCHSNR = QStringLiteral("B-2");
    ASSERT_TRUE(dm->VersuchSpeichern(b, true));
    const qint32 keyB = keyVon(QStringLiteral("B-2"));
    // Precondition of the table below: "A1" and "B2" must map to different test directories,
    // otherwise the directory rule would refuse every number.
    ASSERT_NE(Versuchsverzeichnis(QStringLiteral("A1")), Versuchsverzeichnis(QStringLiteral("B2")));
    struct Fall {
        QString nummer;
        bool neu;
        bool erlaubt;
    };
    // Each case gives the number, whether it is a new test or a rename of B-2, and the expected
    // result. The cases run in order, so the later renames see the earlier ones.
    const Fall faelle[] = {
        { QStringLiteral("a-1"), true, false }, // letter case only
        { QStringLiteral("A1"), true, false }, // same test directory as "A-1"
        { QStringLiteral("A-11"), true, true },
        { QStringLiteral("a-1"), false, false }, // renaming B-2 onto A-1
        { QStringLiteral("B-2 neu"), false, true }, // renaming B-2 to a free number
        { QStringLiteral("b-2 NEU"), false, true }, // its own number in another case
    };
    for (const Fall &f : faelle) {
        prompt.clear();
        TVersuchskopfDaten r;
        if (f.neu) {
            r.VERSUCHSNR = f.nummer;
        } else {
            // A rename loads B-2's record, which by then may already carry a number changed by an
            // earlier case.
            ASSERT_TRUE(dm->VersuchLaden(keyB, r));
            r.VERSUCHSNR = f.nummer;
        }
        EXPECT_EQ(dm->VersuchSpeichern(r, f.neu), f.erlaubt) << f.nummer.toStdString();
        if (!f.erlaubt) {
            const QStringList e = prompt.texts(QStringLiteral("error"));
            ASSERT_EQ(e.size(), 1) << f.nummer.toStdString();
            // Every refused case clashes with A-1, and the error names that number.
            EXPECT_TRUE(e[0].contains(QStringLiteral("A-1"))) << e[0].toStdString();
        }
    }
    TVersuchskopfDaten geladen;
    ASSERT_TRUE(dm->VersuchLaden(keyA, geladen));
    EXPECT_EQ(geladen.VERSUCHSNR, QStringLiteral("A-1"));
    ASSERT_TRUE(dm->VersuchLaden(keyB, geladen));
    EXPECT_EQ(geladen.VERSUCHSNR, QStringLiteral("b-2 NEU"));
    // A-1, the renamed B-2 and the new A-11.
    EXPECT_EQ(anzahlTests(), 3);
}

namespace {

TEST_F(RecDb, ACommentIsStoredWholeOrRefusedButNeverCut)
{
    TVersuchskopfDaten r;
    r.VERSUCHSNR = QStringLiteral("KOMM");
    ASSERT_TRUE(dm->VersuchSpeichern(r, true));
    r.AUFTRAGKEY = keyVon(QStringLiteral("KOMM"));
    ASSERT_GT(r.AUFTRAGKEY, 0);
    // Reads the stored comment into a fresh record, so the check does not depend on what r holds.
    const auto gespeichert = [&] {
        TVersuchskopfDaten g;
        g.AUFTRAGKEY = r.AUFTRAGKEY;
        EXPECT_TRUE(dm->KommentarLesen(g));
        return g.KOMMENTAR;
    };

    // A comment that fills the column is stored and read back whole, its newest line included.
    const QString voll = QString(KommentarMaxZeichen - 10, QLatin1Char('x')) + QStringLiteral("Ende-Notiz");
    r.KOMMENTAR = voll;
    EXPECT_TRUE(dm->KommentarSpeichern(r));
    EXPECT_EQ(gespeichert(), voll);

    // One note more: refused with its length, by both ways of saving; the stored text stays.
    r.KOMMENTAR = voll + QStringLiteral("\r\n14.12.2026 01:00:00 - Zyklus:      120 - neue Notiz");
    prompt.clear();
    EXPECT_FALSE(dm->KommentarSpeichern(r));
    EXPECT_FALSE(dm->VersuchSpeichern(r, false));
    // Each refusal reports the full length through KommentarZuLangText, once from each save path.
    EXPECT_EQ(prompt.texts(QStringLiteral("error")),
        (QStringList { KommentarZuLangText(r.KOMMENTAR.size()), KommentarZuLangText(r.KOMMENTAR.size()) }));
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).first().contains(QString::number(r.KOMMENTAR.size())));
    EXPECT_EQ(gespeichert(), voll);

    // The comment of a test deleted meanwhile is not reported as saved.
    ASSERT_TRUE(
        dm->Db().execute(QStringLiteral("delete from AUFTRAEGE where AUFTRAGKEY = ?"), { r.AUFTRAGKEY }));
    r.KOMMENTAR = QStringLiteral("kurz");
    prompt.clear();
    EXPECT_FALSE(dm->KommentarSpeichern(r));
    EXPECT_EQ(prompt.texts(QStringLiteral("error")),
        QStringList {
            QStringLiteral("Kommentar nicht gespeichert:\rder Versuch ist nicht mehr in der Datenbank.") });
    // The failed comment save leaves no transaction open.
    EXPECT_FALSE(dm->Db().inTransaction());
}

} // namespace

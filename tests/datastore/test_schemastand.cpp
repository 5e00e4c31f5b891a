// Schema steps shipped in the program: a database of the previous release is backed up and brought
// to the newest state at start (wider test key, insert procedures that store a row once, the
// read-order index); a database newer than the program is refused; a new database has every step.
#include "fixtures_datastore.h"

#include "messdatenspeicher.h"
#include "messjournal.h"
#include "processenv.h"
#include "messdatenpyramide.h"
#include "schemastand.h"
#include "sqlskript.h"
#include "testwarten.h"
#include "wartung.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class SchemaTest : public DatastoreFixture
{
protected:
    // A database made by the previous release: its schema, its version row, two tests (keys 7 and
    // 40000) and one stored row of test 7.
    void vorgaengerDatenbankAnlegen()
    {
        auto m = modul(false);
        m->EinstellungenLesen();
        QDir().mkpath(Env().dataDir);
        FbDatabase db;
        ASSERT_TRUE(db.createDatabase(m->VerbindungsParameter())) << db.lastError().toStdString();
        QFile f(QStringLiteral(":/testfixtures/schema_vorgaenger.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const TSqlAnweisung &a : SqlSkriptZerlegen(QString::fromUtf8(f.readAll()))) {
            if (!IstClientAnweisung(a.text))
                ASSERT_TRUE(db.execute(a.text)) << a.text.toStdString() << ": " << db.lastError().toStdString();
        }
        ASSERT_TRUE(db.execute(QStringLiteral("insert into DBVERSION values ('4.15')")));
        for (int key : { 7, 40000 })
            ASSERT_TRUE(db.execute(QStringLiteral(
                "insert into AUFTRAEGE (AUFTRAGKEY, VERSUCHSNR, BAUTEILART, GESAMTZYKLUSANZAHL, BELEGUNG, "
                "BELEGUNG_AKTUELL, LASTSTROM, MESSSTROM, GATESPANNUNG, MESSPUNKT_MANFANG, MESSPUNKT_LANFANG, "
                "ANZAHLDATENSAETZE, ANZAHLZYKLENBISHER) values (?, ?, 3, 100, '1', '1', 0, 0, 0, 0, 0, 0, 0)"),
                { key, QStringLiteral("V%1").arg(key) }))
                << db.lastError().toStdString();
        ASSERT_TRUE(db.execute(QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, "
                                              "BAUTEILNR, EREIGNIS, VF_ENDE) values (7, '2024-01-01 10:00', 1, 1, 1, 4, 1.25)")));
        // The state this test starts from.
        ASSERT_EQ(SchemaStandLesen(db), 0);
        ASSERT_EQ(spaltenTyp(db, "MESSDATEN"), 7); // SMALLINT
    }
    static int spaltenTyp(FbDatabase &db, const char *tabelle)
    {
        FbQuery q(db,
            QStringLiteral("select F.RDB$FIELD_TYPE from RDB$RELATION_FIELDS RF join RDB$FIELDS F on "
                           "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE where RF.RDB$RELATION_NAME = ? and "
                           "RF.RDB$FIELD_NAME = 'AUFTRAGKEY'"));
        if (!q.exec({ QString::fromLatin1(tabelle) }) || !q.next())
            return -1;
        return q.value(0).toInt();
    }
    int spaltenTyp(const char *tabelle)
    {
        FbDatabase db;
        return zweiteVerbindung(db) ? spaltenTyp(db, tabelle) : -1;
    }
    int anzahl(const QString &sql, const QVariantList &p = {}) { return wert(sql, p).toInt(); }
    // Rows of one cycle of a test: a measurement row, an event of the same cycle, a measured and an
    // extrapolated cooling curve.
    static void zyklusSpeichern(TDMVelka &m, int key, int zyklus)
    {
        TMessdatensatz md;
        md.AUFTRAGKEY = key;
        md.ZYKLUSNR = zyklus;
        md.ZEITPUNKT = QDateTime(QDate(2025, 3, 1), QTime(12, 0)).addSecs(zyklus);
        md.STRANG = 1;
        md.BAUTEILNR = 1;
        md.EREIGNIS = 4;
        md.VF_ENDE = 1.5 + zyklus;
        m.MessdatensatzSpeichern(md);
        md.BAUTEILNR = 0;
        md.EREIGNIS = 117;
        m.EreignisSpeichern(md);
        TAbkuehlkurve k;
        k.AUFTRAGKEY = key;
        k.ZYKLUSNR = zyklus;
        k.BAUTEILNR = 1;
        k.ZEITPUNKT = md.ZEITPUNKT;
        m.AbkuehlkurveSpeichern(k);
        k.WURZEL_T = true;
        m.AbkuehlkurveSpeichern(k);
    }
};

} // namespace

TEST(SchemaSchritte, NumberedWithoutGapsAndShipped)
{
    Q_INIT_RESOURCE(datastore_sql);
    int erwartet = 1;
    for (const TSchemaSchritt &s : SchemaSchritte()) {
        EXPECT_EQ(s.stand, erwartet++);
        EXPECT_TRUE(QFileInfo::exists(s.ressource)) << s.ressource.toStdString();
        EXPECT_FALSE(s.name.isEmpty());
    }
    EXPECT_EQ(SchemaStandDesProgramms(), erwartet - 1);
    EXPECT_GE(SchemaStandDesProgramms(), 3);
}

// The installation of a lab that upgrades: the start backs the database up, brings it to the newest
// state and records every step; the backup holds the state before. Then a test with key 40000
// stores rows, and a journal replayed twice stores every row once.
TEST_F(SchemaTest, APreviousReleaseDatabaseIsBackedUpAndUpgradedAtStart)
{
    vorgaengerDatenbankAnlegen();
    auto m = modul();
    ASSERT_TRUE(m->Db().isConnected());
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(anzahl(QStringLiteral("select max(STAND) from SCHEMASTAND")), SchemaStandDesProgramms());
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from SCHEMASTAND")), SchemaStandDesProgramms());
    EXPECT_EQ(wert(QStringLiteral("select PROGRAMM from SCHEMASTAND where STAND = 1")).toString(),
        QStringLiteral("VELKA_TEST 4.15.11.325"));
    EXPECT_EQ(spaltenTyp("MESSDATEN"), 8); // INTEGER
    EXPECT_EQ(spaltenTyp("AKKURVEN"), 8);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'IX_MESSDATEN_FOLGE'")), 1);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'IX_MESSDATEN_ZYKLUS'")), 0);
    EXPECT_EQ(wert(QStringLiteral("select VF_ENDE from MESSDATEN where AUFTRAGKEY = 7")).toDouble(), 1.25)
        << "stored rows stay";

    // The backup lies beside the database and holds the state before the change.
    const QString backup = m->SchemaBackupDatei;
    ASSERT_FALSE(backup.isEmpty());
    EXPECT_EQ(QFileInfo(backup).absolutePath(), QFileInfo(m->DbPfad).absolutePath());
    EXPECT_TRUE(QFileInfo(backup).fileName().startsWith(QLatin1String("DB_VelkaAK_vor_Schemastand_1_")));
    EXPECT_GT(QFileInfo(backup).size(), 0);
    {
        TServiceZugang z;
        z.password = m->DatenbankPasswort();
        const QString zurueck = pfad(QStringLiteral("Data/zurueck.fdb"));
        QString f;
        ASSERT_TRUE(DatenbankRestore(z, { zurueck }, { backup }, nullptr, &f)) << f.toStdString();
        FbDatabase db;
        FbConnectionParams p = m->VerbindungsParameter();
        p.database = zurueck;
        ASSERT_TRUE(db.connect(p)) << db.lastError().toStdString();
        EXPECT_EQ(spaltenTyp(db, "MESSDATEN"), 7) << "the backup is the state before";
        EXPECT_EQ(SchemaStandLesen(db), 0);
    }

    // A test with a key above 32767 stores its rows.
    TMessdatensatz md;
    md.AUFTRAGKEY = 40000;
    md.ZYKLUSNR = 1;
    md.ZEITPUNKT = QDateTime(QDate(2025, 3, 1), QTime(11, 0));
    md.STRANG = 1;
    md.BAUTEILNR = 1;
    md.EREIGNIS = 4;
    EXPECT_EQ(ErgebnisAbwarten(*m, [&] { return m->MessdatensatzSpeichern(md); }), SpeichernOk);
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = 40000")), 1);

    // Both tests record; then the journal is replayed twice (as after two crashes before the mark
    // was written): every row is stored once.
    for (int zyklus = 2; zyklus <= 4; ++zyklus) {
        zyklusSpeichern(*m, 7, zyklus);
        zyklusSpeichern(*m, 40000, zyklus);
    }
    ASSERT_TRUE(m->Messdatenspeicher()->leerlaufAbwarten(30000));
    ASSERT_EQ(m->JournalOffen(), 0);
    const QString journal = m->JournalPfad();
    m.reset();
    const auto stand = [this] {
        return QStringLiteral("%1/%2/%3")
            .arg(anzahl(QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = 7")))
            .arg(anzahl(QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = 40000")))
            .arg(anzahl(QStringLiteral("select count(*) from AKKURVEN")));
    };
    // 1 old + 3 × 2 rows of test 7, 1 + 3 × 2 of test 40000, 2 × 2 × 3 curves.
    ASSERT_EQ(stand(), QStringLiteral("7/7/12"));
    for (int lauf = 0; lauf < 2; ++lauf) {
        ASSERT_TRUE(QFile::remove(journal + QStringLiteral(".stand"))) << lauf;
        ASSERT_GT(TMessJournal::offeneEintraege(journal), 0);
        auto r = modul();
        EXPECT_TRUE(r->SchemaBackupDatei.isEmpty()) << "nothing to change, no second backup";
        r->WiederverbindenAbstandMs = 0;
        r->Messdatenspeicher();
        EXPECT_TRUE(waitFor([&] { return r->JournalOffen() == 0; }, 30000));
        EXPECT_TRUE(r->Messdatenspeicher()->leerlaufAbwarten(30000));
        r.reset();
        EXPECT_EQ(stand(), QStringLiteral("7/7/12")) << lauf;
    }

    // The summary pyramid after the upgrade and the replays: both tests are complete and agree
    // with their rows. Test 7's row from before the upgrade lies in the block of 16 cycles its
    // next rows were stored in, which is recomputed from the rows whole.
    FbDatabase db;
    ASSERT_TRUE(zweiteVerbindung(db));
    for (const int key : { 7, 40000 }) {
        EXPECT_EQ(PyramidenZustand(db, key), TPyramidenZustand::Vollstaendig) << key;
        EXPECT_EQ(PyramidePruefen(db, key), QStringList()) << key;
        EXPECT_EQ(anzahl(QStringLiteral("select sum(ZEILEN) from MESSDATEN_PYRAMIDE where AUFTRAGKEY = %1 and STUFE = 4")
                             .arg(key)),
            7);
    }
}

TEST_F(SchemaTest, ANewDatabaseHasEveryStepAndNeedsNoBackup)
{
    auto m = modul();
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from SCHEMASTAND")), SchemaStandDesProgramms());
    EXPECT_TRUE(m->SchemaBackupDatei.isEmpty());
    m.reset();
    m = modul();
    EXPECT_TRUE(m->SchemaBackupDatei.isEmpty());
    EXPECT_TRUE(QDir(pfad(QStringLiteral("Data"))).entryList({ QStringLiteral("*.fbk") }).isEmpty());
}

// A database changed by a newer program: its tables or procedures may not be what this program
// reads and writes. The start refuses it with a message and ends, after the wait.
TEST_F(SchemaTest, ADatabaseNewerThanTheProgramIsRefused)
{
    {
        auto m = modul();
        ASSERT_TRUE(m->Db().execute(QStringLiteral("insert into SCHEMASTAND (STAND, NAME) values (?, 'neu')"),
            { SchemaStandDesProgramms() + 5 }));
    }
    auto m = modul(false);
    EXPECT_FALSE(m->DataModuleCreate());
    EXPECT_TRUE(m->StartFehlerGezeigt);
    EXPECT_FALSE(m->Db().isConnected());
    ASSERT_EQ(fehler().size(), 1);
    EXPECT_EQ(fehler().first(),
        QStringLiteral("Die Datenbank hat den Schemastand %1, dieses Programm kennt nur Stand %2.\r"
                       "Bitte eine neuere Programmversion verwenden.")
            .arg(SchemaStandDesProgramms() + 5)
            .arg(SchemaStandDesProgramms()));
    EXPECT_EQ(m->StartFehler, fehler().first());
    EXPECT_TRUE(QDir(pfad(QStringLiteral("Data"))).entryList({ QStringLiteral("*.fbk") }).isEmpty())
        << "nothing is backed up or changed";
}

// Start-up of the data module: creation of a new database, the password setting, connection
// failures, the version check, update scripts, the SQL trace and two programs on one file.
#include "fixtures_datastore.h"

#include "korvlib_ini.h"
#include "messdatenspeicher.h"
#include "processenv.h"
#include "speicherspool.h"
#include "sqlskript.h"
#include "testwarten.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>

namespace {

using StartTest = DatastoreFixture;

// The time is a fixed base plus zyklus seconds.
TMessdatensatz satz(int key, int zyklus)
{
    TMessdatensatz md;
    md.AUFTRAGKEY = key;
    md.ZYKLUSNR = zyklus;
    md.ZEITPUNKT = QDateTime(QDate(2025, 3, 1), QTime(12, 0)).addSecs(zyklus);
    md.BAUTEILNR = 1;
    md.STRANG = 1;
    md.EREIGNIS = 4;
    return md;
}

} // namespace

TEST(DBVersion, CutAndMatch)
{
    EXPECT_EQ(DBVersionAusProgrammversion(QStringLiteral("4.15.9.320")), QStringLiteral("4.15"));
    EXPECT_EQ(DBVersionAusProgrammversion(QStringLiteral("4.150.2.1")), QStringLiteral("4.150"));
    EXPECT_EQ(DBVersionAusProgrammversion(QStringLiteral("12345678901234567890123.1")),
        QStringLiteral("12345678901234567890"));
    struct Fall {
        QStringList zeilen;
        QString erforderlich;
        bool passt;
    };
    // Matching goes by whole version parts: "4.15.1" fits 4.15, but "4.1" does not fit 4.15 and
    // "4.15" does not fit 4.150. A trailing letter is allowed and compared without regard to case,
    // and an empty list never fits.
    const Fall faelle[] = {
        { { QStringLiteral("4.15.1"), QStringLiteral("3.9") }, QStringLiteral("4.15"), true },
        { { QStringLiteral("4.1") }, QStringLiteral("4.15"), false },
        { { QStringLiteral("4.15") }, QStringLiteral("4.150"), false },
        { { QStringLiteral("4.15a") }, QStringLiteral("4.15"), true },
        { { QStringLiteral("4.15A") }, QStringLiteral("4.15a"), true },
        { {}, QStringLiteral("4.15"), false },
    };
    for (const Fall &f : faelle)
        EXPECT_EQ(DBVersionPasst(f.zeilen, f.erforderlich), f.passt)
            << f.zeilen.join(QLatin1Char(',')).toStdString();
}

TEST(SqlSkript, SplitsAtTerminatorsOutsideQuotesAndComments)
{
    const QString skript
        = QStringLiteral("-- Kommentar; kein Ende\n"
                         "insert into A values ('x;y');\n"
                         "/* ; */ update A set B = 1;\n"
                         "SET TERM ^ ;\n"
                         "create procedure P as begin\n  insert into A values (';'); \nend^\n"
                         "SET TERM ; ^\n"
                         "commit;\n"
                         "select 1 from rdb$database");
    // Five statements come out: the two SET TERM lines are not returned, comments are dropped from
    // the text, and the last statement needs no terminator. A semicolon inside quotes or a comment
    // ends nothing, and inside the SET TERM block only ^ ends the procedure.
    const QVector<TSqlAnweisung> a = SqlSkriptZerlegen(skript);
    ASSERT_EQ(a.size(), 5);
    EXPECT_EQ(a[0].text, QStringLiteral("insert into A values ('x;y')"));
    // zeile is the line a statement starts on: 2 for the insert after the comment line, 5 for the
    // procedure.
    EXPECT_EQ(a[0].zeile, 2);
    EXPECT_EQ(a[1].text, QStringLiteral("update A set B = 1"));
    EXPECT_EQ(a[2].text, QStringLiteral("create procedure P as begin\n  insert into A values (';'); \nend"));
    EXPECT_EQ(a[2].zeile, 5);
    // commit counts as a client statement, the select does not.
    EXPECT_TRUE(IstClientAnweisung(a[3].text));
    EXPECT_EQ(a[4].text, QStringLiteral("select 1 from rdb$database"));
    EXPECT_FALSE(IstClientAnweisung(a[4].text));
}

TEST_F(StartTest, CreatesAMissingDatabaseWithSchemaProceduresAndVersion)
{
    auto m = modul();
    ASSERT_TRUE(m->Db().isConnected());
    EXPECT_TRUE(QFileInfo::exists(pfad(QStringLiteral("Data/DB_VelkaAK.FDB"))));
    EXPECT_EQ(wert(QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")).toInt(), 1)
        << "forced writes stay on";
    EXPECT_EQ(wert(QStringLiteral("select VERSIONSNR from DBVERSION")).toString(),
        QStringLiteral("%1.%2").arg(VELKA_VERSION_MAJOR).arg(VELKA_VERSION_MINOR));
    // All five procedures the module calls exist on a new database.
    EXPECT_EQ(wert(QStringLiteral(
                       "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME in "
                       "('INS_MESSDATENSATZ','INS_AKKURVE','INS_EREIGNIS','UPD_KOMMENTAR','UPD_AUFTRAG')"))
                  .toInt(),
        5);
    // Parameter order of the procedures as the callers bind them.
    EXPECT_EQ(
        wert(QStringLiteral("select list(trim(RDB$PARAMETER_NAME), ',') from (select RDB$PARAMETER_NAME from "
                            "RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = 'UPD_AUFTRAG' "
                            "order by RDB$PARAMETER_NUMBER)"))
            .toString(),
        QStringLiteral("PAUFTRAGKEY,PANZAHLDATENSAETZE,PZYKLUSNR,PGATESPANNUNGEN,PVCE_SOLLWERTE"));
    EXPECT_EQ(wert(QStringLiteral("select count(*) from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = "
                                  "'INS_MESSDATENSATZ'"))
                  .toInt(),
        55);
    // Keys come from the generator; keys above 32767 store measurement rows.
    ASSERT_TRUE(m->Db().execute(QStringLiteral("set generator GEN_AUFTRAGKEY to 40000")));
    ASSERT_TRUE(m->Db().execute(QStringLiteral(
        "insert into AUFTRAEGE (VERSUCHSNR, BAUTEILART, GESAMTZYKLUSANZAHL, BELEGUNG, BELEGUNG_AKTUELL, "
        "LASTSTROM, MESSSTROM, GATESPANNUNG, MESSPUNKT_MANFANG, MESSPUNKT_LANFANG, ANZAHLDATENSAETZE, "
        "ANZAHLZYKLENBISHER) values ('V1', 3, 100, '1', '1', 0, 0, 0, 0, 0, 0, 0)")));
    const int key = wert(QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = 'V1'")).toInt();
    // With the generator set to 40000 the next job key is 40001, above 32767.
    EXPECT_EQ(key, 40001);
    EXPECT_EQ(ErgebnisAbwarten(*m, [&] { return m->MessdatensatzSpeichern(satz(key, 1)); }), SpeichernOk);
    EXPECT_EQ(
        wert(QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = ?"), { key }).toInt(), 1);
    // The test list is loaded on the next start.
    m.reset();
    // A new module reads the job list at its start.
    m = modul();
    ASSERT_EQ(m->Versuchsliste.size(), 1);
    EXPECT_EQ(m->Versuchsliste[0].AUFTRAGKEY, key);
    EXPECT_EQ(m->Versuchsliste[0].VERSUCHSNR, QStringLiteral("V1"));
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();
}

TEST_F(StartTest, AMissingDatabaseIsCreatedOnlyWhenTheOperatorAsksForIt)
{
    const QString datei = pfad(QStringLiteral("Data/DB_VelkaAK.FDB"));
    const QString frage
        = QStringLiteral("Datenbank %1 existiert nicht. Neue leere Datenbank anlegen?").arg(datei);
    // "Nein" (also the answer of an unattended start): nothing is created, the start fails.
    {
        auto m = modul(false);
        m->DatenbankAnlegenErlaubt = false;
        // The scripted prompt answers the create question with "Nein".
        prompt.yesNoAnswers = { false };
        EXPECT_FALSE(m->DataModuleCreate());
        EXPECT_EQ(prompt.texts(QStringLiteral("ask")), QStringList { frage });
        EXPECT_EQ(fehler(), QStringList { QStringLiteral("Kann Datenbank nicht öffnen") });
        EXPECT_EQ(m->StartFehler, QStringLiteral("Kann Datenbank nicht öffnen"));
        EXPECT_FALSE(QFileInfo::exists(datei));
        EXPECT_FALSE(QFileInfo::exists(pfad(QStringLiteral("Data/firebird"))))
            << "nothing is created on \"Nein\"";
    }
    // "Ja": the new database is created and opened.
    prompt.clear();
    {
        auto m = modul(false);
        m->DatenbankAnlegenErlaubt = false;
        // This time the answer is "Ja".
        prompt.yesNoAnswers = { true };
        EXPECT_TRUE(m->DataModuleCreate()) << fehler().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompt.texts(QStringLiteral("ask")), QStringList { frage });
        EXPECT_TRUE(QFileInfo::exists(datei));
        EXPECT_TRUE(m->StartFehler.isEmpty());
    }
    // An existing database is opened without a question.
    prompt.clear();
    auto m = modul(false);
    m->DatenbankAnlegenErlaubt = false;
    // The file now exists, so the start asks nothing.
    EXPECT_TRUE(m->DataModuleCreate());
    EXPECT_TRUE(prompt.texts(QStringLiteral("ask")).isEmpty());
}

TEST_F(StartTest, PasswordIsASettingStoredCoded)
{
    auto m = modul();
    const QString pw = m->DatenbankPasswort();
    ASSERT_FALSE(pw.isEmpty());
    m->MessdatensatzSpeichern(satz(1, 1));
    m.reset();
    CloseIni();
    const QString ini = lesen(Env().iniPath);
    EXPECT_TRUE(ini.contains(QLatin1String("DB_Password="), Qt::CaseInsensitive)) << ini.toStdString();
    // The ini holds the key but never the password itself; ReadIniCoded turns the coded value back
    // into it.
    EXPECT_FALSE(ini.contains(pw)) << "the password is not kept in the clear";
    EXPECT_EQ(ReadIniCoded(QStringLiteral("PATH"), QStringLiteral("DB_Password"), QString()), pw);
    // A changed setting is what the module uses.
    WriteIniCoded(QStringLiteral("PATH"), QStringLiteral("DB_Password"), QStringLiteral("anders"));
    TDMVelka zweites;
    // Reading the settings, without DataModuleCreate, is enough for the changed password to take
    // effect.
    zweites.EinstellungenLesen();
    EXPECT_EQ(zweites.DatenbankPasswort(), QStringLiteral("anders"));
}

TEST_F(StartTest, UnopenableDatabaseEndsTheStartWithTheMessage)
{
    QTcpServer frei;
    ASSERT_TRUE(frei.listen(QHostAddress::LocalHost));
    const QString geschlossenerPort = QStringLiteral("127.0.0.1/%1").arg(frei.serverPort());
    frei.close(); // nothing listens there now
    // 20000 bytes of 'x' make a file that exists but is no database.
    ASSERT_TRUE(schreiben(pfad(QStringLiteral("Data/keine.fdb")), QByteArray(20000, 'x')));
    ASSERT_TRUE(schreiben(pfad(QStringLiteral("Data/datei")), QByteArray("x")));
    struct Fall {
        QString name, host, datenbank;
    };
    const Fall faelle[] = {
        { QStringLiteral("not a database"), QString(), pfad(QStringLiteral("Data/keine.fdb")) },
        // The directory cannot be created (a file is in the way), so neither can the database.
        { QStringLiteral("directory not writable"), QString(),
            pfad(QStringLiteral("Data/datei/sub/DB.FDB")) },
        { QStringLiteral("server down"), geschlossenerPort, QStringLiteral("/var/lib/velka/DB.FDB") },
    };
    // Each case must end with the same single message and no connection; the prompt is cleared per
    // case so that only this case's message counts.
    for (const Fall &f : faelle) {
        prompt.clear();
        WriteIniString(QStringLiteral("Path"), QStringLiteral("DB_HOST"), f.host);
        WriteIniString(QStringLiteral("Path"), QStringLiteral("DB_VelkaAK"), f.datenbank);
        auto m = modul(false);
        EXPECT_FALSE(m->DataModuleCreate()) << f.name.toStdString();
        EXPECT_EQ(fehler(), QStringList { QStringLiteral("Kann Datenbank nicht öffnen") })
            << f.name.toStdString();
        EXPECT_FALSE(m->Db().isConnected());
    }
}

TEST_F(StartTest, VersionCheckRefusesADatabaseForAnotherVersion)
{
    {
        auto m = modul();
        // The block ends the module and leaves a database that claims version 4.1.
        ASSERT_TRUE(m->Db().execute(QStringLiteral("update DBVERSION set VERSIONSNR = '4.1'")));
    }
    auto m = modul(false);
    EXPECT_FALSE(m->DataModuleCreate());
    EXPECT_EQ(fehler(), QStringList { QStringLiteral("DB Version 4.15 wird benötigt.") });
    EXPECT_FALSE(m->Db().isConnected());
    // An update script that adds the version lets the next start through.
    prompt.clear();
    // The update script runs in the same start before the version check, so the row it adds lets
    // the same module's second DataModuleCreate through.
    ASSERT_TRUE(
        schreiben(pfad(QStringLiteral("Config/UPDATE.SQL")), "insert into DBVERSION values ('4.15.2');\n"));
    EXPECT_TRUE(m->DataModuleCreate()) << fehler().join(QLatin1Char('|')).toStdString();
}

TEST_F(StartTest, UpdateScriptsRunOnceAndMoveAway)
{
    modul().reset(); // creates the database
    EXPECT_FALSE(QFileInfo::exists(pfad(QStringLiteral("Config/UPDATES"))))
        << "no scripts, no UPDATES directory";

    ASSERT_TRUE(schreiben(pfad(QStringLiteral("Config/UPDATE.SQL")),
        "create table U1 (A integer);\n"
        "SET TERM ^ ;\n"
        "create procedure P_U1 (X integer) as\nbegin\n  insert into U1 (A) values (:X);\nend^\n"
        "SET TERM ; ^\n"
        "execute procedure P_U1 (5);\n"));
    // The third statement fails on the unknown table KEINE: the two inserts before it stay and the
    // one after it never runs, so U1 holds 1, 2, 5 from the procedure and 6.
    ASSERT_TRUE(schreiben(pfad(QStringLiteral("Config/UPDATE_A.SQL")),
        "insert into U1 values (1);\ninsert into U1 values (2);\ninsert into KEINE values (3);\n"
        "insert into U1 values (4);\n"));
    // A lower-case name and extension are matched all the same, as the value 6 shows.
    ASSERT_TRUE(schreiben(pfad(QStringLiteral("Config/Update_b.sql")), "insert into U1 values (6);\n"));
    // An older failed copy is overwritten.
    QDir().mkpath(pfad(QStringLiteral("Config/UPDATES")));
    ASSERT_TRUE(schreiben(pfad(QStringLiteral("Config/UPDATES/UPDATE_A.SQL_ERR")), "alt"));

    auto m = modul();
    EXPECT_EQ(wert(QStringLiteral("select list(A, ',') from (select A from U1 order by A)")).toString(),
        QStringLiteral("1,2,5,6"));
    // All three leave Config; the two that succeeded go to UPDATES under their own names, the
    // failed one only as UPDATE_A.SQL_ERR.
    for (const char *weg : { "Config/UPDATE.SQL", "Config/UPDATE_A.SQL", "Config/Update_b.sql" })
        EXPECT_FALSE(QFileInfo::exists(pfad(QString::fromLatin1(weg)))) << weg;
    EXPECT_TRUE(QFileInfo::exists(pfad(QStringLiteral("Config/UPDATES/UPDATE.SQL"))));
    EXPECT_TRUE(QFileInfo::exists(pfad(QStringLiteral("Config/UPDATES/Update_b.sql"))));
    EXPECT_FALSE(QFileInfo::exists(pfad(QStringLiteral("Config/UPDATES/UPDATE_A.SQL"))));
    // The copy now mentions KEINE, so the older "alt" was replaced.
    EXPECT_TRUE(
        lesen(pfad(QStringLiteral("Config/UPDATES/UPDATE_A.SQL_ERR"))).contains(QLatin1String("KEINE")));
    ASSERT_EQ(fehler().size(), 1);
    EXPECT_TRUE(fehler().first().contains(QLatin1String("KEINE"))) << fehler().first().toStdString();
    // The log of the update run holds every statement, the procedure body and the failing insert
    // included.
    const QString log = lesen(pfad(QStringLiteral("Config/UPDATES/Updates.log")));
    EXPECT_TRUE(log.contains(QLatin1String("create procedure P_U1"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("insert into KEINE")));
    // After start-up the trace is off.
    ErgebnisAbwarten(*m, [&] { return m->MessdatensatzSpeichern(satz(1, 1)); });
    EXPECT_FALSE(lesen(pfad(QStringLiteral("Config/UPDATES/Updates.log")))
                     .contains(QLatin1String("INS_MESSDATENSATZ")));
}

TEST_F(StartTest, OrderIndexUpdateCreatesTheIndexOnlyWhereMissing)
{
    // Counts the index entries of one name, passed as a bound parameter.
    const auto index = [this](const char *name) {
        return wert(QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = ?"),
            { QString::fromLatin1(name) })
            .toInt();
    };
    {
        auto m = modul(); // a new database has the index, and only that one on MESSDATEN
        EXPECT_EQ(index("IX_MESSDATEN_FOLGE"), 1);
        EXPECT_EQ(index("IX_MESSDATEN_ZYKLUS"), 0);
        // The state of a database of an earlier build.
        ASSERT_TRUE(m->Db().execute(QStringLiteral("drop index IX_MESSDATEN_FOLGE")));
        ASSERT_TRUE(m->Db().execute(
            QStringLiteral("create index IX_MESSDATEN_ZYKLUS on MESSDATEN (AUFTRAGKEY, ZYKLUSNR)")));
        EXPECT_EQ(index("IX_MESSDATEN_FOLGE"), 0);
    }
    QFile skript(QStringLiteral(":/datastore/sql/003_IX_MESSDATEN_FOLGE.SQL"));
    ASSERT_TRUE(skript.open(QIODevice::ReadOnly));
    const QByteArray text = skript.readAll();
    // On a database without the index it is created; on one with it the script changes nothing.
    for (int lauf = 0; lauf < 2; ++lauf) {
        ASSERT_TRUE(schreiben(pfad(QStringLiteral("Config/UPDATE_IX_MESSDATEN_FOLGE.SQL")), text));
        auto m = modul();
        EXPECT_EQ(index("IX_MESSDATEN_FOLGE"), 1) << lauf;
        EXPECT_EQ(index("IX_MESSDATEN_ZYKLUS"), 0) << lauf;
        EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(QFileInfo::exists(pfad(QStringLiteral("Config/UPDATES/UPDATE_IX_MESSDATEN_FOLGE.SQL"))));
        EXPECT_FALSE(
            QFileInfo::exists(pfad(QStringLiteral("Config/UPDATES/UPDATE_IX_MESSDATEN_FOLGE.SQL_ERR"))));
    }
}

TEST_F(StartTest, SqlLoggingTracesEveryStatementButNeverThePassword)
{
    WriteIniBool(QStringLiteral("Programm"), QStringLiteral("SQL_Logging"), true);
    auto m = modul();
    EXPECT_EQ(ErgebnisAbwarten(*m, [&] { return m->MessdatensatzSpeichern(satz(1, 1)); }), SpeichernOk);
    TVersuchskopfDaten rec;
    rec.AUFTRAGKEY = 1;
    m->KommentarLesen(rec);
    // The password inside an ALTER USER statement must stay out of the trace, whatever the
    // statement's outcome.
    m->Db().execute(QStringLiteral("alter user NIEMAND password 'geheim1'"));
    const QString trace = lesen(Env().commonAppDir + QStringLiteral("/VELKA_TEST.log"));
    EXPECT_TRUE(trace.contains(QLatin1String("INS_MESSDATENSATZ"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QLatin1String("select kommentar from Auftraege")));
    EXPECT_FALSE(trace.contains(m->DatenbankPasswort()));
    EXPECT_FALSE(trace.contains(QLatin1String("geheim1")));
}

// ---- Two programs on one embedded file --------------------------------------------------------

namespace {

// The child process: started as this test executable with VELKA_DS_KIND set, it stores rows through
// its own data module and ends before any test runs.
class KindProzess : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // directory;rows;first cycle
        const QList<QByteArray> teile = qgetenv("VELKA_DS_KIND").split(';');
        TestUmgebungSetzen(QString::fromLocal8Bit(teile.value(0)));
        // A client started with an argument has its own journal.
        if (!teile.value(3).isEmpty())
            Env().arguments = QStringList { QString::fromLocal8Bit(teile.value(3)) };
        ScriptedPrompt p;
        SetOperatorPrompt(&p);
        // Exit codes: 0 all done, 2 start failed, 3 a row was not handed over, 4 the journal did
        // not empty within 240 s or the storage did not go idle within 60 s, 5 stored plus waiting
        // rows fewer than handed over.
        int code = 0;
        {
            TDMVelka m;
            m.VersionFehlerWarteMs = 0;
            m.DatenbankAnlegenErlaubt = true;
            code = m.DataModuleCreate() ? 0 : 2;
            const int n = teile.value(1).toInt();
            const int erster = teile.value(2).toInt();
            int gespeichert = 0;
            // Counts only results of SpeichernOk, connected before the first row is handed over.
            QObject::connect(m.Messdatenspeicher(), &TMessdatenSpeicher::gespeichert,
                [&gespeichert](const TMessdatensatz &, int e) { gespeichert += e == SpeichernOk; });
            for (int i = 0; i < n && code == 0; ++i) {
                if (m.MessdatensatzSpeichern(satz(7, erster + i)) != SpeichernUebergeben)
                    code = 3;
            }
            // Until the journal it found at its start is stored as well.
            if (!waitFor([&] { return m.JournalOffen() == 0; }, 240000)
                || !m.Messdatenspeicher()->leerlaufAbwarten(60000))
                code = 4;
            // With 200 rows, 195 reported stored and 3 still open make 198, and the exit code is
            // 5.
            if (code == 0 && gespeichert + m.JournalOffen() < n)
                code = 5;
        }
        SetOperatorPrompt(nullptr);
        // std::_Exit ends the process without static destructors or atexit handlers, before gtest
        // runs any test; the module was already destroyed at the end of its block.
        std::_Exit(code);
    }
};
// Registered only in the child, where the variable is set; gtest runs environment SetUp before the
// first test, so the child never reaches the tests.
[[maybe_unused]] const auto *const g_kind = qEnvironmentVariableIsSet("VELKA_DS_KIND")
    ? ::testing::AddGlobalTestEnvironment(new KindProzess)
    : nullptr;

} // namespace

TEST_F(StartTest, TwoProcessesStoreIntoTheSameEmbeddedFileAtOnce)
{
    auto m = modul();
    QProcess kind;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the test's temporary root, 200 rows from cycle 1000 and the argument Kind,
    // which gives it a journal of its own.
    env.insert(QStringLiteral("VELKA_DS_KIND"), tmp.path() + QStringLiteral(";200;1000;Kind"));
    kind.setProcessEnvironment(env);
    kind.setProcessChannelMode(QProcess::ForwardedChannels);
    kind.start(QCoreApplication::applicationFilePath(), QStringList());
    ASSERT_TRUE(kind.waitForStarted());
    // Meanwhile the parent stores cycles 0..199, so each half counts 200 below.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(ErgebnisAbwarten(*m, [&] { return m->MessdatensatzSpeichern(satz(7, i)); }), SpeichernOk)
            << i;
    // The copy may have ended while the waits above processed events (waitForFinished is then false).
    ASSERT_TRUE(kind.state() == QProcess::NotRunning || kind.waitForFinished(120000));
    EXPECT_EQ(kind.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kind.exitCode(), 0);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN where ZYKLUSNR >= 1000")).toInt(), 200);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN where ZYKLUSNR < 1000")).toInt(), 200);
    EXPECT_TRUE(fehler().isEmpty());
}

namespace {

// A spool of n event rows (cycles 1..n) as an earlier version left it when the database was away;
// the journal takes it over at the client's start.
void GrosserSpool(const QString &datenverzeichnis, int n)
{
    QByteArray text;
    for (int i = 1; i <= n; ++i) {
        const TSpoolZeile z { QStringLiteral("EV"),
            { 7, i, QDateTime(QDate(2025, 3, 1), QTime(12, 0)).addSecs(i), 4, QStringLiteral("DZyklus"), 1, 1,
                250.0, 12.5 } };
        // Each row is ended by a newline here; zeileText itself puts none inside.
        text += TSpeicherSpool::zeileText(z).toUtf8() + '\n';
    }
    QFile f(datenverzeichnis + QStringLiteral("/Speicher_Spool.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(text), text.size());
}

std::unique_ptr<QProcess> ClientStarten(const QString &wurzel, int zeilen, int ersterZyklus)
{
    auto kind = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only three parts, so this child has no argument, and it is the one that replays the spool of
    // the data directory.
    env.insert(QStringLiteral("VELKA_DS_KIND"),
        QStringLiteral("%1;%2;%3").arg(wurzel).arg(zeilen).arg(ersterZyklus));
    kind->setProcessEnvironment(env);
    kind->setProcessChannelMode(QProcess::ForwardedChannels);
    kind->start(QCoreApplication::applicationFilePath(), QStringList());
    // EXPECT rather than ASSERT, since ASSERT works only in functions returning void.
    EXPECT_TRUE(kind->waitForStarted());
    return kind;
}

} // namespace

// The client replays a large spool and stores new rows while the admin starts and reloads beside
// it: the admin leaves the spool alone, every row is stored once, spooled rows before new ones.
TEST_F(StartTest, OnlyTheClientReplaysTheSpoolWhileTheAdminWorksBesideIt)
{
    const int n = 3000;
    modul().reset(); // creates the database
    GrosserSpool(Env().dataDir, n);
    auto kind = ClientStarten(tmp.path(), 40, 5000);
    int adminStarts = 0;
    // Admin modules start and go again and again while the child replays; none may run the
    // storage, and the 50 ms wait paces the loop.
    while (kind->state() != QProcess::NotRunning) {
        auto admin = modul();
        admin->VersuchslisteNeuLaden = true;
        admin->VersuchslisteLaden();
        EXPECT_FALSE(admin->MessdatenspeicherLaeuft());
        ++adminStarts;
        kind->waitForFinished(50);
    }
    EXPECT_EQ(kind->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kind->exitCode(), 0);
    // More than one admin start shows that admins really ran beside the replay.
    EXPECT_GT(adminStarts, 1);
    FbDatabase db;
    ASSERT_TRUE(zweiteVerbindung(db));
    // Commit order (several rows share a transaction: within one the order is not visible).
    FbQuery q(db, QStringLiteral("select ZYKLUSNR from MESSDATEN order by rdb$record_version, ZYKLUSNR"));
    ASSERT_TRUE(q.exec());
    QVector<int> zyklen;
    while (q.next())
        zyklen << q.value(0).toInt();
    QVector<int> erwartet;
    for (int i = 1; i <= n; ++i)
        erwartet << i;
    for (int i = 5000; i < 5040; ++i)
        erwartet << i;
    // All 3000 spooled cycles come first, then the 40 new ones 5000..5039, each once.
    EXPECT_EQ(zyklen, erwartet);
    // The spool file is gone after the replay.
    EXPECT_FALSE(QFile::exists(Env().dataDir + QStringLiteral("/Speicher_Spool.txt")));
}

// The client is killed in the middle of the replay; the next start stores the rest. Nothing is
// lost and nothing is stored twice.
TEST_F(StartTest, AClientKilledDuringTheReplayLosesNothing)
{
    const int n = 3000;
    modul().reset();
    GrosserSpool(Env().dataDir, n);
    auto kind = ClientStarten(tmp.path(), 0, 0);
    // Polls until more than 300 rows are in, so the kill lands during the replay.
    ASSERT_TRUE(waitFor(
        [&] { return wert(QStringLiteral("select count(*) from MESSDATEN")).toInt() > 300; }, 120000, 20));
    kind->kill();
    kind->waitForFinished();
    const int vorher = wert(QStringLiteral("select count(*) from MESSDATEN")).toInt();
    EXPECT_LT(vorher, n) << "killed before the end";
    // A second client with no new rows only finishes the replay.
    auto zweites = ClientStarten(tmp.path(), 0, 0);
    ASSERT_TRUE(zweites->waitForFinished(240000));
    EXPECT_EQ(zweites->exitCode(), 0);
    // Distinct and total counts both equal to 3000: nothing lost and nothing stored twice.
    EXPECT_EQ(wert(QStringLiteral("select count(distinct ZYKLUSNR) from MESSDATEN")).toInt(), n);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN")).toInt(), n);
}

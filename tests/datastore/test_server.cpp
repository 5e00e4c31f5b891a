// The data module against a real Firebird server (started by scripts/firebird-server): creation of
// the database on the server, storage from two connections, a wrong password, and rows kept in the
// spool while the server has the database offline.
#include "fixtures_datastore.h"
#include "processenv.h"

#include <QDir>

#include "korvlib_ini.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// Runs only where VELKA_FB_SERVER is set; before each test the server host, a fresh database path
// and the password are written into the settings, so each module built in the test is pointed at
// that server database.
class ServerTest : public DatastoreFixture
{
protected:
    void SetUp() override
    {
        server = QString::fromLocal8Bit(qgetenv("VELKA_FB_SERVER"));
        // When the skip fires, the base SetUp is never reached and server stays empty, which is
        // why TearDown calls the base TearDown only when server is set.
        if (server.isEmpty())
            GTEST_SKIP()
                << "VELKA_FB_SERVER is not set: no Firebird server for this run (scripts/test starts one)";
        DatastoreFixture::SetUp();
        // Static, so the number keeps counting over all tests of this process: with process id
        // 4711 the second test uses velka_4711_2.fdb, and neither two tests nor two parallel runs
        // share a file.
        static int nr = 0;
        dbPfad = QString::fromLocal8Bit(qgetenv("VELKA_FB_DIR"))
            + QStringLiteral("/velka_%1_%2.fdb").arg(QCoreApplication::applicationPid()).arg(++nr);
        passwort = QString::fromLocal8Bit(qgetenv("VELKA_FB_PASSWORD"));
        WriteIniString(QStringLiteral("Path"), QStringLiteral("DB_HOST"), server);
        WriteIniString(QStringLiteral("Path"), QStringLiteral("DB_VelkaAK"), dbPfad);
        // The password goes in through WriteIniCoded, the coded form in which the module reads it
        // back.
        WriteIniCoded(QStringLiteral("PATH"), QStringLiteral("DB_Password"), passwort);
    }
    void TearDown() override
    {
        if (!server.isEmpty()) {
            QFile::remove(dbPfad);
            DatastoreFixture::TearDown();
        }
    }
    // true shuts the database down fully with no grace period (-force 0), cutting the module's
    // open attachments; false brings it back online. The target is given as server:path because
    // the file lives on the server.
    void offline(bool aus)
    {
        QString text;
        QStringList args { QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
            passwort };
        args += aus ? QStringList { QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"),
            QStringLiteral("0") }
                    : QStringList { QStringLiteral("-online") };
        args << server + QLatin1Char(':') + dbPfad;
        ASSERT_TRUE(WerkzeugAusfuehren(QStringLiteral("gfix"), args, &text)) << text.toStdString();
    }
    // The non-ASCII event text is compared after its round trip through the server, so a wrong
    // character set would show up there.
    static TMessdatensatz satz(int zyklus)
    {
        TMessdatensatz md;
        md.AUFTRAGKEY = 5;
        md.ZYKLUSNR = zyklus;
        md.ZEITPUNKT = QDateTime::currentDateTime();
        md.EREIGNISTEXT = QString::fromUtf8("Kühlung µ°ß");
        return md;
    }
    QString server, dbPfad, passwort;
};

} // namespace

TEST_F(ServerTest, CreatesTheDatabaseOnTheServerAndStoresFromTwoConnections)
{
    auto client = modul();
    ASSERT_TRUE(client->Db().isConnected());
    auto admin = modul();
    ASSERT_TRUE(admin->Db().isConnected());
    // Two benches storing into one server: each storing module has the journal of its own data
    // directory (one journal per running client), created at its first row.
    const QString datenA = Env().dataDir, datenB = Env().dataDir + QStringLiteral("/zweiter_pruefstand");
    QDir().mkpath(datenB);
    for (int i = 1; i <= 20; ++i) {
        // Odd cycles go through client with the first data directory, even ones through admin with
        // the second, ten rows each. The directory is switched before each call because each
        // storing module's journal belongs to the directory in force at its first row.
        TDMVelka &m = *(i % 2 ? client : admin);
        Env().dataDir = i % 2 ? datenA : datenB;
        ASSERT_EQ(ErgebnisAbwarten(m, [&] { return m.MessdatensatzSpeichern(satz(i)); }), SpeichernOk) << i;
    }
    // Back to the first directory for the rest of the test.
    Env().dataDir = datenA;
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN")).toInt(), 20);
    EXPECT_EQ(wert(QStringLiteral("select first 1 EREIGNISTEXT from MESSDATEN")).toString(),
        QString::fromUtf8("Kühlung µ°ß"));
    EXPECT_TRUE(fehler().isEmpty()) << fehler().join(QLatin1Char('|')).toStdString();
}

TEST_F(ServerTest, AWrongPasswordIsRefused)
{
    // The first module only creates the database, so the refusal below meets an existing file and
    // is about the password, not about creation.
    modul().reset(); // creates the database
    // One extra character makes the stored password wrong for the next module.
    WriteIniCoded(QStringLiteral("PATH"), QStringLiteral("DB_Password"), passwort + QStringLiteral("x"));
    auto m = modul(false);
    EXPECT_FALSE(m->DataModuleCreate());
    EXPECT_EQ(fehler(), QStringList { QStringLiteral("Kann Datenbank nicht öffnen") });
}

TEST_F(ServerTest, RowsStoredWhileTheDatabaseIsOfflineFollowWhenItIsBack)
{
    auto m = modul();
    m->WiederverbindenAbstandMs = 0;
    auto speichern
        = [&m](int i) { return ErgebnisAbwarten(*m, [&] { return m->MessdatensatzSpeichern(satz(i)); }); };
    ASSERT_EQ(speichern(1), SpeichernOk);
    // Row 1 is stored while online; during the shutdown rows 2 to 5 each return SpeichernDbFehler,
    // all four wait in the journal, and a single message covers the whole outage.
    offline(true);
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(speichern(i), SpeichernDbFehler);
    EXPECT_EQ(m->JournalOffen(), 4);
    EXPECT_EQ(fehler(), QStringList { QStringLiteral("Fehler beim Speichern (Messdaten)") });
    offline(false);
    // Back online, saving row 6 first stores the four waiting rows, so the table holds 1 to 6 in
    // that order.
    EXPECT_EQ(speichern(6), SpeichernOk);
    EXPECT_EQ(m->JournalOffen(), 0);
    EXPECT_EQ(wert(QStringLiteral("select list(ZYKLUSNR, ',') from (select ZYKLUSNR from MESSDATEN order by "
                                  "rdb$db_key)"))
                  .toString(),
        QStringLiteral("1,2,3,4,5,6"));
}

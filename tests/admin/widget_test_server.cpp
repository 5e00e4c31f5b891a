// Backup and restore through the service manager of a real Firebird server (started by
// scripts/firebird-server): the files are the server's, the rows come back identical, and a
// restore over a database in use fails and leaves it as it was.
#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "testumgebung.h"
#include "wartung.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs a backup and a restore through the service manager of a Firebird server named by
// environment variables, and skips the test when no server is named. SetUp writes that server, a
// database path and the coded password into the settings, and derives the database, backup and
// restore file names from one stem that carries the process id, so concurrent runs do not share
// files. The test creates and fills the database through the data module, then compares three
// checksum values of the original with those of the restored copy. TearDown releases the data
// module before it removes the three files.
class ServerWartung : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty value skips the test, and TearDown checks the same value so that it cleans up
        // nothing in that case.
        server = QString::fromLocal8Bit(qgetenv("VELKA_FB_SERVER"));
        if (server.isEmpty())
            GTEST_SKIP()
                << "VELKA_FB_SERVER is not set: no Firebird server for this run (scripts/test starts one)";
        ASSERT_TRUE(tmp.isValid());
        TestVerzeichnisseSetzen(tmp.path(), QStringLiteral("VELKA_ADMIN_SERVER_TEST"));
        Env().build = QStringLiteral("4.15.11.325");
        SetOperatorPrompt(&prompt);
        const QString dir = QString::fromLocal8Bit(qgetenv("VELKA_FB_DIR"));
        // The process id keeps the database, backup and restore files of separate runs apart in
        // the shared server directory.
        const QString stamm = dir + QStringLiteral("/admin_%1").arg(QCoreApplication::applicationPid());
        dbPfad = stamm + QStringLiteral(".fdb");
        fbk = stamm + QStringLiteral(".fbk");
        neu = stamm + QStringLiteral("_wieder.fdb");
        passwort = QString::fromLocal8Bit(qgetenv("VELKA_FB_PASSWORD"));
        WriteIniString(QStringLiteral("Path"), QStringLiteral("DB_HOST"), server);
        WriteIniString(QStringLiteral("Path"), QStringLiteral("DB_VelkaAK"), dbPfad);
        WriteIniCoded(QStringLiteral("PATH"), QStringLiteral("DB_Password"), passwort);
        CloseIni();
    }
    void TearDown() override
    {
        // Matches the skip in SetUp: when no server was named, nothing was created that needs
        // removing.
        if (server.isEmpty())
            return;
        // The data module's connection is dropped before its database file is removed.
        dm.reset();
        for (const QString &f : { dbPfad, fbk, neu })
            QFile::remove(f);
        SetOperatorPrompt(nullptr);
        FreeIni();
    }
    static QStringList pruefwerte(FbDatabase &db)
    {
        // Three values that change if any row is lost, duplicated or altered. In the sum, cycle 2
        // of device 3 contributes 2 * 100 + 3 = 203.
        FbQuery q(db,
            QStringLiteral(
                "select count(*), sum(ZYKLUSNR * 100 + BAUTEILNR), sum(TEMP_MAX_A) from MESSDATEN"));
        QStringList v;
        if (q.exec() && q.next())
            for (int i = 0; i < 3; ++i)
                v << q.value(i).toString();
        q.close();
        return v;
    }

    QTemporaryDir tmp;
    ScriptedPrompt prompt;
    std::unique_ptr<TDMVelka> dm;
    QString server, dbPfad, fbk, neu, passwort;
};

TEST_F(ServerWartung, BackupAndRestoreOnTheServer)
{
    dm = std::make_unique<TDMVelka>();
    dm->VersionFehlerWarteMs = 0;
    // The database file does not exist yet, and DataModuleCreate is allowed to create it.
    dm->DatenbankAnlegenErlaubt = true;
    ASSERT_TRUE(dm->DataModuleCreate()) << prompt.texts(QStringLiteral("error")).join('|').toStdString();
    FbDatabase &db = dm->Db();
    // 300 cycles times 3 devices gives 900 rows, all in one transaction that is committed before
    // the checksums are taken.
    ASSERT_TRUE(db.startTransaction());
    for (int z = 1; z <= 300; ++z)
        for (int b : { 1, 2, 3 })
            ASSERT_TRUE(
                db.execute(QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, "
                                          "BAUTEILNR, EREIGNIS, TEMP_MAX_A) values (1, ?, ?, 1, ?, 4, ?)"),
                    { QDateTime::currentDateTime(), z, b, 20.5 + z * 0.25 }))
                << db.lastError().toStdString();
    ASSERT_TRUE(db.commit());
    const QStringList soll = pruefwerte(db);
    // A failed query leaves the list empty, so this guard stops two empty lists from comparing
    // equal later.
    ASSERT_EQ(soll.size(), 3);

    const TServiceZugang z { dm->BackupServer, dm->DatenbankBenutzer(), dm->DatenbankPasswort(), {} };
    QStringList zeilen;
    QString fehler;
    ASSERT_TRUE(DatenbankBackup(
        z, dbPfad, { fbk }, [&](const QString &l) { zeilen << l; }, &fehler))
        << fehler.toStdString();
    // The server reports its progress line by line, and more than ten lines are expected for each
    // run.
    EXPECT_GT(zeilen.size(), 10) << "verbose lines of the server";
    zeilen.clear();
    ASSERT_TRUE(DatenbankRestore(
        z, { neu }, { fbk }, [&](const QString &l) { zeilen << l; }, &fehler))
        << fehler.toStdString();
    EXPECT_GT(zeilen.size(), 10);

    FbConnectionParams p = dm->VerbindungsParameter();
    // The restored copy is opened with the data module's own connection settings, with only the
    // database path changed.
    p.database = neu;
    FbDatabase wieder;
    ASSERT_TRUE(wieder.connect(p)) << wieder.lastError().toStdString();
    EXPECT_EQ(pruefwerte(wieder), soll);
    wieder.disconnect();

    // Over the database the data module holds open: refused, nothing lost.
    EXPECT_FALSE(DatenbankRestore(z, { dbPfad }, { fbk }, nullptr, &fehler));
    // A restore onto the database the data module holds open must fail with a message and leave
    // its rows unchanged.
    EXPECT_FALSE(fehler.isEmpty());
    EXPECT_EQ(pruefwerte(db), soll);
}

} // namespace

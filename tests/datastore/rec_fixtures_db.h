#pragma once
// A data module on a fresh embedded database in the test's temporary directory.
#include "rec_fixtures_basis.h"
#include "tdmvelka.h"

#include <memory>

class RecDb : public RecBasis
{
protected:
    std::unique_ptr<TDMVelka> dm;
    QString alterConfigDir, alterCommonAppDir;

    void SetUp() override
    {
        RecBasis::SetUp();
        // One Firebird root for the whole process (the first set-up wins), outliving every test.
        static QTemporaryDir wurzel;
        QString fehler;
        ASSERT_TRUE(FbDatabase::SetupEmbeddedRoot(wurzel.path(), QString(), &fehler)) << fehler.toStdString();
        alterConfigDir = Env().configDir;
        alterCommonAppDir = Env().commonAppDir;
        Env().configDir = pfad(QStringLiteral("Config"));
        Env().commonAppDir = pfad(QStringLiteral("Common"));
        dm = std::make_unique<TDMVelka>();
        dm->DatenbankAnlegenErlaubt = true;
        ASSERT_TRUE(dm->DataModuleCreate())
            << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
        // The start-up detaches the log mirror; the tests watch it again.
        SetLogListHook([this](const QString &t) { logZeilen << t; });
        SetLogListShown(true);
        prompt.clear();
        logZeilen.clear();
    }

    void TearDown() override
    {
        dm.reset();
        Env().configDir = alterConfigDir;
        Env().commonAppDir = alterCommonAppDir;
        RecBasis::TearDown();
    }

    // Key of a test number (exact), 0 when there is none.
    qint32 keyVon(const QString &versuchsnr)
    {
        FbQuery q(dm->Db(), QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = ?"));
        qint32 k = 0;
        if (q.exec({ versuchsnr }) && q.next())
            k = q.value(0).toInt();
        q.close();
        return k;
    }

    int anzahlTests()
    {
        FbQuery q(dm->Db(), QStringLiteral("select count(*) from AUFTRAEGE"));
        int n = -1;
        if (q.exec() && q.next())
            n = q.value(0).toInt();
        q.close();
        return n;
    }

    // A regular cycle row (event 4) or another event of a device.
    bool messzeile(qint32 key, int zyklus, int bauteil, int ereignis, double vfAnfang, double pv = 0)
    {
        return dm->Db().execute(
            QStringLiteral(
                "insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, EREIGNIS, "
                "VF_ANFANG, VF_ENDE, RTH_A, PV, VGETH, DELTA_TVD) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?)"),
            { key, QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(zyklus), zyklus,
                StrangVonBauteil(bauteil), bauteil, ereignis, vfAnfang, vfAnfang + 1, vfAnfang + 2, pv,
                vfAnfang + 3, QVariant() });
    }

    bool kurvenzeile(qint32 key, int zyklus, int bauteil, int zth)
    {
        return dm->Db().execute(
            QStringLiteral("insert into AKKURVEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, ZYKLUSNR_INV, "
                           "BAUTEILNR, WURZEL_T, ZTH, TD) values (?, ?, ?, ?, ?, 0, ?, 0)"),
            { key, QDateTime::currentDateTime(), zyklus, -zyklus, bauteil, zth });
    }
};

// End to end: the simulated bench on a loopback port, the client's bench link with its poll timer
// and a data module on an embedded database. Parameters, pre-run and recording are sent as the
// client sends them; the test runs accelerated until the bench ends it.
#include "benchlink.h"
#include "benchserver.h"
#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "testumgebung.h"
#include "testwarten.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace benchsim;

namespace {

class BenchE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        TestVerzeichnisseSetzen(tmp.path(), QStringLiteral("VELKA_E2E"));
        SetOperatorPrompt(&prompt);
        BauteileSetzen(3, 3, 0); // devices 1..3 and 11..13, as the simulated plant
        ProgrammOptionenSetzen(TProgrammOptionen());
        dm = std::make_unique<TDMVelka>();
        dm->DatenbankAnlegenErlaubt = true;
        ASSERT_TRUE(dm->DataModuleCreate())
            << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
    }

    void TearDown() override
    {
        dm.reset();
        SetOperatorPrompt(nullptr);
        BauteileSetzen(8, 8, 8);
        FreeIni();
    }

    qint64 scalar(const QString &sql, const QVariantList &params = {})
    {
        FbQuery q(dm->Db(), sql);
        qint64 v = -1;
        if (q.exec(params) && q.next())
            v = q.value(0).toLongLong();
        q.close();
        return v;
    }

    // linkTimeoutMs > 0: the link's answer timeout (faults that swallow answers need a short one;
    // the timeout messages they cause are then expected).
    void runAndCheck(BenchConfig config, int linkTimeoutMs = 0);

    QTemporaryDir tmp;
    ScriptedPrompt prompt;
    std::unique_ptr<TDMVelka> dm;
};

} // namespace

// Runs a test of 20 cycles on the given plant configuration and checks what the database holds.
void BenchE2E::runAndCheck(BenchConfig config, int linkTimeoutMs)
{
    constexpr int cycles = 20;
    constexpr int interval = 5;
    TVersuchskopfDaten k;
    k.VERSUCHSNR = QStringLiteral("E2E-1");
    ASSERT_TRUE(dm->VersuchSpeichern(k, true));
    const qint64 key
        = scalar(QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = ?"), { k.VERSUCHSNR });
    ASSERT_GT(key, 0);
    k.AUFTRAGKEY = qint32(key);
    k.GESAMTZYKLUSANZAHL = cycles;
    k.BAUTEILART = 3;
    for (int nr : AktiveBauteile())
        k.BELEGUNG_AKTUELL[size_t(nr)] = true;
    k.KUEHLTEMPERATUR_STRANG1 = k.KUEHLTEMPERATUR_STRANG2 = 40;
    k.LASTSTROM = 250;
    k.LASTDAUER_STRANG1 = k.LASTDAUER_STRANG2 = 2.0;
    k.DATENAUFZEICHNUNG = interval;
    k.USE_WURZELT = true;
    k.WURZELT_P1 = 150;
    k.WURZELT_P2 = 500;
    ASSERT_TRUE(dm->VersuchSpeichern(k, false));

    config.port = 0;
    config.strings = 2;
    config.devicesPerString[0] = config.devicesPerString[1] = 3;
    config.devicesPerString[2] = 0;
    config.acceleration = 10; // 2.5 cycles per second: the client keeps up with records and curves
    config.curveEvery = 1;
    config.recordEvery = 1;
    BenchServer server(config);
    ASSERT_TRUE(server.start());

    BenchLink link;
    link.einstellungenLesen();
    link.einstellungen.host = QStringLiteral("127.0.0.1");
    link.einstellungen.port = server.port();
    link.einstellungen.connectionTimerMs = 1;
    link.einstellungen.frequenzZMs = 20;
    link.einstellungen.bestaetigungStromBeiA = 0;
    if (linkTimeoutMs > 0)
        link.einstellungen.timeoutMs = linkTimeoutMs;
    link.setDataModule(dm.get());
    link.setKopf(&k);
    for (int i = 0; i < 40; ++i)
        link.abtastzeiten.append(20e-6 * std::pow(1e4, i / 39.0)); // 20 µs .. 0.2 s
    link.start();
    ASSERT_TRUE(waitFor([&] { return link.linkUp(); }, 5000));

    ASSERT_TRUE(link.ParameterSenden());
    link.aufLinkWarten();
    EXPECT_EQ(server.simulation().benchKey(), key);
    link.VorlaufStarten();
    link.aufLinkWarten();
    ASSERT_TRUE(waitFor([&] { return server.simulation().operatingMode() == Vorlauf; }, 3000));
    waitFor([] { return false; }, 500);
    link.AufzeichnungStarten();
    link.aufLinkWarten();
    ASSERT_TRUE(waitFor([&] { return k.VERSUCHSSTATUS; }, 90000)) << "event 5 did not arrive";
    // The bench drops a record once the next command shows it arrived.
    EXPECT_TRUE(waitFor([&] { return server.simulation().queuedRecords() == 0; }, 3000));
    link.shutdown();

    const QString where = QStringLiteral(" where AUFTRAGKEY = ?");
    for (int nr : AktiveBauteile()) {
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from MESSDATEN") + where
                          + QStringLiteral(" and EREIGNIS = 4 and BAUTEILNR = ?"),
                      { key, nr }),
            cycles)
            << "device " << nr;
        EXPECT_EQ(scalar(QStringLiteral("select count(distinct ZYKLUSNR) from MESSDATEN") + where
                          + QStringLiteral(" and EREIGNIS = 4 and BAUTEILNR = ?"),
                      { key, nr }),
            cycles);
        // Plausible values made it through the wire and the parser.
        EXPECT_GT(scalar(QStringLiteral("select min(DELTA_TVM) from MESSDATEN") + where
                          + QStringLiteral(" and EREIGNIS = 4 and BAUTEILNR = ? and ZYKLUSNR > 5"),
                      { key, nr }),
            50);
        EXPECT_GT(scalar(QStringLiteral("select min(VF_ENDE) from MESSDATEN") + where
                          + QStringLiteral(" and EREIGNIS = 4 and BAUTEILNR = ?"),
                      { key, nr }),
            1000);

        // Cooling curves: pairs of measured and extrapolated curve of one cycle, at least the
        // interval apart, the first one early in the test.
        FbQuery q(dm->Db(),
            QStringLiteral("select ZYKLUSNR, ANZAHLWERTE from AKKURVEN") + where
                + QStringLiteral(" and BAUTEILNR = ? and WURZEL_T = 0 order by ZYKLUSNR"));
        ASSERT_TRUE(q.exec({ key, nr }));
        QVector<qint64> measured;
        while (q.next()) {
            measured.append(q.value(0).toLongLong());
            EXPECT_EQ(q.value(1).toInt(), 40) << "one value per sample time";
        }
        q.close();
        ASSERT_GE(measured.size(), 2) << "device " << nr;
        EXPECT_LE(measured.first(), interval);
        for (int i = 1; i < measured.size(); ++i) {
            EXPECT_GE(measured[i] - measured[i - 1], interval);
            EXPECT_LE(measured[i] - measured[i - 1], 2 * interval) << "device " << nr;
        }
        for (qint64 c : measured)
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from AKKURVEN") + where
                              + QStringLiteral(" and BAUTEILNR = ? and WURZEL_T = 1 and ZYKLUSNR = ?"),
                          { key, nr, c }),
                1)
                << "extrapolated companion of cycle " << c;
    }
    // Every stored row is one the bench sent, field for field: the closing fields of each device
    // record are the plant's fixed climate values and pressure, which a row with shifted fields
    // would not hold; every time stamp is a real one.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from MESSDATEN") + where, { key }), 3 + 6 * cycles);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from MESSDATEN") + where
                      + QStringLiteral(" and ZEITPUNKT >= timestamp '2099-01-01 00:00:00'"),
                  { key }),
        0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from MESSDATEN") + where
                      + QStringLiteral(" and BAUTEILNR > 0 and (KLIMA_TEMPERATUR is distinct from 23.0"
                                       " or KLIMA_FEUCHTE is distinct from 45.0 or KLIMA_AKTIV <> 0"
                                       " or DRUCK_STRANG is distinct from 2.5"
                                       " or ZYKLUSNR < 0 or ZYKLUSNR > ?)"),
                  { key, cycles }),
        0)
        << "rows with fields that the bench did not send";
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from MESSDATEN") + where
                      + QStringLiteral(" and EREIGNIS = 4 and (VF_ENDE < 1000 or STRANG not in (1, 2))"),
                  { key }),
        0);
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from MESSDATEN") + where + QStringLiteral(" and EREIGNIS = 5"),
            { key }),
        1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from MESSDATEN") + where
                      + QStringLiteral(" and EREIGNIS in (1, 2)"),
                  { key }),
        2);
    EXPECT_EQ(scalar(QStringLiteral("select ANZAHLZYKLENBISHER from AUFTRAEGE") + where, { key }), cycles);
    EXPECT_EQ(
        scalar(QStringLiteral("select ANZAHLDATENSAETZE from AUFTRAEGE") + where, { key }), 3 + 6 * cycles)
        << "pre-run, start, every device's cycles and the end";
    QStringList errors = prompt.texts(QStringLiteral("error"));
    if (linkTimeoutMs > 0)
        errors = errors.filter(QRegularExpression(QStringLiteral("^(?!Timeout )")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(BenchE2E, AcceleratedTestIsStoredCompletelyAndEndsWithEvent5)
{
    runAndCheck(BenchConfig());
}

TEST_F(BenchE2E, SplitAnswersGarbageAndDelaysLoseNothing)
{
    BenchConfig config;
    config.splitEvery = 3; // every third answer in two pieces
    config.garbageEvery = 5; // junk in front of every fifth
    config.delayMs = 3;
    runAndCheck(config);
}

TEST_F(BenchE2E, HalfAnswersAndReconnectsStoreOnlyRowsTheBenchSent)
{
    BenchConfig config;
    config.truncateEvery = 37; // every 37th answer only half, the rest never comes
    runAndCheck(config, 400);
}

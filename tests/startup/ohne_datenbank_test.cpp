// The client started while its database server is away: it runs, polls the bench and journals the
// records of the test it last ran (from the local copy of its header), and once the server answers
// again every record the bench saw acknowledged is stored exactly once, under that test. Without a
// copy it polls the status only and says so. The real client, simulator and Firebird server; the
// server is "away" behind a loopback relay of the test that refuses connections (or, for a server
// that hangs, is stopped with SIGSTOP).
#include "fbdatabase.h"
#include "messjournal.h"
#include "quittungsschluessel.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <sys/types.h>

namespace {

bool warten(const std::function<bool()> &bedingung, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!bedingung() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return bedingung();
}

// A loopback relay in front of the database server: while it is off, connections are refused and
// those it carried are cut, as when the server is stopped. It runs on a thread of its own, so that
// the test's own waiting never slows the database traffic down.
class Relais : public QObject
{
public:
    Relais(const QString &host, quint16 port)
        : m_server(this)
        , m_host(host)
        , m_ziel(port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *a = m_server.nextPendingConnection()) {
                auto *b = new QTcpSocket(this);
                m_paare << QPointer<QTcpSocket>(a) << QPointer<QTcpSocket>(b);
                connect(a, &QTcpSocket::readyRead, b, [a, b] { b->write(a->readAll()); });
                connect(b, &QTcpSocket::readyRead, a, [a, b] { a->write(b->readAll()); });
                connect(a, &QTcpSocket::disconnected, b, &QTcpSocket::disconnectFromHost);
                connect(b, &QTcpSocket::disconnected, a, &QTcpSocket::disconnectFromHost);
                b->connectToHost(m_host, m_ziel);
            }
        });
    }
    bool an()
    {
        if (m_server.listen(QHostAddress::LocalHost, m_port)) {
            m_port = m_server.serverPort();
            return true;
        }
        return false;
    }
    void aus()
    {
        m_server.close();
        for (const QPointer<QTcpSocket> &s : qAsConst(m_paare))
            if (s)
                s->abort();
        m_paare.clear();
    }
    quint16 port() const { return m_port; }

private:
    QTcpServer m_server;
    QString m_host;
    quint16 m_ziel;
    quint16 m_port = 0;
    QList<QPointer<QTcpSocket>> m_paare;
};

// Where the time of a run goes (printed, never asserted).
void marke(const char *was)
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    std::printf("[%7.1f s] %s\n", t.elapsed() / 1000.0, was);
    std::fflush(stdout);
}

class RelaisFaden
{
public:
    RelaisFaden(const QString &host, quint16 port)
    {
        m_faden.start();
        m_relais = new Relais(host, port);
        m_relais->moveToThread(&m_faden);
    }
    ~RelaisFaden()
    {
        QMetaObject::invokeMethod(
            m_relais, [r = m_relais] { r->aus(); delete r; }, Qt::BlockingQueuedConnection);
        m_faden.quit();
        m_faden.wait();
    }
    bool an()
    {
        bool ok = false;
        QMetaObject::invokeMethod(m_relais, [&] { ok = m_relais->an(); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    void aus()
    {
        QMetaObject::invokeMethod(m_relais, [this] { m_relais->aus(); }, Qt::BlockingQueuedConnection);
    }
    quint16 port() const { return m_relais->port(); }

private:
    QThread m_faden;
    Relais *m_relais;
};

struct OhneDatenbank : ::testing::Test {
    QTemporaryDir tmp;
    QString app, server, dbPfad, ackPfad;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess sim;
    std::unique_ptr<RelaisFaden> relais;
    static constexpr int kBauteile = 4;

    void SetUp() override
    {
        server = qEnvironmentVariable("VELKA_FB_SERVER");
        if (server.isEmpty())
            GTEST_SKIP() << "VELKA_FB_SERVER not set: no Firebird server of our own for this run";
        ASSERT_TRUE(tmp.isValid());
        // VELKA_TEST_BEHALTEN keeps the directory (logs, journal, client output) for a look.
        tmp.setAutoRemove(qEnvironmentVariableIsEmpty("VELKA_TEST_BEHALTEN"));
        app = tmp.path() + QStringLiteral("/bench/app");
        ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Config")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELKA_ZEITBASIS_CSV), app + QStringLiteral("/Abkuehlkurve_T.csv")));
        const int schraeg = server.indexOf(QLatin1Char('/'));
        relais = std::make_unique<RelaisFaden>(schraeg < 0 ? server : server.left(schraeg),
            quint16(schraeg < 0 ? 3050 : server.mid(schraeg + 1).toInt()));
        ASSERT_TRUE(relais->an());
        dbPfad = qEnvironmentVariable("VELKA_FB_DIR")
            + QStringLiteral("/velka_ohne_db_%1_%2.fdb")
                  .arg(QCoreApplication::applicationPid())
                  .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ackPfad = tmp.path() + QStringLiteral("/quittiert.txt");
        // The bench: one string of four devices, one record per device and cycle.
        sim.setStandardErrorFile(tmp.path() + QStringLiteral("/benchsim.log"));
        sim.start(QStringLiteral(VELKA_BENCHSIM_EXE),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--acceleration"), QStringLiteral("40"),
                QStringLiteral("--strings"), QStringLiteral("1"), QStringLiteral("--devices"),
                QString::number(kBauteile), QStringLiteral("--record-every"), QStringLiteral("1"),
                QStringLiteral("--curve-every"), QStringLiteral("1000000"), QStringLiteral("--ack-file"), ackPfad });
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(warten([&] { return sim.canReadLine(); }, 10000));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                                              .match(QString::fromLatin1(sim.readLine()));
        ASSERT_TRUE(m.hasMatch());
        QFile ini(app + QStringLiteral("/Config/BRENMAR.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Velka]\r\nIPAdresse=127.0.0.1\r\nPort=%1\r\n[Programm]\r\nFullscreen=0\r\n"
                                 "Anzahl_straenge=1\r\nAnzahl_DUT_Strang1=%2\r\nAnzahl_DUT_Strang2=0\r\n"
                                 "Anzahl_DUT_Strang3=0\r\n[PATH]\r\nDB_HOST=127.0.0.1/%3\r\nDB_VelkaAK=%4\r\n")
                      .arg(m.captured(1))
                      .arg(kBauteile)
                      .arg(relais->port())
                      .arg(dbPfad)
                      .toLocal8Bit());
        ini.close();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELKA_NONINTERACTIVE"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELKA_LOCK_DIR"), tmp.path() + QStringLiteral("/run"));
        // The database and the test "DEMO-1" with its calibration, through the relay.
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("VELKA_DB_PASSWORT"), qEnvironmentVariable("VELKA_FB_PASSWORD"));
        QProcess seed;
        seed.setProcessEnvironment(e);
        seed.setWorkingDirectory(app);
        seed.start(QStringLiteral(VELKA_DEMOSEED_EXE), QStringList());
        ASSERT_TRUE(warten([&] { return seed.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
        if (relais)
            relais->aus();
    }

    FbConnectionParams direkt() const
    {
        FbConnectionParams p;
        p.host = server;
        p.database = dbPfad;
        p.user = qEnvironmentVariable("VELKA_FB_USER", QStringLiteral("SYSDBA"));
        p.password = qEnvironmentVariable("VELKA_FB_PASSWORD");
        return p;
    }

    std::unique_ptr<QProcess> starten(const QProcessEnvironment &zusatz = QProcessEnvironment())
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = env;
        for (const QString &k : zusatz.keys())
            e.insert(k, zusatz.value(k));
        p->setProcessEnvironment(e);
        p->setWorkingDirectory(app);
        p->setProcessChannelMode(QProcess::MergedChannels);
        // Into a file: a pipe nobody reads would hold the client once it is full.
        p->setStandardOutputFile(tmp.path() + QStringLiteral("/client.out"), QIODevice::Append);
        p->start(QStringLiteral(VELKA_CLIENT_EXE), QStringList());
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // SIGTERM; the relay keeps working while the client ends.
    void beenden(QProcess &p, int *code = nullptr)
    {
        ::kill(pid_t(p.processId()), SIGTERM);
        const bool fertig = warten([&] { return p.state() == QProcess::NotRunning; }, 20000);
        if (!fertig) {
            p.kill();
            p.waitForFinished(5000);
        }
        EXPECT_TRUE(fertig) << "still running 20 s after SIGTERM";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        if (code)
            *code = p.exitCode();
    }
    QString log() const
    {
        QFile f(tmp.path() + QStringLiteral("/bench/Gemeinsame Dateien/VELKA_CLIENT/VELKA_CLIENT")
            + QDate::currentDate().toString(QStringLiteral("_yyMMdd")) + QStringLiteral(".Log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    std::string ausgabe() const
    {
        QFile f(tmp.path() + QStringLiteral("/client.out"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().right(3000).toStdString() : std::string();
    }
    // The database lines of the log (without the per-row ones).
    QString dbZeilen() const
    {
        QStringList z;
        for (const QString &l : log().split(QLatin1Char('\n')))
            if (l.contains(QLatin1String(";DB ")) && !l.contains(QLatin1String("(D)")) && !l.contains(QLatin1String("INS MD")) && !l.contains(QLatin1String("UPD Z")))
                z << l;
        return z.join(QLatin1Char('\n'));
    }
    int quittiert() const
    {
        QFile f(ackPfad);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readAll().count('\n');
    }
    // Stored rows by natural key; -1 when the database cannot be read.
    long gespeichert(std::map<QString, int> *schluessel = nullptr, int *andereVersuche = nullptr) const
    {
        FbDatabase db;
        if (!db.connect(direkt()))
            return -1;
        FbQuery q(db, QStringLiteral("select AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, EREIGNIS, BAUTEILNR, STRANG from MESSDATEN"));
        if (!q.exec())
            return -1;
        const int key = versuchsKey(db);
        long n = 0;
        while (q.next()) {
            ++n;
            if (andereVersuche && q.value(0).toInt() != key)
                ++*andereVersuche;
            if (schluessel)
                ++(*schluessel)[GespeicherterSchluessel(q.value(0).toInt(), q.value(1).toDateTime(),
                    q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt(), q.value(5).toInt())];
        }
        q.close();
        return n;
    }
    static int versuchsKey(FbDatabase &db)
    {
        FbQuery k(db, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = 'DEMO-1'"));
        return k.exec() && k.next() ? k.value(0).toInt() : 0;
    }
    QString journal() const { return app + QStringLiteral("/Data/Messjournal.txt"); }

    // The first run with the database: the operator starts the test's recording; its header is
    // copied beside the journal and rows are stored. Then the client ends and the server goes.
    void ersterLaufOhneServerDanach()
    {
        QProcessEnvironment demo;
        demo.insert(QStringLiteral("VELKA_DEMO_AUTOSTART"), QStringLiteral("DEMO-1"));
        demo.insert(QStringLiteral("VELKA_DEMO_AUFZEICHNUNG_S"), QStringLiteral("1"));
        marke("database and test ready");
        auto erster = starten(demo);
        ASSERT_TRUE(warten([&] { return log().contains(QStringLiteral("Aufzeichnung läuft")) && quittiert() > 20; }, 120000))
            << ausgabe();
        marke("recording runs");
        EXPECT_TRUE(QFile::exists(journal() + QStringLiteral(".versuch"))) << "the loaded test's header is copied";
        int code = -1;
        beenden(*erster, &code);
        EXPECT_EQ(code, 0);
        relais->aus();
    }
};

} // namespace

TEST_F(OhneDatenbank, StartedWhileTheServerIsAwayItJournalsAndStoresEveryRowOnceWhenItIsBack)
{
    ersterLaufOhneServerDanach();
    const long vorher = gespeichert();
    ASSERT_GT(vorher, 0);
    const int quittiertVorher = quittiert();

    // The server is away: the client starts all the same, with the test of its local copy. This
    // first start takes a picture of its window after 10 s and then closes as the operator would.
    const QString bildPfad = tmp.path() + QStringLiteral("/ohne_datenbank.png");
    {
        QProcessEnvironment bild;
        bild.insert(QStringLiteral("VELKA_SCREENSHOT"), bildPfad);
        bild.insert(QStringLiteral("VELKA_SCREENSHOT_DELAY_MS"), QStringLiteral("10000"));
        auto mitBild = starten(bild);
        ASSERT_TRUE(warten([&] { return log().contains(QStringLiteral("Start ohne Datenbank")); }, 30000)) << ausgabe();
        EXPECT_FALSE(log().contains(QStringLiteral("Kann Datenbank nicht öffnen")));
        EXPECT_TRUE(warten([&] { return log().contains(QStringLiteral("aus der lokalen Kopie des Versuchskopfs")); }, 30000));
        ASSERT_TRUE(warten([&] { return mitBild->state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(mitBild->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(mitBild->exitCode(), 0) << ausgabe();
        EXPECT_TRUE(QFile::exists(bildPfad));
        if (!qEnvironmentVariableIsEmpty("VELKA_TEST_BILDER")) {
            const QString ziel = qEnvironmentVariable("VELKA_TEST_BILDER") + QStringLiteral("/client_ohne_datenbank.png");
            QFile::remove(ziel);
            QFile::copy(bildPfad, ziel);
        }
    }
    marke("first start without the database ended");
    const int imJournal = TMessJournal::offeneEintraege(journal());
    EXPECT_GT(imJournal, 0) << "the first start journaled records";
    EXPECT_EQ(gespeichert(), vorher) << "nothing reached the database while it was away";

    // Started again during the outage, it goes on: it polls and journals while nothing reaches the
    // database.
    auto client = starten();
    ASSERT_TRUE(warten([&] { return TMessJournal::offeneEintraege(journal()) > imJournal + 200; }, 120000)) << ausgabe();
    EXPECT_GT(quittiert(), quittiertVorher + 100);
    EXPECT_EQ(client->state(), QProcess::Running);
    EXPECT_EQ(gespeichert(), vorher) << "nothing reached the database while it was away";

    // The server is back: the journal is stored.
    marke("server back");
    ASSERT_TRUE(relais->an());
    ASSERT_TRUE(warten([&] { return log().contains(QStringLiteral("Datenbank wieder erreichbar")); }, 60000))
        << dbZeilen().toStdString();
    EXPECT_TRUE(warten([&] { return log().contains(QStringLiteral("ist in der Datenbank: Messdaten werden gespeichert")); }, 60000));
    // The bench stops; what the client holds is stored, then it ends in order.
    marke("stored again");
    sim.terminate();
    ASSERT_TRUE(warten([&] { return sim.state() == QProcess::NotRunning; }, 10000));
    EXPECT_TRUE(warten([&] { return TMessJournal::offeneEintraege(journal()) == 0; }, 180000))
        << TMessJournal::offeneEintraege(journal()) << " rows still in the journal";
    marke("journal empty");
    int code = -1;
    beenden(*client, &code);
    EXPECT_EQ(code, 0);
    marke("ended");

    std::map<QString, int> erwartet, da;
    {
        QFile f(ackPfad);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        while (!f.atEnd()) {
            const QString s = QuittungSchluessel(f.readLine().trimmed(), kBauteile);
            if (!s.isEmpty())
                ++erwartet[s];
        }
    }
    int andere = 0;
    const long n = gespeichert(&da, &andere);
    long verloren = 0, doppelt = 0, quittungen = 0, ungefragt = 0;
    for (const auto &e : erwartet) {
        quittungen += e.second;
        const auto it = da.find(e.first);
        if (it == da.end())
            verloren += e.second;
    }
    for (const auto &d : da) {
        if (d.second > 1)
            doppelt += d.second - 1;
        if (!erwartet.count(d.first))
            ++ungefragt;
    }
    std::printf("RESULT ohne Datenbank gestartet: quittiert=%ld gespeichert=%ld verloren=%ld doppelt=%ld "
                "nicht_quittiert_gespeichert=%ld andere_versuche=%d (vor dem Ausfall %ld gespeichert)\n",
        quittungen, n, verloren, doppelt, ungefragt, andere, vorher);
    EXPECT_GT(quittungen, quittiertVorher);
    EXPECT_EQ(verloren, 0) << "every record the bench saw acknowledged is stored";
    EXPECT_EQ(doppelt, 0) << "nothing stored twice";
    EXPECT_EQ(andere, 0) << "every row belongs to the test of the copy";
    // The last record taken is acknowledged by the next command, which the stopped bench never got.
    EXPECT_LE(ungefragt, 1);
}

TEST_F(OhneDatenbank, WithoutALocalCopyItPollsTheStatusOnlyAndSaysSo)
{
    ersterLaufOhneServerDanach();
    ASSERT_TRUE(QFile::remove(journal() + QStringLiteral(".versuch")));
    const int quittiertVorher = quittiert();
    auto client = starten();
    ASSERT_TRUE(warten([&] { return log().contains(QStringLiteral("keine lokale Kopie des Versuchs")); }, 60000))
        << ausgabe();
    // It keeps polling the status (the bench holds its records) for a while.
    warten([] { return false; }, 5000);
    EXPECT_EQ(quittiert(), quittiertVorher) << "no record is taken without the test's header";
    EXPECT_EQ(TMessJournal::offeneEintraege(journal()), 0);
    EXPECT_EQ(client->state(), QProcess::Running);
    int code = -1;
    beenden(*client, &code);
    EXPECT_EQ(code, 0);
}

// A server that does not answer at all (SIGSTOP) holds neither the start nor the end.
TEST_F(OhneDatenbank, AHungServerAtStartDoesNotHoldTheWindow)
{
    const pid_t serverPid = pid_t(qEnvironmentVariableIntValue("VELKA_FB_SERVER_PID"));
    if (serverPid <= 0)
        GTEST_SKIP() << "VELKA_FB_SERVER_PID not set";
    ersterLaufOhneServerDanach();
    ASSERT_TRUE(relais->an());
    struct Weiter {
        pid_t pid;
        ~Weiter() { ::kill(pid, SIGCONT); }
    } weiter { serverPid };
    ASSERT_EQ(::kill(serverPid, SIGSTOP), 0);
    QElapsedTimer t;
    t.start();
    auto client = starten();
    ASSERT_TRUE(warten([&] { return log().contains(QStringLiteral("Start ohne Datenbank")); }, 30000))
        << ausgabe();
    const qint64 bisOhne = t.elapsed();
    EXPECT_TRUE(warten([&] { return TMessJournal::offeneEintraege(journal()) > 20; }, 60000))
        << "it journals while the server hangs";
    std::printf("hung server at start: running without the database after %lld ms\n", bisOhne);
    EXPECT_LT(bisOhne, 20000);
    t.restart();
    int code = -1;
    beenden(*client, &code);
    std::printf("hung server at start: SIGTERM ended the client after %lld ms\n", t.elapsed());
    EXPECT_EQ(code, 0);
    EXPECT_LT(t.elapsed(), 15000);
    ::kill(serverPid, SIGCONT);
}

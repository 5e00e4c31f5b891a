// The simulated bench on a loopback port with a real socket client: framing on the wire, one
// client at a time, acceleration and the injected faults.
#include "benchserver.h"
#include "benchsim_fixtures.h"
#include "testwarten.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace benchsim;
using namespace benchsim::testing;

namespace {

BenchConfig serverConfig()
{
    BenchConfig c = smallPlant();
    c.port = 0;
    return c;
}

struct Client {
    QTcpSocket socket;
    QByteArray received;
    bool connectTo(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000);
    }
    // Sends a command and collects records until one without follow-up marker has arrived.
    QList<Record> ask(const QByteArray &command, int ms = 3000)
    {
        received.clear();
        socket.write(command);
        waitFor([this] { return completeAnswer(); }, ms);
        return parseRecords(received);
    }
    bool completeAnswer() const
    {
        if (!received.endsWith('#'))
            return false;
        const QByteArray body = received.left(received.size() - 1);
        return body.isEmpty() || !(body.back() >= 'a' && body.back() <= 'z');
    }
};

} // namespace

TEST(BenchServer, AnswersPollsOverTcpAndChainsStatusRecords)
{
    BenchServer server(serverConfig());
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.port(), 0);
    Client c;
    ASSERT_TRUE(c.connectTo(server.port()));
    QList<Record> z = c.ask("Z;");
    ASSERT_EQ(z.size(), 6);
    EXPECT_EQ(z.first().num(2), Standby);
    EXPECT_EQ(z.last().marker, 0);

    // Two commands in one segment are answered in order.
    c.received.clear();
    c.socket.write("EA2;X;");
    ASSERT_TRUE(waitFor([&] { return c.received.count('#') >= 2; }, 3000));
    EXPECT_EQ(c.received, QByteArray("EA1#X?#"));

    // A second client replaces the first.
    Client d;
    ASSERT_TRUE(d.connectTo(server.port()));
    EXPECT_TRUE(waitFor([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(d.ask("A;").first().letter, 'A');
}

TEST(BenchServer, AcceleratedTestProducesRecordsInRealTime)
{
    BenchConfig config = serverConfig();
    config.acceleration = 400; // 100 cycles of 4 s per real second
    BenchServer server(config);
    ASSERT_TRUE(server.start());
    Client c;
    ASSERT_TRUE(c.connectTo(server.port()));
    EXPECT_EQ(c.ask(paramsCommand(6, 31) + ";").first().fields.first(), QByteArray("1"));
    EXPECT_EQ(c.ask(startCommand('S', 6, 31) + ";").first().fields.first(), QByteArray("1"));
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents();
    waitFor([&] { return server.simulation().cycleNumber() >= 20; }, 5000);
    EXPECT_GE(server.simulation().cycleNumber(), 20);
    const QList<Record> z = c.ask("Z;");
    ASSERT_FALSE(z.isEmpty());
    EXPECT_GE(z.last().num(18), 1 + 20 * 6);
    const QList<Record> d = c.ask("D;");
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d.first().num(5), codes::VersuchStart);
}

// The bench clock follows the PC clock whatever the acceleration; with --sim-clock it runs with the
// plant, so an accelerated run carries the bench time of its cycles in its records, and a clock
// setting of the client does not pull it back.
TEST(BenchServer, SimulatedClockRunsWithThePlant)
{
    for (const bool simClock : { false, true }) {
        BenchConfig config = serverConfig();
        config.acceleration = 400;
        config.simClock = simClock;
        BenchServer server(config);
        ASSERT_TRUE(server.start());
        Client c;
        ASSERT_TRUE(c.connectTo(server.port()));
        const QDateTime pcStart = QDateTime::currentDateTime();
        EXPECT_EQ(c.ask(paramsCommand(6, 31) + ";").first().fields.first(), QByteArray("1"));
        EXPECT_EQ(c.ask(startCommand('S', 6, 31) + ";").first().fields.first(), QByteArray("1"));
        const double simStart = server.simulation().simulatedSeconds();
        waitFor([&] { return server.simulation().cycleNumber() >= 60; }, 10000);
        ASSERT_GE(server.simulation().cycleNumber(), 60) << simClock;
        const QList<Record> z = c.ask("Z;");
        ASSERT_FALSE(z.isEmpty());
        const double simulated = server.simulation().simulatedSeconds() - simStart; // ≥ 60 cycles of 4 s
        const QDateTime pc = QDateTime::currentDateTime();
        const QDateTime bench = protocol::parseDateTime(z.first().fields.first());
        ASSERT_TRUE(bench.isValid()) << z.first().fields.first().toStdString();
        const qint64 ahead = pc.secsTo(bench); // bench clock minus PC clock, whole seconds
        if (simClock) {
            // Ahead by the simulated seconds less the real ones (the clock text has whole seconds).
            const qint64 real = pcStart.secsTo(pc);
            EXPECT_GE(simulated, 240.0);
            EXPECT_GE(ahead, qint64(simulated) - real - 3) << simulated;
            EXPECT_LE(ahead, qint64(server.simulation().simulatedSeconds()) + 2) << simulated;
            // The client's clock setting (its PC time) is answered, the bench time stays.
            const QList<Record> t = c.ask("T" + protocol::dateTimeField(QDateTime::currentDateTime()) + ";");
            ASSERT_FALSE(t.isEmpty());
            EXPECT_EQ(t.first().letter, 'T');
            const QDateTime nachher = protocol::parseDateTime(c.ask("Z;").first().fields.first());
            EXPECT_GE(QDateTime::currentDateTime().secsTo(nachher), ahead - 2);
        } else {
            EXPECT_LE(std::abs(ahead), 2) << simulated;
        }
    }
}

TEST(BenchServer, InjectedFaultsDisturbTheAnswersAsConfigured)
{
    {
        // Split answers arrive complete in two pieces; garbage lies before the record.
        BenchConfig config = serverConfig();
        config.splitEvery = 1;
        config.garbageEvery = 1;
        BenchServer server(config);
        ASSERT_TRUE(server.start());
        Client c;
        ASSERT_TRUE(c.connectTo(server.port()));
        c.received.clear();
        c.socket.write("EA2;");
        ASSERT_TRUE(waitFor([&] { return c.received.endsWith("EA1#"); }, 3000)) << c.received.constData();
        EXPECT_GT(c.received.size(), 4) << "garbage in front";
    }
    {
        // Error codes in place of every second answer; the command is not carried out.
        BenchConfig config = serverConfig();
        config.errorEvery = 2;
        config.errorCode = 103;
        BenchServer server(config);
        ASSERT_TRUE(server.start());
        Client c;
        ASSERT_TRUE(c.connectTo(server.port()));
        EXPECT_EQ(c.ask("EA2;").first().fields.first(), QByteArray("A1"));
        EXPECT_EQ(c.ask("Q0,1,1;").first().fields.first(), QByteArray("E103"));
        EXPECT_EQ(server.simulation().plantStatus(), Standby);
    }
    {
        // The connection drops at the second command; a reconnect is answered again.
        BenchConfig config = serverConfig();
        config.dropEvery = 2;
        BenchServer server(config);
        ASSERT_TRUE(server.start());
        Client c;
        ASSERT_TRUE(c.connectTo(server.port()));
        EXPECT_EQ(c.ask("A;").size(), 1);
        c.socket.write("A;");
        EXPECT_TRUE(waitFor([&] { return c.socket.state() == QAbstractSocket::UnconnectedState; }, 3000));
        Client d;
        ASSERT_TRUE(d.connectTo(server.port()));
        EXPECT_EQ(d.ask("A;").size(), 1);
    }
    {
        // Truncated answer: the first half of the status chain, the rest never comes.
        BenchConfig config = serverConfig();
        config.truncateEvery = 1;
        BenchServer server(config);
        ASSERT_TRUE(server.start());
        Client c;
        ASSERT_TRUE(c.connectTo(server.port()));
        c.ask("Z;", 300);
        EXPECT_FALSE(c.received.isEmpty());
        EXPECT_LT(c.received.count('#'), 6);
        EXPECT_FALSE(c.received.endsWith('#'));
    }
    {
        // Delayed answers and a bench that stops answering.
        BenchConfig config = serverConfig();
        config.delayMs = 200;
        config.muteAfter = 1;
        BenchServer server(config);
        ASSERT_TRUE(server.start());
        Client c;
        ASSERT_TRUE(c.connectTo(server.port()));
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(c.ask("A;").size(), 1);
        EXPECT_GE(t.elapsed(), 190);
        EXPECT_TRUE(c.ask("A;", 500).isEmpty());
        EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);
    }
}

TEST(BenchServer, CommandLineAndIniConfigureThePlant)
{
    QString error, help;
    bool helpRequested = false;
    BenchConfig c;
    ASSERT_TRUE(parseBenchArguments({ "benchsim", "--strings", "2", "--devices", "4,6,0", "--acceleration",
                                        "1000", "--seed", "99", "--drop-every", "7", "--confirm-settemp" },
        c, error, helpRequested, help))
        << error.toStdString();
    EXPECT_EQ(c.strings, 2);
    EXPECT_EQ(c.devicesPerString[1], 6);
    EXPECT_EQ(c.deviceCount(), 10);
    EXPECT_EQ(c.acceleration, 1000.0);
    EXPECT_EQ(c.seed, 99u);
    EXPECT_EQ(c.dropEvery, 7);
    EXPECT_TRUE(c.confirmSetTemp);
    EXPECT_FALSE(c.simClock);
    EXPECT_FALSE(helpRequested);
    for (const char *opt : { "--cycle-time", "--clock-offset", "--delay-ms", "--garbage-every",
             "--truncate-every", "--split-every", "--error-every", "--mute-after", "--sim-clock" })
        EXPECT_TRUE(help.contains(QLatin1String(opt))) << opt;

    BenchConfig bad;
    EXPECT_FALSE(parseBenchArguments({ "benchsim", "--devices", "9" }, bad, error, helpRequested, help));
    EXPECT_TRUE(error.contains(QLatin1String("devices")));
    EXPECT_FALSE(parseBenchArguments({ "benchsim", "--port", "x" }, bad, error, helpRequested, help));
    EXPECT_FALSE(parseBenchArguments({ "benchsim", "--nonsense" }, bad, error, helpRequested, help));

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("bench.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[benchsim]\nstrings=3\ndevices=2\nseed=5\nport=1300\n");
    f.close();
    BenchConfig fromIni;
    ASSERT_TRUE(parseBenchArguments(
        { "benchsim", "--config", ini, "--seed", "6" }, fromIni, error, helpRequested, help))
        << error.toStdString();
    EXPECT_EQ(fromIni.deviceCount(), 6);
    EXPECT_EQ(fromIni.port, 1300);
    EXPECT_EQ(fromIni.seed, 6u) << "the command line wins";
}

// The poll cycle against a real local TCP peer: priority order, one command outstanding,
// status spacing, timeout close and reconnect, deferred run buttons, the parameter sequence.
#include "fixtures_bench.h"
#include "processenv.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A bench stand-in: receives commands (split at ";"), answers through a script.
class Peer : public QObject
{
public:
    // The peer listens on the loopback address with port 0, so the system picks a free port; SetUp
    // checks that listening worked and hands serverPort() to the link.
    Peer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // Every pending connection is taken, and sock is set to the newest one, so
            // disconnectFromHost() in a test closes the current connection. verbindungen counts
            // each connect, so a value of 2 means one reconnect.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++verbindungen;
                sock = s;
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1); // answers go out at once, as a bench's
                // Each socket's data goes into the one shared puffer, so commands split across
                // reads are reassembled before being cut at ';'.
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { lesen(s); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this] { ++trennungen; });
            }
        });
    }
    // Appends what arrived and cuts out every complete command, including its ';'. For each
    // command it records the text and its arrival time since SetUp, then asks the script for an
    // answer. An empty answer means silence. Any other answer is written after verzoegerungMs, and
    // offen counts it until then. Example: "Z;N;" in one read with Z answered sets offen to 1
    // before N is handled, so N counts as one overlap.
    void lesen(QTcpSocket *s)
    {
        puffer += s->readAll();
        int end;
        while ((end = puffer.indexOf(';')) >= 0) {
            const QByteArray cmd = puffer.left(end + 1);
            puffer.remove(0, end + 1);
            // Only commands whose answer is still scheduled raise offen, so a command that follows
            // a silent one is not an overlap.
            if (offen > 0)
                ++ueberlappungen; // a command arrived while another was unanswered
            befehle << QString::fromLatin1(cmd);
            zeiten << uhr.elapsed();
            const QByteArray a = antwort ? antwort(cmd) : QByteArray();
            if (a.isEmpty())
                continue;
            ++offen;
            // The socket can be gone before the delayed answer fires. The QPointer then turns null
            // and the answer is dropped, but offen is still decremented so later counts stay
            // right.
            QPointer<QTcpSocket> p(s);
            QTimer::singleShot(verzoegerungMs, this, [this, p, a] {
                --offen;
                if (p)
                    p->write(a);
            });
        }
    }
    // Each received command with its ';', in arrival order; the Z polls are included.
    QStringList befehle;
    // Milliseconds since SetUp started uhr, one entry per element of befehle at the same index.
    QVector<qint64> zeiten;
    // The script: it gets each command and returns the raw answer. When unset or when it returns
    // empty, the command stays unanswered.
    std::function<QByteArray(const QByteArray &)> antwort;
    // The delay before each answer is written, so the link has a real answer pending while later
    // commands could still arrive.
    int verzoegerungMs = 5;
    // offen is the number of answers scheduled and not yet written. ueberlappungen counts commands
    // that arrived while one was pending. verbindungen and trennungen count connects and
    // disconnects.
    int offen = 0, ueberlappungen = 0, verbindungen = 0, trennungen = 0;
    QTcpServer server;
    QPointer<QTcpSocket> sock;
    QByteArray puffer;
    QElapsedTimer uhr;
};

class PollCycle : public BenchFixture
{
protected:
    // Points the link at the peer and shortens its timers: a connection tick of 20 ms, a reconnect
    // pause of 50 ms, a 2 s answer timeout and a status poll every 100 ms. Test key 17 with 40
    // known records means a status counter of 41 announces one waiting record.
    void SetUp() override
    {
        BenchFixture::SetUp();
        ASSERT_TRUE(peer.server.isListening());
        // The clock starts here, so peer.zeiten are measured from setup and spacing checks compare
        // only peer timestamps.
        peer.uhr.start();
        link->einstellungen.host = QStringLiteral("127.0.0.1");
        link->einstellungen.port = peer.server.serverPort();
        link->einstellungen.connectionTimerMs = 20;
        link->einstellungen.reconnectAfterMs = 50;
        link->einstellungen.timeoutMs = 2000;
        link->einstellungen.frequenzZMs = 100;
        link->kopf().AUFTRAGKEY = 17;
        link->kopf().ANZAHLDATENSAETZE = 40;
    }
    void TearDown() override
    {
        // Set before shutdown. The status tests show that no record is evaluated while terminating
        // is set, so late answers cannot change state during teardown.
        Env().terminating = true;
        link->shutdown();
        BenchFixture::TearDown();
    }
    // Runs the event loop until f holds or ms pass, and returns false on timeout. This lets
    // ASSERT_TRUE stop a test that hangs.
    bool warte(const std::function<bool()> &f, int ms = 5000) { return QTest::qWaitFor(f, ms); }
    // The commands without the status polls, in order. Z polls fall in between at timing-dependent
    // places, so the order of the other commands is compared on this list.
    QStringList ohneZ() const
    {
        QStringList l;
        for (const QString &b : peer.befehle)
            if (b != QStringLiteral("Z;"))
                l << b;
        return l;
    }

    Peer peer;
};

// Builds a status record with field 1 as the bench clock and field 6 (the bench's test key) taken
// from extra, or "0" when absent. Example: statusAntwort(t, {{18,"41"}}) gives fields 1, 6="0" and
// 18.
QByteArray statusAntwort(const QByteArray &uhrzeit, const QMap<int, QByteArray> &extra = {})
{
    QMap<int, QByteArray> f = extra;
    f[1] = uhrzeit;
    f.insert(6, extra.value(6, "0"));
    return StatusSatz(f);
}

} // namespace

TEST_F(PollCycle, RequestsArePolledInPriorityOrderOneAtATime)
{
    bool ersterStatus = true;
    // The first status raises every request at once through fields 7, 19 and 20 and a counter of
    // 41 over the 40 known records. It also carries a clock one hour behind, so a clock command is
    // due as well.
    peer.antwort = [&](const QByteArray &cmd) -> QByteArray {
        switch (cmd.at(0)) {
        case 'Z':
            if (ersterStatus) {
                ersterStatus = false;
                // Every request at once, and a bench clock an hour behind.
                return statusAntwort(
                    "20261213130312", { { 6, "17" }, { 7, "1" }, { 18, "41" }, { 19, "1" }, { 20, "1" } });
            }
            // Later statuses keep only the key and counter 41, so once a request is answered it is
            // not raised again.
            return statusAntwort("20261213140312", { { 6, "17" }, { 18, "41" } });
        case 'N':
            return "N17,20261213140300,1,100,0,0,1,1,0,0,0,0,0,0#";
        case 'I':
            return "I17,20261213140300,1,100,0,0,1,1,0#";
        case 'D':
            return DatenSatz({ { 1, "17" }, { 3, "41" }, { 4, "100" }, { 6, "1" } });
        case 'H':
            return "H0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0#";
        case 'T':
            return "T0#";
        default:
            return QByteArray();
        }
    };
    // The expected list is the priority order: N, then I, then D, then H, and the clock command T
    // last, followed by the next status poll. T carries the fixture's 12-digit time, not the
    // bench's hour-behind clock. ueberlappungen of 0 shows each command waited for the previous
    // answer.
    link->start();
    ASSERT_TRUE(warte([&] { return peer.befehle.size() >= 7; }));
    EXPECT_EQ(peer.befehle.mid(0, 7),
        QStringList({ QStringLiteral("Z;"), QStringLiteral("N;"), QStringLiteral("I;"), QStringLiteral("D;"),
            QStringLiteral("H;"), QStringLiteral("T261213140312;"), QStringLiteral("Z;") }));
    EXPECT_EQ(peer.ueberlappungen, 0);
    // The D answer carries record 41, so the known count rises to 41 and nothing is left waiting.
    EXPECT_EQ(link->kopf().ANZAHLDATENSAETZE, 41);
    EXPECT_FALSE(link->datenWartet());
}

// A bench holding records: the counter of its status says how many wait, and they are fetched
// back to back (at the old pace of one command per "Connection_timer" these 20 would take 20 s).
TEST_F(PollCycle, WaitingRecordsAreFetchedBackToBack)
{
    // The connection tick is slowed to 1 s. 20 records fetched one per tick would need about 20 s,
    // so reaching the count well inside the 10 s wait shows they are fetched back to back.
    link->einstellungen.connectionTimerMs = 1000;
    link->einstellungen.frequenzZMs = 300;
    // Each D answer carries the next record number, from 41 up to 60, the counter in every status.
    int naechster = 41;
    peer.antwort = [&](const QByteArray &cmd) -> QByteArray {
        if (cmd == "Z;")
            return statusAntwort("20261213140312", { { 6, "17" }, { 18, "60" } });
        if (cmd == "D;")
            return DatenSatz({ { 1, "17" }, { 3, QByteArray::number(naechster++) }, { 4, "100" }, { 6, "1" } });
        return QByteArray();
    };
    link->start();
    ASSERT_TRUE(warte([&] { return link->kopf().ANZAHLDATENSAETZE == 60; }, 10000))
        << peer.befehle.join(QString()).toStdString();
    // A short pause lets any extra D command arrive before the list is checked.
    QTest::qWait(50);
    QStringList erwartet;
    for (int i = 0; i < 20; ++i)
        erwartet << QStringLiteral("D;");
    EXPECT_EQ(ohneZ(), erwartet); // nothing more once the counter is reached
    // Fewer than 10 status polls at a 300 ms spacing bounds how long the 20 fetches took.
    EXPECT_LT(peer.befehle.count(QStringLiteral("Z;")), 10) << peer.befehle.join(QString()).toStdString();
    EXPECT_EQ(peer.ueberlappungen, 0);
    EXPECT_FALSE(link->datenWartet());
}

// Fetching back to back leaves a turn to a due status poll after a record; a curve that status
// reports is fetched before the records still waiting.
TEST_F(PollCycle, BackToBackFetchingLeavesTurnsForStatusAndCurves)
{
    // Status polls are due every 30 ms, so one falls due while records are still being fetched.
    // The counter of 80 leaves 40 records waiting.
    link->einstellungen.frequenzZMs = 30;
    int status = 0, naechster = 41;
    peer.antwort = [&](const QByteArray &cmd) -> QByteArray {
        switch (cmd.at(0)) {
        case 'Z':
            ++status;
            return statusAntwort(
                "20261213140312", { { 6, "17" }, { 18, "80" }, { 19, status == 2 ? "1" : "0" } });
        case 'I':
            return "I17,20261213140300,1,100,0,0,1,1,0#";
        case 'D':
            return DatenSatz({ { 1, "17" }, { 3, QByteArray::number(naechster++) }, { 4, "100" }, { 6, "1" } });
        default:
            return QByteArray();
        }
    };
    link->start();
    ASSERT_TRUE(warte([&] { return link->kopf().ANZAHLDATENSAETZE == 80; }, 20000));
    const QStringList b = peer.befehle;
    // The search starts at index 1 to skip the first poll at index 0.
    const int zweiterStatus = b.indexOf(QStringLiteral("Z;"), 1);
    ASSERT_GT(zweiterStatus, 0);
    EXPECT_EQ(b.at(zweiterStatus - 1), QStringLiteral("D;")); // the status came between records
    // value() returns an empty string past the end, so a missing command fails the comparison and
    // does not crash.
    EXPECT_EQ(b.value(zweiterStatus + 1), QStringLiteral("I;")); // its curve next
    EXPECT_LT(zweiterStatus + 1, b.lastIndexOf(QStringLiteral("D;")));
    EXPECT_EQ(b.count(QStringLiteral("D;")), 40);
    EXPECT_EQ(peer.ueberlappungen, 0);
}

TEST_F(PollCycle, StatusPollsKeepTheirSpacing)
{
    // With a 300 ms poll spacing, each gap must be at least 295 ms, which allows 5 ms of timer
    // slack.
    link->einstellungen.frequenzZMs = 300;
    peer.antwort = [&](const QByteArray &) { return statusAntwort("20261213140312"); };
    link->start();
    ASSERT_TRUE(warte([&] { return peer.befehle.size() >= 5; }, 8000));
    for (int i = 1; i < peer.zeiten.size(); ++i)
        EXPECT_GE(peer.zeiten[i] - peer.zeiten[i - 1], 295) << i;
    EXPECT_EQ(ohneZ(), QStringList());
    // The status records carry no field 2, so the plant status stays 0.
    EXPECT_EQ(link->anlage.status(), 0);
    EXPECT_TRUE(link->linkUp());
}

TEST_F(PollCycle, SilentBenchIsClosedAfterTheTimeoutAndReconnected)
{
    link->einstellungen.timeoutMs = 300;
    int antworten = 0;
    // The first poll is never answered. It must hit the 300 ms timeout, which closes the socket
    // and reconnects, and polls after that are answered.
    peer.antwort = [&](const QByteArray &) -> QByteArray {
        return ++antworten == 1 ? QByteArray() : statusAntwort("20261213140312"); // first poll unanswered
    };
    QSignalSpy verbindung(link.get(), &BenchLink::connectionChanged);
    link->start();
    // Two connections and at least two polls mean the link came back after the forced close.
    ASSERT_TRUE(warte([&] { return peer.verbindungen >= 2 && peer.befehle.size() >= 2; }));
    // Exactly one timeout close is logged, with its reason text as the suffix.
    EXPECT_EQ(logZeilen(QStringLiteral("Socket schließen wegen Timeout (01) ")),
        QStringList { QStringLiteral("Socket schließen wegen Timeout (01) NYNN") });
    EXPECT_EQ(link->anlage.status(), 0); // status 2 after the close, then the new status record
    // The spy counts each change of the connection state, so at least three changes cover up, down
    // and up again.
    EXPECT_GE(verbindung.count(), 3); // up, down, up
    ASSERT_TRUE(warte([&] { return link->anlagenwerte().Uhrzeit.isValid(); }));
}

TEST_F(PollCycle, HalfARecordAndCloseReconnectsAndPollingGoesOn)
{
    link->einstellungen.timeoutMs = 300;
    int n = 0;
    // Clock commands are answered but not counted, so n counts only the status polls that got an
    // answer.
    peer.antwort = [&](const QByteArray &cmd) -> QByteArray {
        if (cmd.startsWith('T'))
            return "T0#";
        ++n;
        if (n == 1)
            return "Z2026121314"; // half a record, then the bench goes away
        return statusAntwort("20261213140312");
    };
    link->start();
    ASSERT_TRUE(warte([&] { return n >= 1; }));
    QTest::qWait(50);
    // The peer drops the connection while the link still holds the partial record.
    peer.sock->disconnectFromHost();
    ASSERT_TRUE(warte([&] { return peer.verbindungen >= 2 && n >= 2; }, 8000));
    // Polling goes on: more status records arrive and are evaluated, and the new connection is
    // not closed for the answer the old one never finished.
    const int jetzt = n;
    ASSERT_TRUE(warte([&] { return n >= jetzt + 2; }, 5000));
    // Waiting past the timeout lets any timer left from the old connection fire. The checks below
    // then show it did not close the new one.
    QTest::qWait(link->einstellungen.timeoutMs + 200);
    EXPECT_TRUE(link->linkUp());
    // Still two connections, so the leftover half record caused no further close.
    EXPECT_EQ(peer.verbindungen, 2);
    EXPECT_TRUE(logZeilen(QStringLiteral("Socket schließen wegen Timeout")).isEmpty());
}

TEST_F(PollCycle, FloodWithoutTerminatorTimesOutAndStaysBounded)
{
    // The first poll gets no reply, so the flood arrives while an answer is awaited.
    link->einstellungen.timeoutMs = 400;
    bool flut = true;
    peer.antwort = [&](const QByteArray &) -> QByteArray {
        if (!flut)
            return statusAntwort("20261213140312");
        flut = false;
        return QByteArray();
    };
    link->start();
    // sock is checked because the flood is written to the peer's side of the connection.
    ASSERT_TRUE(warte([&] { return !peer.befehle.isEmpty() && peer.sock; }));
    // 3 MiB without a terminator, in pieces, while the link waits for its answer.
    const QByteArray stueck(256 * 1024, 'x');
    // 12 pieces of 256 KiB make 3 MiB. The loop stops early if the link has already closed the
    // socket and sock turned null.
    for (int i = 0; i < 12 && peer.sock; ++i) {
        peer.sock->write(stueck);
        QTest::qWait(5);
    }
    ASSERT_TRUE(warte([&] { return peer.verbindungen >= 2; }, 8000));
    // However much arrived without a '#', the link's buffer never exceeds the framer's limit.
    EXPECT_LE(link->pufferGroesse(), BenchFramer::kMaxBuffer);
    ASSERT_TRUE(warte([&] { return link->anlagenwerte().Uhrzeit.isValid(); }, 8000));
}

TEST_F(PollCycle, DeferredButtonIsClickedWhenEnabledAndDroppedWhenNot)
{
    peer.antwort = [&](const QByteArray &cmd) -> QByteArray {
        // Z gets a status record and every other command gets its own letter with '#' as a short
        // acknowledgement.
        return cmd.startsWith('Z') ? statusAntwort("20261213140312") : QByteArray(cmd.left(1) + "#");
    };
    bool enabled = true;
    QList<char> geklickt;
    // These hooks replace the UI button. The test controls whether it counts as enabled and
    // records each click.
    link->buttonEnabled = [&](char) { return enabled; };
    link->clickButton = [&](char b) {
        geklickt << b;
        // A click starts the run command and then calls VersuchStoppen. The run-operations test
        // shows VersuchStoppen sends "A;", which is what this test waits for.
        if (link->laufbefehlBeginnen(b))
            link->VersuchStoppen();
    };
    link->start();
    ASSERT_TRUE(warte([&] { return link->anlagenwerte().Uhrzeit.isValid(); }));
    // The request stays pending until a poll turn reaches it, then it is clicked or dropped.
    link->setPendingRequest('A');
    ASSERT_TRUE(warte([&] { return peer.befehle.contains(QStringLiteral("A;")); }));
    EXPECT_EQ(geklickt, QList<char> { 'A' });
    EXPECT_EQ(link->pendingRequest(), 0);

    // With the button disabled, the next pending request must be thrown away, logged once, and not
    // clicked.
    enabled = false;
    link->setPendingRequest('B');
    const int vorher = peer.befehle.size();
    // Seeing more than two further commands shows polling went on after the drop.
    ASSERT_TRUE(warte([&] { return peer.befehle.size() > vorher + 2; })); // polling goes on
    EXPECT_EQ(link->pendingRequest(), 0);
    EXPECT_EQ(geklickt, QList<char> { 'A' });
    EXPECT_EQ(logZeilen(QStringLiteral("BTN B verworfen")).size(), 1);
}

TEST_F(PollCycle, ParameterSequenceAndLoadCurrentConfirmation)
{
    peer.antwort = [&](const QByteArray &cmd) -> QByteArray {
        return cmd.startsWith('Z') ? statusAntwort("20261213140312") : QByteArray(cmd.left(1) + "#");
    };
    link->einstellungen.netzteilKonfig = true;
    link->einstellungen.netzteilAnzahl = 2;
    // Power supplies are configured (two units) with stepwise current, and two sample times are
    // set. These shape the PS, M and EA2 commands expected below.
    link->einstellungen.useStromabSchrittweise = true;
    link->abtastzeiten = { 0.001, 0.002 };
    TVersuchskopfDaten &k = link->kopf();
    k.LASTDAUER_STRANG1 = 1;
    k.LASTDAUER_STRANG2 = 1;
    k.LASTSTROM = 150;
    link->start();
    ASSERT_TRUE(warte([&] { return link->linkUp(); }));

    QSignalSpy abgelehnt(link.get(), &BenchLink::laststromAbgelehnt);
    // The first prompt answer is "no", so the 150 A load current is refused.
    prompt.yesNoAnswers = { false };
    EXPECT_FALSE(link->ParameterSenden());
    // The prompt formats the current with a decimal comma and one decimal, so 150 gives "150,0 A".
    EXPECT_EQ(prompt.texts(QStringLiteral("ask")).last(),
        QStringLiteral("LASTSTROM beträgt 150,0 A.\r\rDiesen Wert verwenden?"));
    EXPECT_EQ(abgelehnt.count(), 1);
    // Even when the current is refused, the PS, M and EA2 commands are sent, but P and G are not.
    ASSERT_TRUE(warte([&] { return ohneZ().size() >= 3; }));
    EXPECT_EQ(ohneZ(),
        QStringList({ QStringLiteral("PS17,100;"), QStringLiteral("M17,2,10,20;"), QStringLiteral("EA2;") }));

    // With "yes", all five commands follow in order, and the confirmed current is kept.
    prompt.yesNoAnswers = { true };
    peer.befehle.clear();
    EXPECT_TRUE(link->ParameterSenden());
    EXPECT_EQ(link->letzterBestaetigterStrom(), 150);
    ASSERT_TRUE(warte([&] { return ohneZ().size() >= 5; }));
    const QStringList l = ohneZ();
    EXPECT_EQ(l.at(0), QStringLiteral("PS17,100;"));
    EXPECT_EQ(l.at(1), QStringLiteral("M17,2,10,20;"));
    EXPECT_EQ(l.at(2), QStringLiteral("EA2;"));
    EXPECT_TRUE(l.at(3).startsWith(QStringLiteral("P17,")));
    EXPECT_TRUE(l.at(4).startsWith(QStringLiteral("G17,")));
    EXPECT_TRUE(link->gatesGesendet());
    EXPECT_EQ(peer.ueberlappungen, 0);

    // The same current is not asked again; one string with a load time is refused.
    const int fragen = prompt.texts(QStringLiteral("ask")).size();
    // The current equals the confirmed 150, so no new prompt appears.
    EXPECT_TRUE(link->ParameterSenden());
    EXPECT_EQ(prompt.texts(QStringLiteral("ask")).size(), fragen);
    // With only string 1 keeping a load time, the check for at least two strings fails before EA2
    // is sent.
    k.LASTDAUER_STRANG2 = 0;
    peer.befehle.clear();
    EXPECT_FALSE(link->ParameterSenden());
    EXPECT_EQ(fehler().last(), QStringLiteral(" Mindestens 2 Stränge müssen Lastdauer > 0 haben"));
    // The pause gives a wrongly sent command time to reach the peer before the check.
    QTest::qWait(100);
    EXPECT_FALSE(ohneZ().contains(QStringLiteral("EA2;")));
}

TEST_F(PollCycle, CommandWaitsForThePendingAnswerAtMostTheTimeout)
{
    link->einstellungen.timeoutMs = 300;
    // The huge tick interval keeps the timer from firing, so only the manual ConnTimerTimer call
    // below drives the link.
    link->einstellungen.connectionTimerMs = 100000; // only the tick called here runs
    peer.antwort = [](const QByteArray &) { return QByteArray(); }; // never answers
    QTest::qWait(link->einstellungen.reconnectAfterMs + 10); // the quiet time before connecting
    link->ConnTimerTimer(); // connects
    ASSERT_TRUE(warte([&] { return link->linkUp(); }));
    // The peer never answers, so Z stays awaited.
    link->SendCommand(QStringLiteral("Z;"));
    EXPECT_EQ(link->awaitedLetter(), 'Z');
    QElapsedTimer t;
    t.start();
    // SendCommand blocks while Z is still awaited, for about the 300 ms timeout (290 ms allows
    // slack). It then logs the timeout and sends D anyway, which makes D the awaited letter.
    link->SendCommand(QStringLiteral("D;"));
    EXPECT_GE(t.elapsed(), 290);
    EXPECT_EQ(fehler().last(), QStringLiteral("Timeout Z ... "));
    EXPECT_EQ(link->awaitedLetter(), 'D'); // sent anyway
    ASSERT_TRUE(warte([&] { return peer.befehle.size() == 2; }));
    EXPECT_EQ(logZeilen(QStringLiteral("D;")).size(), 1); // logged as sent
    EXPECT_FALSE(logZeilen(QStringLiteral("TCP Connected")).isEmpty());

    // A stalled poll timer (no tick for more than a second) is restarted by the watchdog,
    // which also gives up the pending answer.
    QTest::qWait(1100);
    link->watchdogTimer();
    EXPECT_EQ(link->awaitedLetter(), 0);
    EXPECT_EQ(logZeilen(QStringLiteral("Watchdog")).size(), 1);
}

TEST_F(PollCycle, UnreachableBenchIsRetriedAndTheSelectorStaysEnabled)
{
    // The port is taken and then the server is closed, so connection attempts to it fail.
    const quint16 port = peer.server.serverPort();
    peer.server.close();
    link->einstellungen.port = port;
    QSignalSpy selector(link.get(), &BenchLink::testSelectorEnable);
    link->start();
    // Two logged failures show the link keeps retrying.
    ASSERT_TRUE(warte([&] { return logZeilen(QStringLiteral("Connection failed : ")).size() >= 2; }));
    // Each failed attempt emits testSelectorEnable.
    EXPECT_GE(selector.count(), 2);
    EXPECT_FALSE(link->linkUp());
    EXPECT_EQ(link->anlage.StatusLabels(false, false).statusText, QStringLiteral("Offline"));
}

TEST_F(PollCycle, LostConnectionReportsAFaultAndMailsTheStatusBack)
{
    // Field 2 = "1" makes the plant status 1, which is mailed as "in Betrieb".
    peer.antwort = [&](const QByteArray &) { return statusAntwort("20261213140312", { { 2, "1" } }); };
    link->start();
    ASSERT_TRUE(warte([&] { return link->anlage.status() == 1; }));
    peer.sock->disconnectFromHost();
    // Losing the socket sets the plant status to 2 and clears the mode and bench key.
    ASSERT_TRUE(warte([&] { return link->anlage.status() == 2; }));
    EXPECT_EQ(link->anlage.modus(), 0);
    EXPECT_EQ(link->benchKey(), 0);
    ASSERT_TRUE(warte([&] { return link->anlage.status() == 1; }));
    int inBetrieb = 0;
    for (const auto &m : mails)
        inBetrieb += m.second == QStringLiteral("Anlagenstatus: in Betrieb");
    // The status is mailed on each change to 1: once at the start and once after the reconnect.
    EXPECT_EQ(inBetrieb, 2);
}

TEST_F(PollCycle, RunOperationsSendTheirCommandsInOrder)
{
    TProgrammOptionen o;
    // This option is set before the run operations; the calibration commands expected below are
    // sent with it on.
    o.Use_Tempsens_Zuordnung = true;
    ProgrammOptionenSetzen(o);
    // The peer's script captures status by reference, so reassigning it later changes every
    // following status answer.
    QByteArray status = statusAntwort("20261213140312");
    peer.antwort = [&](const QByteArray &cmd) -> QByteArray {
        return cmd.startsWith('Z') ? status : QByteArray(cmd.left(1) + "#");
    };
    TVersuchskopfDaten &k = link->kopf();
    k.REGELUNG = QLatin1Char('F');
    k.BAUTEILART = 4;
    // Every active device is marked as occupied. Two calibration points for devices 3 and 12 and
    // two profiles make the C and F commands appear.
    for (int nr : AktiveBauteile())
        k.BELEGUNG_AKTUELL[size_t(nr)] = true;
    k.KALI_TVM[3].Anzahl = 2;
    k.KALI_TVM[12].Anzahl = 2;
    k.PROFIL_ANZAHL = 2;
    link->start();
    ASSERT_TRUE(warte([&] { return link->linkUp(); }));

    // The pre-run sends gate voltages, both calibrations, the profile, O and finally V with the
    // control mode F.
    link->VorlaufStarten();
    ASSERT_TRUE(warte([&] { return ohneZ().size() >= 6; }));
    QStringList l = ohneZ();
    EXPECT_TRUE(l.at(0).startsWith(QStringLiteral("G17,")));
    EXPECT_TRUE(l.at(1).startsWith(QStringLiteral("C17,3,2,")));
    EXPECT_TRUE(l.at(2).startsWith(QStringLiteral("C17,5,2,")));
    EXPECT_TRUE(l.at(3).startsWith(QStringLiteral("F17,2,")));
    EXPECT_TRUE(l.at(4).startsWith(QStringLiteral("O17,")));
    EXPECT_EQ(l.at(5), QStringLiteral("V17,F,0,0,4,4,4,4,4;"));
    EXPECT_EQ(peer.ueberlappungen, 0);
    // After the pre-run, gate voltages count as sent, which mode B needs before it takes a gate
    // voltage from status.
    EXPECT_TRUE(link->gatesGesendet());

    // With the gate voltages sent, mode "B" takes the bench's gate voltage of the device.
    k.REGELUNG = QLatin1Char('B');
    QSignalSpy gate(link.get(), &BenchLink::gateVoltageChanged);
    // The following status reports device 11 in field 21 and the gate voltage 14500 in field 55.
    status = statusAntwort("20261213140312", { { 6, "17" }, { 21, "11" }, { 55, "14500" } });
    ASSERT_TRUE(warte([&] { return gate.count() > 0; }));
    EXPECT_EQ(k.GATESPANNUNGEN_BT[11], 14500);
    EXPECT_EQ(gate.at(0).at(0).toInt(), 11);

    peer.befehle.clear();
    // The four operations queue 11 commands in total. Recording starts with G. Index 5 is the stop
    // command with mode B, then the calibration's G, O and K, and finally A and B from stopping
    // and logging off.
    link->AufzeichnungStarten();
    link->KalibrierlaufStarten(TKaliPanelWerte());
    link->VersuchStoppen();
    link->VersuchAbmelden();
    ASSERT_TRUE(warte([&] { return ohneZ().size() >= 11; }));
    l = ohneZ();
    EXPECT_TRUE(l.at(0).startsWith(QStringLiteral("G17,")));
    EXPECT_TRUE(l.at(5).startsWith(QStringLiteral("S17,B,")));
    EXPECT_TRUE(l.at(6).startsWith(QStringLiteral("G17,")));
    EXPECT_TRUE(l.at(7).startsWith(QStringLiteral("O17,")));
    EXPECT_TRUE(l.at(8).startsWith(QStringLiteral("K17,")));
    EXPECT_EQ(l.mid(9, 2), QStringList({ QStringLiteral("A;"), QStringLiteral("B;") }));
    // After stopping and logging off, the gate voltages no longer count as sent.
    EXPECT_FALSE(link->gatesGesendet());
    EXPECT_EQ(peer.ueberlappungen, 0);
}

TEST_F(PollCycle, WrongLetterAnswerTimesOutAndTheLinkRecovers)
{
    link->einstellungen.timeoutMs = 300;
    int n = 0;
    peer.antwort = [&](const QByteArray &) -> QByteArray {
        // The first status poll is answered with a D record, the wrong letter. The link must treat
        // the poll as unanswered until the timeout.
        return ++n == 1 ? QByteArray("D1,2,3#") : statusAntwort("20261213140312");
    };
    link->start();
    ASSERT_TRUE(warte([&] { return peer.verbindungen >= 2 && link->anlagenwerte().Uhrzeit.isValid(); }));
    // Exactly one timeout close, the same as for a silent bench.
    EXPECT_EQ(logZeilen(QStringLiteral("Socket schließen wegen Timeout (01) NYNN")).size(), 1);
    EXPECT_EQ(link->pufferGroesse(), 0); // the stale "D" record went with the next status answer
}

// The simulated bench's side of the protocol: answers, validation, chained status records, the
// data-record handshake and the cooling curves.
#include "benchprotocol.h"
#include "benchsim_fixtures.h"

#include <gtest/gtest.h>

using namespace benchsim;
using namespace benchsim::testing;

namespace {

// Builds a simulation with the wall clock pinned, so status records carry a known stamp; the
// status-poll test still expects 20260302080000 after advancing 41 simulated seconds, so advancing
// alone does not move this clock.
std::unique_ptr<BenchSimulation> makeSim(BenchConfig config = smallPlant())
{
    auto sim = std::make_unique<BenchSimulation>(config);
    sim->setWallClock(QDateTime(QDate(2026, 3, 2), QTime(8, 0, 0)));
    return sim;
}

} // namespace

TEST(BenchProtocol, SplitterCutsCommandsAndBoundsGarbage)
{
    // The constructor argument bounds the unterminated bytes held; a command comes out only once
    // its ';' has arrived, so "D" waits for the next feed.
    protocol::CommandSplitter s(100);
    s.feed("Z;D");
    QByteArray c;
    ASSERT_TRUE(s.next(c));
    EXPECT_EQ(c, QByteArray("Z"));
    EXPECT_FALSE(s.next(c));
    // The empty pieces between the semicolons and the CR/LF yield no command: the next two calls
    // return "D" and the clock command directly.
    s.feed(";\r\n;T260302080000;");
    ASSERT_TRUE(s.next(c));
    EXPECT_EQ(c, QByteArray("D"));
    ASSERT_TRUE(s.next(c));
    EXPECT_EQ(c, QByteArray("T260302080000"));
    // 150 bytes without a terminator exceed the bound of 100; all 150 are counted as dropped, and
    // the following "A;" still comes out on its own, with no leftover x's in front.
    s.feed(QByteArray(150, 'x'));
    EXPECT_EQ(s.droppedBytes(), 150);
    s.feed("A;");
    ASSERT_TRUE(s.next(c));
    EXPECT_EQ(c, QByteArray("A"));
}

TEST(BenchProtocol, ScalingAndDateTimeFields)
{
    EXPECT_EQ(protocol::scaled(12.25, 10), 122); // halves to the even neighbour
    EXPECT_EQ(protocol::scaled(12.35, 10), 124);
    // Ties go to the even neighbour on the negative side too: -0.5 gives 0, not -1.
    EXPECT_EQ(protocol::scaled(-0.5, 1), 0);
    EXPECT_EQ(protocol::scaled(0.1734, 1e6), 173400);
    // The date field is written with a four-digit year (14 digits), while parseDateTime takes the
    // two-digit-year form of 12 digits; ten digits or month 13 give an invalid QDateTime.
    EXPECT_EQ(
        protocol::dateTimeField(QDateTime(QDate(2026, 3, 2), QTime(8, 5, 9))), QByteArray("20260302080509"));
    EXPECT_EQ(protocol::parseDateTime("260302080509"), QDateTime(QDate(2026, 3, 2), QTime(8, 5, 9)));
    EXPECT_FALSE(protocol::parseDateTime("2603020805").isValid());
    EXPECT_FALSE(protocol::parseDateTime("261302080509").isValid());
    qint64 v = 0;
    // toInt accepts a leading minus but refuses a fraction, an empty field and a lone sign.
    EXPECT_TRUE(protocol::toInt("-12", v));
    EXPECT_EQ(v, -12);
    EXPECT_FALSE(protocol::toInt("1.5", v));
    EXPECT_FALSE(protocol::toInt("", v));
    EXPECT_FALSE(protocol::toInt("-", v));
}

TEST(BenchProtocol, MalformedCommandsAreRefusedWithUnknownMarkOrErrorCode)
{
    auto sim = makeSim();
    // Parameter and start commands carry one field per device, so they are built for the plant's
    // actual count.
    const int n = sim->deviceCount();
    QByteArray p = paramsCommand(n, 21);
    QByteArray m201 = "M21,201"; // 200 times of 1 ms steps (× 10000), then 0.5 s (× 100)
    for (int i = 1; i <= 200; ++i)
        m201 += ',' + QByteArray::number(i * 10);
    m201 += ",50";
    // Turns the parameter command's 2500 field into a non-number, which must be refused as
    // malformed.
    QByteArray pBadField = p;
    pBadField.replace(",2500,", ",25x0,");
    // As the table shows, every answer ends with '#': a known command answers its letter, then "E"
    // and a code when refused, and an unknown one answers its own text plus '?'; a refused "PS"
    // answers with plain P.
    const struct {
        QByteArray command;
        QByteArray answer;
    } cases[] = {
        { "X", "X?#" }, { "E", "E?#" }, { "Z1", "ZE105#" },
        { "D", "DE107#" }, // nothing recorded yet ("Keine Daten")
        { "I", "IE107#" }, { "H", "HE107#" }, { "P21,1,2", "PE105#" }, // too few fields
        { pBadField, "PE105#" }, { paramsCommand(n, 0), "PE105#" }, // no test key
        { paramsCommand(n, 21, { { 25, 0 }, { 26, 0 } }), "PE105#" }, // no load time
        { paramsCommand(n, 21, { { 20, 30000 } }), "PE105#" }, // 3000 A
        { startCommand('V', n, 21), "VE104#" }, // no parameters yet
        { "T2603", "TE105#" }, { "T261399080000", "TE105#" }, { "Q0,1,2", "QE105#" }, { "Q1,1,1", "QE105#" },
        { "EA5", "EE105#" }, { "EA2", "EA1#" }, { "PS21,100", "PS1#" }, { "PS21", "PE105#" },
        { "M21,3,10,20", "ME105#" }, // count does not match
        { "M21,2,20,10", "ME105#" }, // falling times
        { "C21,9,1,1,2,3,4", "CE105#" }, // position beyond the plant
        { "C21,1,2,1,2,3,4", "CE105#" }, // two points announced, one sent
        { "F21,1,0,400", "FE105#" }, { "G21,1,2,3", "GE105#" }, { "A1", "AE105#" },
        { "K21,1500,200,100,100,1000,50,0,50,0,0,20,1,1,1,1,1,1", "KE104#" }, // bench has no test
    };
    // Cases run in order against one simulation; the command text is printed on a mismatch to
    // identify the row.
    for (const auto &c : cases)
        EXPECT_EQ(sim->handleCommand(c.command), c.answer) << c.command.constData();
}

TEST(BenchProtocol, RunCommandsFollowTheOperatingMode)
{
    auto sim = makeSim();
    const int n = sim->deviceCount();
    // Accepting P stores the key; later V and S commands must carry this same key, otherwise they
    // get E104, as the next line shows.
    EXPECT_EQ(sim->handleCommand(paramsCommand(n, 22)), QByteArray("P1#"));
    EXPECT_EQ(sim->benchKey(), 22);
    EXPECT_EQ(sim->handleCommand(startCommand('V', n, 23)), QByteArray("VE104#")) << "other key";
    EXPECT_EQ(sim->handleCommand(startCommand('V', n, 22, 'F')), QByteArray("VE109#"))
        << "mode F without profile";
    // A start command with key, mode letter, two further fields and a zero for every device
    // occupies no device and is refused as malformed.
    QByteArray none = "V22,A,0,0";
    for (int i = 0; i < n; ++i)
        none += ",0";
    EXPECT_EQ(sim->handleCommand(none), QByteArray("VE105#")) << "no device occupied";

    // While Q holds the plant in HvTest, S is refused with E106; switching back to Standby makes
    // the later V acceptable.
    EXPECT_EQ(sim->handleCommand("Q0,1,1"), QByteArray("Q1#"));
    EXPECT_EQ(sim->plantStatus(), HvTest);
    EXPECT_EQ(sim->handleCommand(startCommand('S', n, 22)), QByteArray("SE106#"));
    EXPECT_EQ(sim->handleCommand("Q0,1,0"), QByteArray("Q1#"));
    EXPECT_EQ(sim->plantStatus(), Standby);

    // Standby plus V gives Vorlauf, where P is still taken but a second V and Q are refused; S
    // then gives Dauerversuch, after which both P and a repeated S get E106.
    EXPECT_EQ(sim->handleCommand(startCommand('V', n, 22)), QByteArray("V1#"));
    EXPECT_EQ(sim->operatingMode(), Vorlauf);
    EXPECT_EQ(sim->handleCommand(paramsCommand(n, 22)), QByteArray("P1#"))
        << "parameters may change in pre-run";
    EXPECT_EQ(sim->handleCommand(startCommand('V', n, 22)), QByteArray("VE106#"));
    EXPECT_EQ(sim->handleCommand("Q0,1,1"), QByteArray("QE106#"));
    EXPECT_EQ(sim->handleCommand(startCommand('S', n, 22)), QByteArray("S1#"));
    EXPECT_EQ(sim->operatingMode(), Dauerversuch);
    EXPECT_EQ(sim->handleCommand(paramsCommand(n, 22)), QByteArray("PE106#"));
    EXPECT_EQ(sim->handleCommand(startCommand('S', n, 22)), QByteArray("SE106#"));
}

TEST(BenchProtocol, StatusPollChainsOneRecordPerDevice)
{
    auto sim = makeSim();
    startRecording(*sim, 24);
    sim->advance(41.0); // ten cycles and a bit
    const QList<Record> z = parseRecords(sim->handleCommand("Z"));
    // One record per device of smallPlant, six in all, answered as one chain.
    ASSERT_EQ(z.size(), 6);
    const qint64 numbers[] = { 1, 2, 3, 11, 12, 13 };
    for (int i = 0; i < z.size(); ++i) {
        EXPECT_EQ(z[i].letter, 'Z');
        EXPECT_EQ(z[i].fields.size(), 87);
        // Every record but the last carries the 'z' follow-up marker; its absence on the last one
        // tells a client the chain is complete.
        EXPECT_EQ(z[i].marker, i + 1 < z.size() ? 'z' : 0);
        EXPECT_EQ(z[i].fields[0], QByteArray("20260302080000"));
        EXPECT_EQ(z[i].num(2), InBetrieb);
        EXPECT_EQ(z[i].num(3), Dauerversuch);
        EXPECT_EQ(z[i].num(6), 24);
        EXPECT_EQ(z[i].num(18), 1 + 10 * 6) << "start event and ten cycles of six devices";
        // Fields 15 and 14 have fixed widths of 5 and 11 characters.
        EXPECT_EQ(z[i].fields[15].size(), 5);
        EXPECT_EQ(z[i].fields[14].size(), 11);
        EXPECT_EQ(z[i].num(21), numbers[i]);
        EXPECT_GT(z[i].num(39), 600) << "delta tVm above 60 K";
        EXPECT_GT(z[i].num(45), 300000) << "PV above 300 W";
    }
    // The clock command moves the bench clock.
    const QByteArray t = sim->handleCommand("T260302101500");
    EXPECT_EQ(t, QByteArray("T20260302101500#"));
    EXPECT_EQ(parseRecords(sim->handleCommand("Z")).first().fields[0], QByteArray("20260302101500"));
}

TEST(BenchProtocol, DataRecordIsOfferedAgainUntilTheNextCommandConfirmsIt)
{
    auto sim = makeSim();
    startRecording(*sim, 25);
    sim->advance(4.5);
    // After 4.5 s one 4 s cycle has ended: the start event plus one cycle record for each of the
    // six devices.
    ASSERT_EQ(sim->queuedRecords(), 1 + 6);
    // The first D offers record counter 1, the start event; offering it does not yet remove it
    // from the queue.
    Record first = parseRecords(sim->handleCommand("D")).first();
    EXPECT_EQ(first.num(3), 1);
    EXPECT_EQ(first.num(5), codes::VersuchStart);
    EXPECT_EQ(first.num(6), 0) << "event records have no device";
    // After the connection is lost the unconfirmed record stays at the head, so the next D repeats
    // it field for field.
    sim->connectionLost();
    Record again = parseRecords(sim->handleCommand("D")).first();
    EXPECT_EQ(again.fields, first.fields) << "lost answer is repeated";
    // This D confirms record 1 and offers record 2, the 58-field cycle record of device 1 in cycle
    // 1.
    Record second = parseRecords(sim->handleCommand("D")).first();
    EXPECT_EQ(second.num(3), 2);
    EXPECT_EQ(second.num(4), 1);
    EXPECT_EQ(second.num(5), codes::DZyklus);
    EXPECT_EQ(second.num(6), 1);
    EXPECT_EQ(second.num(7), 1);
    EXPECT_EQ(second.fields.size(), 58);
    // Any following command confirms the offered record: of 7 queued, record 1 is confirmed by the
    // second D and record 2 by this Z, leaving 5.
    sim->handleCommand("Z");
    EXPECT_EQ(sim->queuedRecords(), 5);

    // A new parameter set renumbers the held records after the client's count.
    sim->handleCommand("A");
    // The test was stopped with A; the new parameter set overrides parameters 3 and 4, and the
    // held records are renumbered to follow 40, so the next D offers counter 41.
    ASSERT_EQ(sim->handleCommand(paramsCommand(6, 25, { { 3, 1 }, { 4, 40 } })), QByteArray("P1#"));
    EXPECT_EQ(parseRecords(sim->handleCommand("D")).first().num(3), 41);
}

TEST(BenchProtocol, CoolingCurvesUseTheSampleTimesSentWithM)
{
    BenchConfig config = smallPlant();
    // A curve pair is taken every fifth cycle, so none exists after 4.5 cycles (18 s) and one is
    // pending after 5.5 cycles (22 s).
    config.curveEvery = 5;
    auto sim = makeSim(config);
    // 30 times (s × 10000 on the wire): 20 µs steps to 500 µs, then 10 ms steps.
    QByteArray m = "M26,30";
    QVector<double> times;
    for (int i = 1; i <= 30; ++i) {
        const double t = i <= 25 ? i * 20e-6 : 0.5e-3 + (i - 25) * 10e-3;
        times.append(t);
        m += ',' + QByteArray::number(qRound64(t * 10000 * 10000) / 10000);
    }
    // M is accepted before the test starts, so the recorded curves use these sample times.
    EXPECT_EQ(sim->handleCommand(m), QByteArray("M1#"));
    startRecording(*sim, 26);
    sim->advance(4.0 * 4.5);
    EXPECT_FALSE(sim->curvesPending());
    sim->advance(4.0 * 1.0);
    ASSERT_TRUE(sim->curvesPending());
    // Field 19 of the status record shows the pending curve.
    EXPECT_EQ(parseRecords(sim->handleCommand("Z")).first().num(19), 1);

    // N answers one record per call: key 26, cycle 5, then fitCount value pairs after 14 header
    // fields.
    const QList<Record> n = parseRecords(sim->handleCommand("N"));
    ASSERT_EQ(n.size(), 1);
    EXPECT_EQ(n[0].num(1), 26);
    EXPECT_EQ(n[0].num(4), 5) << "cycle";
    const int fitCount = int(n[0].num(9));
    EXPECT_GT(fitCount, 5);
    EXPECT_LT(fitCount, 30) << "the extrapolated part ends with the fit window";
    EXPECT_EQ(n[0].fields.size(), 14 + 2 * fitCount);
    EXPECT_EQ(n[0].num(13), 1500);
    EXPECT_EQ(n[0].num(14), 5000);
    const int position = int(n[0].num(3));
    const QList<Record> i = parseRecords(sim->handleCommand("I"));
    ASSERT_EQ(i.size(), 1);
    EXPECT_EQ(i[0].num(3), position) << "companion curve of the same device";
    EXPECT_EQ(i[0].num(4), 5);
    ASSERT_EQ(i[0].num(9), 30);
    ASSERT_EQ(i[0].fields.size(), 9 + 30);
    // Once the switch-off transient has passed (about 100 µs) the voltage rises as the device cools;
    // the extrapolation starts hotter (lower voltage) than the disturbed first measurement.
    EXPECT_LT(n[0].num(15), i[0].num(10));
    EXPECT_GT(n[0].num(16), 1000) << "extrapolated temperature above 100 °C";
    // From sample 6 on, each measured value may fall at most 5 raw units below its predecessor, so
    // the voltage keeps rising while the device cools.
    for (int k = 6; k < 30; ++k)
        EXPECT_GE(i[0].num(10 + k) + 5, i[0].num(9 + k)) << "sample " << k;

    // Every device's pair is fetched once; then the flags drop.
    int fetched = 1;
    while (parseRecords(sim->handleCommand("N")).first().fields[0] != "E107")
        ++fetched;
    while (parseRecords(sim->handleCommand("I")).first().fields[0] != "E107")
        ++fetched;
    EXPECT_EQ(fetched, 1 + 5 + 5);
    // With every pair fetched, both curve flags in status fields 19 and 20 are back to 0.
    const Record z = parseRecords(sim->handleCommand("Z")).last();
    EXPECT_EQ(z.num(19), 0);
    EXPECT_EQ(z.num(20), 0);
}

TEST(BenchProtocol, DiodeCurvesFollowTheChipTemperatureMethod)
{
    BenchConfig config = smallPlant();
    // Every cycle yields curves, so each of the three loop passes sees a new pair after one cycle.
    config.curveEvery = 1;
    auto sim = makeSim(config);
    startRecording(*sim, 28, { { 107, 2 } }); // both methods: the curve kinds alternate
    // Expected diode flag per pass: with both methods the kind alternates, starting with the
    // measuring-voltage line.
    for (int expectDiode : { 0, 1, 0 }) {
        runCycles(*sim, 1);
        const QList<Record> n = parseRecords(sim->handleCommand("N"));
        ASSERT_EQ(n.size(), 1);
        ASSERT_NE(n[0].fields[0], QByteArray("E107"));
        EXPECT_EQ(n[0].num(6), expectDiode) << "TD";
        const int position = int(n[0].num(3));
        const DeviceModel &dev = sim->device(position);
        // The extrapolated pairs lie on the sensor's own line (no calibration was sent).
        for (int i = 0; i < n[0].num(9); ++i) {
            // Voltages and temperatures are sent ×10; each pair is compared, within 0.3, with the
            // line selected by the TD flag.
            const double mv = n[0].num(15 + 2 * i) / 10.0, t = n[0].num(16 + 2 * i) / 10.0;
            const double line = expectDiode ? dev.diodeVoltage(t) : dev.measuringVoltage(t);
            EXPECT_NEAR(mv, line, 0.3) << "pair " << i;
        }
        // Fetch the rest, so every device measures again.
        while (parseRecords(sim->handleCommand("N")).first().fields[0] != "E107") { }
        while (parseRecords(sim->handleCommand("I")).first().fields[0] != "E107") { }
        sim->handleCommand("Z");
    }
}

// Plant model of the simulated bench: determinism, physical ranges, cooling curves, ageing, test end.
#include "benchsim_fixtures.h"
#include "devicemodel.h"

#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <cmath>

using namespace benchsim;
using namespace benchsim::testing;

namespace {

// Fixed wall clock for every simulation here; the reference test with a clock offset of -90 s
// expects 07:58:30, which is 90 s before this 08:00:00.
QDateTime fixedClock()
{
    return QDateTime(QDate(2026, 3, 2), QTime(8, 0, 0));
}

std::unique_ptr<BenchSimulation> makeSim(const BenchConfig &config)
{
    auto sim = std::make_unique<BenchSimulation>(config);
    sim->setWallClock(fixedClock());
    return sim;
}

} // namespace

TEST(BenchSimulation, ThousandCyclesAreDeterministicForASeed)
{
    // Runs 1000 cycles from a seed and flattens every drained record into a comma-joined line, so
    // whole runs compare as one byte string.
    auto run = [](quint64 seed) {
        auto sim = makeSim(smallPlant(seed));
        startRecording(*sim, 11);
        runCycles(*sim, 1000);
        EXPECT_EQ(sim->cycleNumber(), 1000);
        QByteArray all;
        for (const Record &r : drainData(*sim))
            all += r.fields.join(',') + '\n';
        return all;
    };
    const QByteArray a = run(7);
    EXPECT_EQ(a.count('\n'), 1 + 1000 * 6) << "one start event and one record per device and cycle";
    // The same seed must reproduce the run byte for byte, and a different seed must change it.
    EXPECT_EQ(a, run(7));
    EXPECT_NE(a, run(8));
}

TEST(BenchSimulation, ValuesStayInPhysicalRanges)
{
    auto sim = makeSim(smallPlant());
    startRecording(*sim, 12);
    runCycles(*sim, 1000);
    const QList<Record> records = drainData(*sim);
    int checked = 0;
    for (const Record &r : records) {
        // Only cycle records are checked; event records carry other fields.
        if (r.num(5) != codes::DZyklus)
            continue;
        ASSERT_EQ(r.fields.size(), 58);
        // Wire scaling: temperatures ×10, voltage and power ×1000, Rth ×1e6.
        const double tvmStart = r.num(28) / 10.0, tvm0 = r.num(29) / 10.0, deltaTvm = r.num(31) / 10.0;
        const double vfEnd = r.num(19) / 1000.0, pv = r.num(36) / 1000.0, rthA = r.num(41) / 1e6;
        const double caseMax = r.num(8) / 10.0, sinkMax = r.num(16) / 10.0;
        EXPECT_GE(deltaTvm, 60.0);
        EXPECT_LE(deltaTvm, 120.0);
        // Each of the three temperatures is rounded to 0.1 K, so the difference may miss deltaTvm
        // by up to 0.15 K.
        EXPECT_NEAR(tvm0 - tvmStart, deltaTvm, 0.15);
        EXPECT_GT(tvmStart, 39.0);
        EXPECT_LT(tvm0, 175.0);
        EXPECT_GE(vfEnd, 1.0);
        EXPECT_LE(vfEnd, 2.2);
        EXPECT_GT(r.num(19), r.num(18)) << "Vf rises with the junction temperature during the load phase";
        // Loss power equals Vf times 250 within 1 W; for example, Vf 1.6 V gives 400 W.
        EXPECT_NEAR(pv, vfEnd * 250.0, 1.0);
        EXPECT_GT(rthA, 0.05);
        EXPECT_LT(rthA, 0.3);
        // Temperatures must fall from junction through case to heat sink.
        EXPECT_GT(caseMax, sinkMax);
        EXPECT_GT(tvm0, caseMax);
        // Prints one summary line, for device 1 in cycle 1000 only.
        if (r.num(4) == 1000 && r.num(6) == 1)
            std::printf("cycle 1000 dev 1: dTj %.1f K, Tj %.1f..%.1f, Vf %.3f V, Pv %.0f W, Rth %.4f K/W\n",
                deltaTvm, tvmStart, tvm0, vfEnd, pv, rthA);
        ++checked;
    }
    // 1000 cycles times six devices, each cycle record checked.
    EXPECT_EQ(checked, 6000);
}

TEST(BenchSimulation, CoolingCurveFollowsSqrtTimeEarlyAndExtrapolatesToTheSwitchOffTemperature)
{
    // A lone device model with a fixed seed, outside any plant.
    RandomSource rng(3);
    AgeingLaw law;
    DeviceModel dev(rng, law);
    dev.settle();
    // Thirty 2 s load phases; every cycle but the last also cools for 2 s, so the device is at
    // load temperature when endLoad runs.
    for (int cycle = 0; cycle < 30; ++cycle) {
        dev.beginLoad(250, 40);
        dev.evolve(2.0, 250, 40);
        if (cycle < 29)
            dev.evolve(2.0, 0, 40);
    }
    // The true junction temperature before switch-off is the yardstick for the measured and
    // extrapolated values.
    const double tjTrue = dev.junctionTemp(40);
    MeasureWindow w;
    const CycleResult r = dev.endLoad(40, w);
    QVector<double> times;
    for (int i = 0; i < 40; ++i)
        times.append(10e-6 * std::pow(1e4, i / 39.0)); // 10 µs .. 100 ms
    const CoolingCurve c = dev.coolingCurve(times, w);
    ASSERT_EQ(c.vmMeasured.size(), times.size());

    // Between 100 µs and 10 ms the temperature falls in proportion to √t.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    int n = 0;
    // Only samples from 100 µs to 10 ms enter the fit, with x = √t and y the temperature read back
    // through the device's own line.
    for (int i = 0; i < times.size(); ++i) {
        if (times[i] < 100e-6 || times[i] > 10e-3)
            continue;
        const double x = std::sqrt(times[i]), y = dev.temperatureFromVm(c.vmMeasured[i]);
        sx += x, sy += y, sxx += x * x, sxy += x * y, syy += y * y;
        ++n;
    }
    // Squared correlation coefficient r² = (nΣxy − ΣxΣy)² / ((nΣxx − (Σx)²)(nΣyy − (Σy)²)); a
    // value of 1 means a perfect straight line in √t.
    const double r2 = std::pow(n * sxy - sx * sy, 2) / ((n * sxx - sx * sx) * (n * syy - sy * sy));
    EXPECT_GT(r2, 0.99) << "early cooling is a √t law";
    // The measured voltage right after switch-off is disturbed; the extrapolation is not.
    EXPECT_GT(std::abs(dev.temperatureFromVm(c.vmMeasured[0]) - tjTrue), 2.0);
    // Both tvm0 from the cycle result and the fit's first temperature must land near the true
    // value, while diffTj must exceed 2 and the fit's maximum error stay under 1.5.
    EXPECT_NEAR(r.tvm0, tjTrue, 2.5);
    EXPECT_NEAR(c.tempFit.first(), tjTrue, 3.0);
    EXPECT_GT(c.diffTj, 2.0);
    EXPECT_LT(c.maxErrorTemp, 1.5);
    // Later the curve approaches the coolant.
    EXPECT_LT(dev.temperatureFromVm(c.vmMeasured.last()), tjTrue - 30.0);
    // At 100 ms the device has cooled by more than 30 K but stays above 40, the value passed as
    // the second argument to beginLoad and evolve.
    EXPECT_GT(dev.temperatureFromVm(c.vmMeasured.last()), 40.0);
}

TEST(BenchSimulation, DeviceFailsAfterItsDrawnLifeWhenLimitsAreActive)
{
    BenchConfig config = smallPlant(21);
    // A short nominal life lets the devices fail within the 20000-cycle cap of the loop below.
    config.nominalLife = 3000;
    // Rth limit +20 % over the reference, limits on.
    const QMap<int, qint64> limits { { 34, 1 }, { 36, 1 }, { 55, 20 } };
    auto sim = makeSim(config);
    startRecording(*sim, 13, limits);
    // Indexed by position 1..deviceCount; index 0 stays 0.
    QVector<qint64> failedAt(sim->deviceCount() + 1, 0);
    QVector<double> damageAt(sim->deviceCount() + 1, 0);
    // Runs one cycle at a time until the test leaves Dauerversuch or 20000 cycles pass, noting the
    // cycle and the damage when each device first reports failure.
    while (sim->operatingMode() == Dauerversuch && sim->cycleNumber() < 20000) {
        runCycles(*sim, 1);
        for (int p = 1; p <= sim->deviceCount(); ++p) {
            if (sim->deviceFailed(p) && failedAt[p] == 0) {
                failedAt[p] = sim->cycleNumber();
                damageAt[p] = sim->device(p).damage();
            }
        }
    }
    EXPECT_EQ(sim->operatingMode(), Inaktiv) << "the test stops once every device is switched off";
    EXPECT_EQ(sim->plantStatus(), Stoerung);
    QSet<qint64> distinct;
    for (int p = 1; p <= sim->deviceCount(); ++p) {
        ASSERT_GT(failedAt[p], 0) << "device " << p << " damage " << sim->device(p).damage() << " life "
                                  << sim->device(p).drawnLife() << " rth " << sim->lastCycle(p)->rthA
                                  << " dT " << sim->lastCycle(p)->deltaTvm;
        // Failure must come when the accumulated damage lies between 0.75 and 1.3.
        EXPECT_GT(damageAt[p], 0.75) << "device " << p << " failed early";
        EXPECT_LT(damageAt[p], 1.3) << "device " << p << " failed late";
        distinct.insert(failedAt[p]);
    }
    // The six devices must fail in at least four different cycles.
    EXPECT_GE(distinct.size(), 4) << "each device has a life of its own";

    const QList<Record> records = drainData(*sim);
    int errors = 0;
    for (const Record &r : records) {
        // Each Rth overflow event names a device and sets bit 4 in field 45.
        if (r.num(5) == codes::RthOverflow) {
            ++errors;
            EXPECT_GE(r.num(6), 1);
            EXPECT_EQ(r.num(45) & 4, 4) << "function value marks the device as failed";
        }
    }
    // Exactly one overflow per device, and the record list ends with the stop-on-error event.
    EXPECT_EQ(errors, sim->deviceCount());
    EXPECT_EQ(records.last().num(5), codes::StopOnError);

    // The same plant without limits keeps running past those lives.
    auto free = makeSim(config);
    startRecording(*free, 13);
    // Same seed and life but no limits: 50 cycles past the latest failure seen above, no device is
    // switched off, and each Rth is at least 98 % of the limited run's last value.
    runCycles(*free, *std::max_element(failedAt.begin(), failedAt.end()) + 50);
    EXPECT_EQ(free->operatingMode(), Dauerversuch);
    for (int p = 1; p <= free->deviceCount(); ++p) {
        EXPECT_FALSE(free->deviceFailed(p));
        EXPECT_GT(free->lastCycle(p)->rthA, sim->lastCycle(p)->rthA * 0.98) << "Rth drifted up";
    }
}

TEST(BenchSimulation, VfDriftTripsTheForwardVoltageLimit)
{
    BenchConfig config = smallPlant(5);
    config.nominalLife = 300;
    // Vf at the end of the load phase: +3 % over the reference, limits on; Rth limit off.
    auto sim = makeSim(config);
    // A life of 300 and a run of 3000 cycles give Vf time to drift past the 3 % limit; one
    // VfOverflow record anywhere is enough.
    startRecording(*sim, 14, { { 34, 1 }, { 38, 1 }, { 49, 3 } });
    runCycles(*sim, 3000);
    bool tripped = false;
    for (const Record &r : drainData(*sim))
        tripped |= r.num(5) == codes::VfOverflow;
    EXPECT_TRUE(tripped);
}

TEST(BenchSimulation, TestEndsAfterTheTotalCycleCountOrOnStop)
{
    auto sim = makeSim(smallPlant());
    startRecording(*sim, 15, { { 2, 25 }, { 3, 10 } }); // 25 cycles in all, 10 already done
    runCycles(*sim, 100);
    // The cycle count stops at the configured total of 25, while the key stays until B.
    EXPECT_EQ(sim->cycleNumber(), 25);
    EXPECT_EQ(sim->operatingMode(), Inaktiv);
    EXPECT_EQ(sim->benchKey(), 15) << "the bench keeps the test until it is signed off";
    QList<Record> records = drainData(*sim);
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.first().num(5), codes::VersuchStart);
    EXPECT_EQ(records.first().num(4), 10);
    EXPECT_EQ(records.last().num(5), codes::VersuchsEndeDauer);
    EXPECT_EQ(records.last().num(4), 25);
    // From 10 to 25 there are 15 cycles of six cycle records, plus the start and end events: 92
    // records, numbered 1 to 92 without gaps.
    EXPECT_EQ(records.size(), 2 + 15 * 6);
    for (int i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].num(3), i + 1) << "data-record counter";

    // B signs the finished test off and clears the key, after which a new test can start.
    EXPECT_EQ(sim->handleCommand("B"), QByteArray("B1#"));
    EXPECT_EQ(sim->benchKey(), 0);

    startRecording(*sim, 16);
    runCycles(*sim, 3);
    // A ends the running test at once; the last data record carries the user-stop end code.
    EXPECT_EQ(sim->handleCommand("A"), QByteArray("A1#"));
    EXPECT_EQ(sim->operatingMode(), Inaktiv);
    records = drainData(*sim);
    EXPECT_EQ(records.last().num(5), codes::VersuchsEndeUser);
}

TEST(BenchSimulation, PreRunInModeBStartsRecordingByItself)
{
    BenchConfig config = smallPlant();
    // Five pre-run cycles run before recording starts.
    config.prerunCycles = 5;
    auto sim = makeSim(config);
    ASSERT_EQ(sim->handleCommand(paramsCommand(6, 17)), QByteArray("P1#"));
    ASSERT_EQ(sim->handleCommand(startCommand('V', 6, 17, 'B')), QByteArray("V1#"));
    EXPECT_EQ(sim->operatingMode(), Vorlauf);
    EXPECT_EQ(sim->plantStatus(), InBetrieb);
    // 18 s covers 4.5 cycles, still inside the five pre-run cycles; another 8 s ends the fifth,
    // and the plant switches to the test by itself.
    sim->advance(4.0 * 4.5);
    EXPECT_EQ(sim->operatingMode(), Vorlauf);
    EXPECT_EQ(sim->cycleNumber(), 0) << "pre-run cycles are not counted";
    sim->advance(4.0 * 2);
    EXPECT_EQ(sim->operatingMode(), Dauerversuch);
    // The pre-run start event comes before the test start event in the queue.
    const QList<Record> records = drainData(*sim);
    ASSERT_GE(records.size(), 2);
    EXPECT_EQ(records[0].num(5), codes::VorlaufStart);
    EXPECT_EQ(records[1].num(5), codes::VersuchStart);
}

TEST(BenchSimulation, RecordBufferFullHoldsTheTest)
{
    BenchConfig config = smallPlant();
    // Queue bound of 50 records; a cycle's six records may still push past it, hence the allowance
    // of 6 below.
    config.queueLimit = 50;
    auto sim = makeSim(config);
    startRecording(*sim, 18);
    sim->advance(1000);
    EXPECT_LE(sim->queuedRecords(), 50 + 6);
    // With the queue full the cycle count stands still for another 1000 s; after draining, 40 s
    // (ten 4 s cycles) bring new cycles.
    const qint64 held = sim->cycleNumber();
    sim->advance(1000);
    EXPECT_EQ(sim->cycleNumber(), held);
    drainData(*sim);
    sim->advance(40);
    EXPECT_GT(sim->cycleNumber(), held);
}

TEST(BenchSimulation, CalibrationStepsThroughSetTemperaturesWithTheDevicesOwnLine)
{
    BenchConfig config = smallPlant();
    // The bench waits for the operator at each set temperature (calibration state 2).
    config.confirmSetTemp = true;
    auto sim = makeSim(config);
    ASSERT_EQ(sim->handleCommand(paramsCommand(6, 19)), QByteArray("P1#"));
    // K: key, start 150, step 20, end 110 (all × 10), τ 5 s, cycle 2 s, lead, bands, flag, mode, tol., types
    QByteArray k = "K19,1500,200,1100,50,2000,50,-50,50,0,0,20";
    for (int i = 0; i < 6; ++i)
        k += ",1";
    ASSERT_EQ(sim->handleCommand(k), QByteArray("K1#"));
    EXPECT_EQ(sim->operatingMode(), Kalibrierung);
    // Before any point has been measured, H has no data and answers E107.
    EXPECT_EQ(parseRecords(sim->handleCommand("H")).first().fields.first(), QByteArray("E107"));

    // Set temperatures from the start of 150 in steps of 20 down to 110, sent ×10 as 1500, 200 and
    // 1100.
    const double expected[] = { 150, 130, 110 };
    for (int step = 0; step < 3; ++step) {
        // Advances in 1 s steps, for up to 600 s, until the plant reaches the set temperature and
        // waits.
        for (int i = 0; i < 600 && sim->calibrationState() == 0; ++i)
            sim->advance(1.0);
        ASSERT_EQ(sim->calibrationState(), 2) << "waits for the operator at " << expected[step];
        const QList<Record> z = parseRecords(sim->handleCommand("Z"));
        // Status field 7 shows the waiting state and field 85 the current set temperature ×10, for
        // example 1500 for 150.
        EXPECT_EQ(z.first().num(7), 2);
        EXPECT_EQ(z.first().num(85), qint64(expected[step] * 10));
        // J confirms the set temperature; six status records follow its answer, so its own marker
        // is 'z'.
        const QList<Record> j = parseRecords(sim->handleCommand("J"));
        EXPECT_EQ(j.first().letter, 'J');
        EXPECT_EQ(j.first().marker, 'z') << "status records follow the answer to J";
        EXPECT_EQ(j.size(), 1 + 6);
        // Up to 60 s more until state 1, when the point is ready for H.
        for (int i = 0; i < 60 && sim->calibrationState() != 1; ++i)
            sim->advance(1.0);
        ASSERT_EQ(sim->calibrationState(), 1);
        const QList<Record> h = parseRecords(sim->handleCommand("H"));
        ASSERT_EQ(h.size(), 1);
        // Four fields per device plus one completion mark: 4 × 6 + 1 = 25.
        ASSERT_EQ(h[0].fields.size(), 4 * 6 + 1);
        for (int p = 1; p <= 6; ++p) {
            // Device p's temperature and voltage sit at num(4p−3) and num(4p−2), so device 1 uses
            // 1 and 2, and device 6 uses 21 and 22.
            const double t = h[0].num(4 * p - 3) / 10.0, mv = h[0].num(4 * p - 2) / 10.0;
            EXPECT_NEAR(t, expected[step], 0.5);
            EXPECT_NEAR(mv, sim->device(p).measuringVoltage(t), 0.8) << "point lies on the device's line";
        }
        // Only the third and last set temperature marks the calibration complete.
        EXPECT_EQ(h[0].num(25), step == 2 ? 1 : 0) << "completion mark";
        sim->handleCommand("Z"); // confirms the points
    }
    // Once the last point is confirmed, the plant leaves calibration and the state returns to 0.
    EXPECT_EQ(sim->operatingMode(), Inaktiv);
    EXPECT_EQ(sim->calibrationState(), 0);
}

TEST(BenchSimulation, RegularRecordsEveryNthCycle)
{
    BenchConfig config = smallPlant();
    // Cycle records come only every fourth cycle, so ten cycles give records for cycles 4 and 8 of
    // device 1.
    config.recordEvery = 4;
    auto sim = makeSim(config);
    startRecording(*sim, 20);
    runCycles(*sim, 10);
    QList<qint64> cycles;
    for (const Record &r : drainData(*sim)) {
        if (r.num(5) == codes::DZyklus && r.num(6) == 1)
            cycles.append(r.num(4));
    }
    EXPECT_EQ(cycles, (QList<qint64> { 4, 8 }));
}

TEST(BenchSimulation, ReferencesFromLDriveThePercentLimitsAndTheClockOffsetShowsInStatus)
{
    BenchConfig config = smallPlant();
    config.clockOffsetS = -90;
    auto sim = makeSim(config);
    // The −90 s offset shifts the status stamp from 08:00:00 to 07:58:30.
    EXPECT_EQ(parseRecords(sim->handleCommand("Z")).first().fields.first(), QByteArray("20260302075830"));
    ASSERT_EQ(
        sim->handleCommand(paramsCommand(6, 27, { { 34, 1 }, { 36, 1 }, { 55, 20 } })), QByteArray("P1#"));
    // Key first, then ten fields per device; devices 1 and 2 get an Rth reference of 0.1 K/W, the
    // others none (zeros).
    QByteArray l = "L27";
    // With the +20 % limit from the parameter set, a 0.1 K/W reference trips above 0.12 K/W.
    for (int p = 1; p <= 6; ++p)
        l += p <= 2 ? ",100000,100000,100000,100000,1800,1600,5800,900,900,450000" : ",0,0,0,0,0,0,0,0,0,0";
    ASSERT_EQ(sim->handleCommand(l), QByteArray("L1#"));
    ASSERT_EQ(sim->handleCommand(startCommand('S', 6, 27)), QByteArray("S1#"));
    runCycles(*sim, 3);
    EXPECT_TRUE(sim->deviceFailed(1)) << "Rth about 0.165 K/W is 65 % over 0.1";
    EXPECT_TRUE(sim->deviceFailed(2));
    // Devices with zero references get no percent limit and keep running.
    for (int p = 3; p <= 6; ++p)
        EXPECT_FALSE(sim->deviceFailed(p));
    const Record z = parseRecords(sim->handleCommand("Z")).first();
    // Status field 11 shows the Rth overflow code.
    EXPECT_EQ(z.num(11), codes::RthOverflow);
    EXPECT_EQ(z.num(12), 2);
}

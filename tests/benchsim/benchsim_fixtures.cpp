/*
 * Helpers for tests that drive a BenchSimulation through its command text: they build a small
 * plant and the P and start commands, read the answers back as records, and step the simulation.
 * startRecording comes first, runCycles then steps the simulation, and drainData collects the
 * records it produced.
 */
#include "benchsim_fixtures.h"

#include <gtest/gtest.h>

namespace benchsim::testing {

// Empty pieces between '#' are skipped; the first byte is the letter, and a trailing lowercase
// letter is taken as the marker. For example, "D1,2a#" gives letter 'D', fields {"1","2"} and
// marker 'a'.
QList<Record> parseRecords(const QByteArray &text)
{
    QList<Record> out;
    for (QByteArray part : text.split('#')) {
        if (part.isEmpty())
            continue;
        Record r;
        r.letter = part.at(0);
        part.remove(0, 1);
        const char last = part.isEmpty() ? 0 : part.at(part.size() - 1);
        if (last >= 'a' && last <= 'z') {
            r.marker = last;
            part.chop(1);
        }
        r.fields = part.split(',');
        out.append(r);
    }
    return out;
}

BenchConfig smallPlant(quint64 seed)
{
    BenchConfig c;
    c.strings = 2;
    c.devicesPerString[0] = 3;
    c.devicesPerString[1] = 3;
    c.devicesPerString[2] = 0;
    c.seed = seed;
    c.queueLimit = 1000000;
    c.recordEvery = 1;
    return c;
}

// Fields are numbered from 1, and any number not set is sent as 0. Overrides are applied last, so
// they replace the defaults. With 6 devices the command has 117 fields, and the occupancy flags
// are fields 112 to 117.
QByteArray paramsCommand(int devices, int key, const QMap<int, qint64> &overrides)
{
    QMap<int, qint64> f;
    f[1] = key;
    f[2] = 0; // endless
    f[5] = 1;
    f[7] = 300;
    for (int s = 0; s < 3; ++s) {
        f[8 + s] = 400; // 40 °C coolant
        f[11 + s] = 25;
        f[14 + s] = 80; // 8 l/min
        f[25 + s] = 2000; // 2 s load per string
    }
    f[20] = 2500; // 250 A
    f[21] = 100;
    f[85] = 1;
    f[89] = 1; // √t extrapolation
    f[90] = 1500; // 150 µs
    f[91] = 5000; // 500 µs
    for (int i = 0; i < devices; ++i)
        f[112 + i] = 1;
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        f[it.key()] = it.value();
    QByteArray text = "P";
    for (int no = 1; no <= 111 + devices; ++no) {
        if (no > 1)
            text += ',';
        text += QByteArray::number(f.value(no, 0));
    }
    return text;
}

QByteArray startCommand(char letter, int devices, int key, char regelung)
{
    QByteArray text(1, letter);
    text += QByteArray::number(key) + ',' + QByteArray(1, regelung) + ",0,0";
    for (int i = 0; i < devices; ++i)
        text += ",1";
    return text;
}

void startRecording(BenchSimulation &sim, int key, const QMap<int, qint64> &overrides)
{
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(sim.handleCommand(paramsCommand(sim.deviceCount(), key, overrides)), QByteArray("P1#"));
    ASSERT_EQ(sim.handleCommand(startCommand('S', sim.deviceCount(), key)), QByteArray("S1#"));
    ASSERT_EQ(sim.operatingMode(), Dauerversuch);
}

// Steps one simulated second at a time until the target cycle, a change of operating mode or the
// time budget is reached, or until advance reports no progress.
void runCycles(BenchSimulation &sim, qint64 cycles, double maxSeconds)
{
    const qint64 target = sim.cycleNumber() + cycles;
    double spent = 0;
    while (sim.cycleNumber() < target && sim.operatingMode() == Dauerversuch && spent < maxSeconds) {
        const double done = sim.advance(1.0);
        spent += 1.0;
        if (done <= 0)
            break;
    }
}

QList<Record> drainData(BenchSimulation &sim)
{
    QList<Record> out;
    while (true) {
        const QByteArray answer = sim.handleCommand("D");
        const QList<Record> recs = parseRecords(answer);
        // Anything other than a single record, or a first field starting with 'E', ends the
        // polling.
        if (recs.size() != 1 || recs[0].fields.value(0).startsWith('E'))
            break;
        out.append(recs[0]);
    }
    sim.handleCommand("Z"); // confirms the last record
    return out;
}

} // namespace benchsim::testing

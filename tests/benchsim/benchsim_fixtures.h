#pragma once

#include "benchconfig.h"
#include "benchsimulation.h"

#include <QByteArray>
#include <QList>
#include <QMap>

namespace benchsim::testing {

// A record as received: letter, fields, follow-up marker.
struct Record {
    char letter = 0;
    QList<QByteArray> fields;
    char marker = 0;
    qint64 num(int fieldNo) const { return fields.value(fieldNo - 1).toLongLong(); }
};

// Cuts a stream of records at "#".
QList<Record> parseRecords(const QByteArray &text);

// A small plant: two strings of three devices, short cycles.
BenchConfig smallPlant(quint64 seed = 7);

// "P" command with plausible values; overrides by field number.
QByteArray paramsCommand(int devices, int key, const QMap<int, qint64> &overrides = {});
// "V"/"S" command with every device occupied.
QByteArray startCommand(char letter, int devices, int key, char regelung = 'A');

// Sends P and S, then runs the given number of recorded cycles.
void startRecording(BenchSimulation &sim, int key, const QMap<int, qint64> &overrides = {});
void runCycles(BenchSimulation &sim, qint64 cycles, double maxSeconds = 1e7);
// Fetches every held data record through "D;" polls.
QList<Record> drainData(BenchSimulation &sim);

} // namespace benchsim::testing

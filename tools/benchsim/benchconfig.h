#pragma once

#include "devicemodel.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace benchsim {

// Everything the simulated bench can be told at start, from the command line or an INI file.
struct BenchConfig {
    // Network
    QString address = QStringLiteral("127.0.0.1");
    int port = 1209;

    // Plant
    int strings = 3;
    int devicesPerString[3] = { 8, 8, 8 };
    double cycleTimeS = 4.0; // load-cycle period while the test carries no load times
    double acceleration = 1.0; // simulated seconds per real second; 0 = as fast as possible
    quint64 seed = 1;
    qint64 clockOffsetS = 0; // bench clock minus PC clock at start
    // The bench clock runs with the simulated plant (PC time at start plus the simulated seconds), so
    // an accelerated run stamps its records with the bench time of its cycles.
    bool simClock = false;
    double loadCurrentA = 250.0; // until a parameter set names one
    double coolantC = 40.0; // until a parameter set names one
    int powerSupplies = 2;
    int recordEvery = 5; // a regular data record every n-th cycle per device
    int curveEvery = 10; // a cooling curve pair every n-th cycle per device
    int queueLimit = 10000; // data records held for the client; the test waits when full
    double nominalLife = 60000; // cycles to end of life at ΔTj 80 K, Tm 90 °C
    int prerunCycles = 20; // pre-run cycles before an automatic start of the recording
    DeviceType deviceType = DeviceType::IgbtModule; // the layers of every device's heat path
    // Failure modes drawn per device (seeded); empty: every device Mixed (a solder layer and the bond
    // wires wear out together).
    QVector<FailureMode> failureModes;
    QString failureTable; // file the truth of every device's failure mode is written to ("" = none)
    bool confirmSetTemp = false; // calibration waits for the operator's "J" at every set temperature

    // Fault injection (0 = off)
    int delayMs = 0; // every answer leaves this much later
    int dropEvery = 0; // close the connection instead of the n-th answer
    int garbageEvery = 0; // put garbage in front of every n-th answer
    int splitEvery = 0; // send every n-th answer in two pieces
    int truncateEvery = 0; // send only the first half of every n-th answer
    int errorEvery = 0; // answer every n-th command with an error code
    int errorCode = 102; // the code for errorEvery
    int muteAfter = 0; // stop answering after n commands (the connection stays open)
    bool verbose = false; // log every command and answer
    // Every data record the bench drops because the next command acknowledged it is appended to this
    // file as sent (one line each); empty = none. Used to check that nothing acknowledged is lost.
    QString ackFile;

    int deviceCount() const;
};

// Parses the command line (QCoreApplication::arguments() form, program name first). Options given
// on the command line override those of a --config INI file (section [benchsim], same key names).
// Returns false with a message on a bad option; helpRequested is set for --help.
bool parseBenchArguments(const QStringList &arguments, BenchConfig &config, QString &error,
    bool &helpRequested, QString &helpText);

} // namespace benchsim

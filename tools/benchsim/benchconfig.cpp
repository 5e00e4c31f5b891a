/*
 * Turns command-line options and an optional INI file into the BenchConfig of the simulated bench.
 * One table of option names drives both the parser's options and the INI keys; applyOption checks
 * a single name/value pair and writes the matching field. parseBenchArguments parses the command
 * line, returns early for help, applies the [benchsim] section of --config first and the command
 * line after it, so a given option on the command line overrides the file. Options given nowhere
 * keep whatever the passed config already held, and a plant without any device is refused at the
 * end.
 */
#include "benchconfig.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSettings>

namespace benchsim {

// Sums only the strings in use, capped at three to stay within the array: strings 2 with {8, 8, 8}
// gives 16, while the third entry is ignored.
int BenchConfig::deviceCount() const
{
    int n = 0;
    for (int s = 0; s < strings && s < 3; ++s)
        n += devicesPerString[s];
    return n;
}

namespace {

// A null valueName makes the option a switch without value; otherwise the parser expects a value
// and shows valueName in the help.
struct OptionInfo {
    const char *name;
    const char *valueName;
    const char *help;
};

// Every name here is both a command-line option and an INI key; a name without its branch in
// applyOption is refused there as unknown.
const OptionInfo kOptions[] = {
    { "address", "ip", "Address to listen on (default 127.0.0.1, loopback only)." },
    { "port", "n", "TCP port (default 1209; 0 picks a free port and prints it)." },
    { "strings", "n", "Number of strings, 1 to 3 (default 3)." },
    { "devices", "n[,n,n]",
        "Devices per string, 1 to 8; one number for all strings or one per string "
        "(default 8)." },
    { "cycle-time", "s", "Load-cycle period in seconds while the test sends no load times (default 4)." },
    { "acceleration", "x",
        "Simulated seconds per real second (default 1; 0 = as fast as the machine can). At 1000, 100 000 "
        "cycles of 4 s take under 7 minutes; raise --record-every with it, as the test waits while the "
        "client has not fetched --queue-limit records." },
    { "seed", "n", "Random seed of the plant: device spread, lives, noise (default 1)." },
    { "clock-offset", "s", "Bench clock minus PC clock in seconds at start (default 0)." },
    { "sim-clock", nullptr,
        "The bench clock runs with the simulated plant: PC time at start plus the simulated seconds, so "
        "with --acceleration it runs that much faster than the PC clock (12 hours of bench time in 10 "
        "minutes at 72). Default: the bench clock follows the PC clock." },
    { "current", "A", "Load current until a parameter set arrives (default 250)." },
    { "coolant", "degC", "Coolant temperature until a parameter set arrives (default 40)." },
    { "power-supplies", "n", "Power supplies reported in use (default 2)." },
    { "record-every", "n",
        "A regular data record every n-th cycle per device (default 5: 24 devices at 4 s cycles give about "
        "1 record/s, which the client fetches at its default pace)." },
    { "curve-every", "n", "A cooling-curve pair every n-th cycle per device (default 10)." },
    { "queue-limit", "n", "Data records held for the client; the test waits while full (default 10000)." },
    { "life", "cycles", "Nominal device life at dTj 80 K and Tm 90 degC (default 60000)." },
    { "prerun-cycles", "n", "Pre-run cycles before recording starts by itself in mode B (default 20)." },
    { "device-type", "type",
        "Layers of every device's heat path: IGBT-Modul (default), TO-247 or Press-Pack." },
    { "failure-modes", "list",
        "Failure modes drawn per device from the seed, comma separated: chiplot, systemlot, bonddraht, "
        "waermeleitschicht, unveraendert, gemischt (default: every device gemischt, a solder layer and "
        "the bond wires age together)." },
    { "failure-table", "file",
        "Write the truth of every device's failure mode to this file at start (lines "
        "\"Geraet;Position;Ausfallart;Schicht\"); it is also logged." },
    { "confirm-settemp", nullptr, "Calibration waits for the operator's J at every set temperature." },
    { "delay-ms", "ms", "Fault: delay every answer." },
    { "drop-every", "n", "Fault: close the connection instead of sending the n-th answer." },
    { "garbage-every", "n", "Fault: send garbage in front of every n-th answer." },
    { "split-every", "n", "Fault: send every n-th answer in two pieces 50 ms apart." },
    { "truncate-every", "n", "Fault: send only the first half of every n-th answer." },
    { "error-every", "n", "Fault: answer every n-th command with an error code." },
    { "error-code", "code", "Code used by --error-every (default 102, \"Fehler in Anlage\")." },
    { "mute-after", "n", "Fault: stop answering after n commands." },
    { "verbose", nullptr, "Log every command received and every answer sent." },
    { "ack-file", "path",
        "Append every data record the client acknowledged (dropped at its next command) to this file, one "
        "line each as it was sent." },
};

// Trims first, so an INI value like " 4 " reads as 4.
bool toNumber(const QString &text, double &v)
{
    bool ok = false;
    v = text.trimmed().toDouble(&ok);
    return ok;
}

// `v` is shared: the number lambda and the devices branch write it, and the branches below read it
// after a check has passed.
bool applyOption(BenchConfig &c, const QString &name, const QString &value, QString &error)
{
    double v = 0;
    auto number = [&](double lo, double hi) {
        if (!toNumber(value, v) || v < lo || v > hi) {
            error = QStringLiteral("--%1: \"%2\" is not a number from %3 to %4")
                        .arg(name, value)
                        .arg(lo)
                        .arg(hi);
            return false;
        }
        return true;
    };
    // Stored trimmed; a blank value makes the call fail.
    if (name == QLatin1String("ack-file")) {
        c.ackFile = value.trimmed();
        return !c.ackFile.isEmpty();
    }
    if (name == QLatin1String("address")) {
        c.address = value.trimmed();
        return !c.address.isEmpty();
    }
    // One number applies to every string ("6" gives {6, 6, 6}); three give one each ("8,0,4" gives
    // {8, 0, 4}); two, as "8,8", are refused. Zero is allowed per string, and only the total is
    // checked later.
    if (name == QLatin1String("devices")) {
        const QStringList parts = value.split(QLatin1Char(','));
        if (parts.size() != 1 && parts.size() != 3) {
            error = QStringLiteral("--devices: give one number or three");
            return false;
        }
        for (int s = 0; s < 3; ++s) {
            if (!toNumber(parts.value(parts.size() == 1 ? 0 : s), v) || v < 0 || v > 8 || v != int(v)) {
                error = QStringLiteral("--devices: \"%1\" must hold whole numbers from 0 to 8").arg(value);
                return false;
            }
            c.devicesPerString[s] = int(v);
        }
        return true;
    }
    if (name == QLatin1String("device-type")) {
        if (!parseDeviceType(value.toStdString(), c.deviceType)) {
            error = QStringLiteral("--device-type: \"%1\" is none of IGBT-Modul, TO-247, Press-Pack").arg(value);
            return false;
        }
        return true;
    }
    // The list is cleared first, so a command-line list replaces one from the INI file rather than
    // adding to it. Empty parts are skipped, so "" leaves an empty list.
    if (name == QLatin1String("failure-modes")) {
        c.failureModes.clear();
        for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            FailureMode m;
            if (!parseFailureMode(part, m)) {
                error = QStringLiteral("--failure-modes: \"%1\" is no failure mode").arg(part.trimmed());
                return false;
            }
            c.failureModes.append(m);
        }
        return true;
    }
    if (name == QLatin1String("failure-table")) {
        c.failureTable = value;
        return true;
    }
    // A command-line switch arrives with an empty value and turns on. From the INI file "1" or
    // "true" in any case turn it on, and any other value, such as "0", turns it off.
    if (name == QLatin1String("confirm-settemp") || name == QLatin1String("verbose")
        || name == QLatin1String("sim-clock")) {
        const bool on
            = value.isEmpty() || value == QLatin1String("1") || value.toLower() == QLatin1String("true");
        (name == QLatin1String("verbose")            ? c.verbose
                : name == QLatin1String("sim-clock") ? c.simClock
                                                     : c.confirmSetTemp)
            = on;
        return true;
    }
    // Maps each whole-number option to its field and bounds. The range is checked before
    // wholeness: "--port 80.5" passes the range and is then refused as not whole.
    struct IntTarget {
        const char *name;
        int *target;
        double lo, hi;
    };
    const IntTarget ints[] = {
        { "port", &c.port, 0, 65535 },
        { "strings", &c.strings, 1, 3 },
        { "power-supplies", &c.powerSupplies, 0, 4 },
        { "record-every", &c.recordEvery, 1, 1e6 },
        { "curve-every", &c.curveEvery, 1, 1e6 },
        { "queue-limit", &c.queueLimit, 1, 1e7 },
        { "prerun-cycles", &c.prerunCycles, 0, 1e6 },
        { "delay-ms", &c.delayMs, 0, 600000 },
        { "drop-every", &c.dropEvery, 0, 1e9 },
        { "garbage-every", &c.garbageEvery, 0, 1e9 },
        { "split-every", &c.splitEvery, 0, 1e9 },
        { "truncate-every", &c.truncateEvery, 0, 1e9 },
        { "error-every", &c.errorEvery, 0, 1e9 },
        { "error-code", &c.errorCode, 1, 299 },
        { "mute-after", &c.muteAfter, 0, 1e9 },
    };
    for (const IntTarget &t : ints) {
        if (name == QLatin1String(t.name)) {
            if (!number(t.lo, t.hi))
                return false;
            if (v != int(v)) {
                error = QStringLiteral("--%1: \"%2\" is not a whole number").arg(name, value);
                return false;
            }
            *t.target = int(v);
            return true;
        }
    }
    // The comma expression assigns only after the range check has passed; on failure the field
    // keeps its old value.
    if (name == QLatin1String("cycle-time"))
        return number(0.1, 36000) && ((c.cycleTimeS = v), true);
    if (name == QLatin1String("acceleration"))
        return number(0, 1e9) && ((c.acceleration = v), true);
    // No range here; the unsigned conversion refuses negative and fractional text.
    if (name == QLatin1String("seed")) {
        bool ok = false;
        c.seed = value.trimmed().toULongLong(&ok);
        if (!ok)
            error = QStringLiteral("--seed: \"%1\" is not a whole number").arg(value);
        return ok;
    }
    // A fractional offset is cut toward zero by the conversion: 2.9 gives 2, -2.9 gives -2.
    if (name == QLatin1String("clock-offset"))
        return number(-1e9, 1e9) && ((c.clockOffsetS = qint64(v)), true);
    if (name == QLatin1String("current"))
        return number(0, 2000) && ((c.loadCurrentA = v), true);
    if (name == QLatin1String("coolant"))
        return number(0, 100) && ((c.coolantC = v), true);
    if (name == QLatin1String("life"))
        return number(1, 1e12) && ((c.nominalLife = v), true);
    error = QStringLiteral("unknown option %1").arg(name);
    return false;
}

} // namespace

bool parseBenchArguments(
    const QStringList &arguments, BenchConfig &config, QString &error, bool &helpRequested, QString &helpText)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated power-cycling bench controller. Listens on TCP, answers the operator program's\n"
        "commands as a bench does and runs the test with a thermal and ageing model of every device.\n"
        "All options can also be given in an INI file (--config), section [benchsim], with the\n"
        "option names as keys; the command line wins."));
    parser.addHelpOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("config"), QStringLiteral("INI file with options."), QStringLiteral("file")));
    for (const OptionInfo &o : kOptions) {
        if (o.valueName)
            parser.addOption(QCommandLineOption(
                QString::fromLatin1(o.name), QString::fromUtf8(o.help), QString::fromLatin1(o.valueName)));
        else
            parser.addOption(QCommandLineOption(QString::fromLatin1(o.name), QString::fromUtf8(o.help)));
    }
    // Taken before parsing, so the help text is there even when parsing fails.
    helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Returns before the INI file or any option is applied, so the config stays untouched on help.
    helpRequested = parser.isSet(QStringLiteral("help"));
    if (helpRequested)
        return true;
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return false;
    }
    if (parser.isSet(QStringLiteral("config"))) {
        const QString file = parser.value(QStringLiteral("config"));
        // Checked here because QSettings would otherwise read a missing file as empty without
        // complaint.
        if (!QFileInfo::exists(file)) {
            error = QStringLiteral("--config: file %1 not found").arg(file);
            return false;
        }
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("benchsim"));
        for (const OptionInfo &o : kOptions) {
            const QString key = QString::fromLatin1(o.name);
            if (ini.contains(key)) {
                const QVariant value = ini.value(key);
                // QSettings reads an unquoted comma value such as 8,8,4 as a string list; joining
                // it back gives --devices and --failure-modes the same text as on the command
                // line.
                const QString text = value.userType() == QMetaType::QStringList
                    ? value.toStringList().join(QLatin1Char(','))
                    : value.toString();
                if (!applyOption(config, key, text, error)) {
                    error = QStringLiteral("%1 (in %2)").arg(error, file);
                    return false;
                }
            }
        }
    }
    // Applied after the INI file so the command line wins. A switch gets an empty value, which
    // applyOption reads as on.
    for (const OptionInfo &o : kOptions) {
        const QString key = QString::fromLatin1(o.name);
        if (parser.isSet(key)
            && !applyOption(config, key, o.valueName ? parser.value(key) : QString(), error))
            return false;
    }
    // Reached, for example, with --devices 0, or with every string in use set to 0.
    if (config.deviceCount() == 0) {
        error = QStringLiteral("the plant has no devices");
        return false;
    }
    return true;
}

} // namespace benchsim

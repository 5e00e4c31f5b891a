/*
 * Simulates the bench controller: devices on up to three strings, loaded with current one string
 * slot at a time, together with the command protocol a client uses to configure, start, poll and
 * stop tests. handleCommand first confirms the previous answer, then dispatch routes the command
 * to a handler that checks its fields, changes mode or status and answers with an acknowledgement
 * or an error code. advance() steps the plant through the load slots of each period. Each
 * endPeriod ages the devices, queues data records, checks limits and prepares cooling curves.
 * Records wait in m_queue and curves in per-device flags. A poll answer only marks them pending,
 * and the next command removes them, so a lost answer is offered again.
 */
#include "benchsimulation.h"

#include <algorithm>
#include <cmath>

namespace benchsim {

using protocol::Command;
using protocol::RecordBuilder;

namespace {
// Time constant of the first-order approach of the supply temperature to its set value; in
// calibration m_calTau is used instead.
constexpr double kCoolantTau = 20.0; // s, supply temperature following its set value
constexpr double kWaterHeatCapacity = 4186.0; // J/(kg K)
constexpr double kDefaultFlow = 8.0; // l/min per string
constexpr double kPressure = 2.5; // bar
constexpr double kGateVoltageMv = 15000;
constexpr double kGateCurrent = 2.5; // mA while switching
constexpr int kMaxCalibrationPoints = 50;
constexpr int kMaxSampleTimes = 1000;
constexpr int kReferenceCycle = 20; // recorded cycles before the bench takes its own references

// Bits of the function field in Z and D records; for example, an occupied and failed device gives
// 5.
enum FunctionBits { Occupied = 1, UnderLoad = 2, Failed = 4 };
} // namespace

struct BenchSimulation::Device {
    Device(RandomSource &rng, const AgeingLaw &law, const DeviceSetup &setup)
        : model(rng, law, setup)
    { }
    int number = 0;
    int string = 1;
    int position = 0;
    DeviceModel model;
    bool occupied = true;
    bool failed = false;
    bool warnedRth = false, warnedVf = false;
    bool hasResult = false;
    // Set by endSlot() when the device was loaded in this period; consumed and cleared by
    // endPeriod().
    bool slotDone = false;
    int recordedCycles = 0;
    // last holds the result published at the latest period end. slotResult holds the result of the
    // slot just finished and is copied into last only at the period end.
    CycleResult last;
    CycleResult slotResult;
    double refRth = 0, refVfAnf = 0, refVfEnde = 0; // 0 = not set
    int gate = int(kGateVoltageMv), vce = 0;
    bool curveMeasured = false, curveExtrapolated = false;
    bool curveDiode = false;
    // Counts the curves taken, so that chipTemp 2 can alternate: even counts use the measuring
    // voltage, odd counts use the diode.
    int curveCount = 0;
    qint64 curveCycle = 0;
    int curveKey = 0;
    QDateTime curveTime;
    CoolingCurve curve;
    double curvePv = 0, curveCurrent = 0;
};

// Values decoded from a valid P command. They live in m_params until sign-off or the next accepted
// P.
struct BenchSimulation::TestParams {
    int key = 0;
    qint64 totalCycles = 0;
    double coolant[3] = { 40, 40, 40 };
    double flow[3] = { kDefaultFlow, kDefaultFlow, kDefaultFlow };
    double current = 0;
    double loadTime[3] = { 0, 0, 0 };
    bool limits = false, warnings = false;
    bool rthPercent = false, vfAnfPercent = false, vfEndePercent = false;
    double rthOT = 0, vfAnfOT = 0, vfEndeOT = 0;
    double warnRthOT = 0, warnVfAnfOT = 0, warnVfEndeOT = 0;
    bool curves = false;
    bool sqrtT = false;
    double p1Us = 0, p2Us = 0;
    bool autoStart = false;
    int chipTemp = 0; // 0 tVm, 1 diode, 2 both (curves alternate)
    // Control-mode letter from the V or S command. 'B' makes a pre-run start recording by itself,
    // and 'F' requires a profile.
    char regelung = 'A';
};

BenchSimulation::BenchSimulation(const BenchConfig &config)
    : m_config(config)
{
    m_law.nominalCycles = config.nominalLife;
    m_clockOffset = config.clockOffsetS;
    m_powerSupplies = config.powerSupplies;
    m_wall = QDateTime::currentDateTime();
    for (double &c : m_coolant)
        c = config.coolantC;
    RandomSource rng(config.seed);
    // The failure modes come from a source of their own, so the devices' draws stay as they were.
    RandomSource modes(config.seed ^ 0x5bd1e9955bd1e995ULL);
    int position = 0;
    // At most three strings are built, whatever the configuration says. Device numbers are 10 *
    // (string - 1) + k, so the third device on string 2 is 13, while positions run 1..n across all
    // strings.
    for (int s = 1; s <= std::min(config.strings, 3); ++s) {
        for (int k = 1; k <= config.devicesPerString[s - 1]; ++k) {
            DeviceSetup setup;
            setup.type = config.deviceType;
            if (!config.failureModes.isEmpty())
                setup.mode = config.failureModes[std::min(int(config.failureModes.size()) - 1,
                    int(modes.uniform(0, config.failureModes.size())))];
            // All devices draw from the same source in construction order, so each device's
            // behaviour depends on the seed and on the number of devices built before it.
            auto *d = new Device(rng, m_law, setup);
            d->number = 10 * (s - 1) + k;
            d->string = s;
            d->position = ++position;
            m_devices.append(d);
        }
    }
    // Default cooling-curve sample times: 60 points, logarithmic from 20 µs to 2 s.
    for (int i = 0; i < 60; ++i)
        m_sampleTimes.append(20e-6 * std::pow(1e5, i / 59.0));
}

BenchSimulation::~BenchSimulation()
{
    // The devices are held as raw pointers owned by this object.
    qDeleteAll(m_devices);
}

void BenchSimulation::log(const QString &text) const
{
    if (m_log)
        m_log(text);
}

int BenchSimulation::deviceNumber(int position) const
{
    // An out-of-range position gives 0 here, while the other position accessors use at(position -
    // 1) and need 1..size.
    return position >= 1 && position <= m_devices.size() ? m_devices[position - 1]->number : 0;
}

const DeviceModel &BenchSimulation::device(int position) const
{
    return m_devices.at(position - 1)->model;
}

QString BenchSimulation::failureModeTable() const
{
    QString t = QStringLiteral("Geraet;Position;Ausfallart;Schicht\n");
    for (const Device *d : m_devices) {
        // A negative layer index is listed as "-".
        const int layer = d->model.agedLayer();
        t += QStringLiteral("%1;%2;%3;%4\n")
                 .arg(d->number)
                 .arg(d->position)
                 .arg(QLatin1String(failureModeKey(d->model.failureMode())),
                     layer >= 0 ? QString::fromStdString(d->model.ladder().layer(layer).name)
                                : QStringLiteral("-"));
    }
    return t;
}

bool BenchSimulation::deviceFailed(int position) const
{
    return m_devices.at(position - 1)->failed;
}

const CycleResult *BenchSimulation::lastCycle(int position) const
{
    const Device *d = m_devices.at(position - 1);
    return d->hasResult ? &d->last : nullptr;
}

bool BenchSimulation::curvesPending() const
{
    return std::any_of(m_devices.begin(), m_devices.end(),
        [](const Device *d) { return d->curveMeasured || d->curveExtrapolated; });
}

// ------------------------------------------------------------------------------------------------
// Commands

QByteArray BenchSimulation::handleCommand(const QByteArray &command)
{
    // Every command confirms the previous answer before anything else, even one that is then
    // ignored, refused or unknown.
    confirmLastAnswer();
    const Command c = protocol::parseCommand(command);
    const char letter = c.letter();
    // Text whose first character is not an upper-case letter, including empty text, gets no answer
    // at all.
    if (letter < 'A' || letter > 'Z') {
        log(QStringLiteral("ignored text without a command letter: %1")
                .arg(QString::fromLatin1(command.left(60))));
        return {};
    }
    return dispatch(c);
}

void BenchSimulation::connectionLost()
{
    // Nothing was confirmed: the record that may have been lost on the way is offered again.
    m_pending = Pending::None;
    m_pendingDevice = -1;
}

void BenchSimulation::confirmLastAnswer()
{
    switch (m_pending) {
    case Pending::Data:
        // The queue is checked because a confirmation can arrive after the queue was emptied.
        if (!m_queue.empty()) {
            if (m_ack)
                m_ack(dataRecordText(m_queue.front()));
            m_queue.pop_front();
        }
        break;
    case Pending::Measured:
        // m_pendingDevice is only set together with the Measured and Extrapolated states, so it is
        // a valid index here.
        m_devices[m_pendingDevice]->curveMeasured = false;
        break;
    case Pending::Extrapolated:
        m_devices[m_pendingDevice]->curveExtrapolated = false;
        break;
    case Pending::Calibration:
        m_calState = 0;
        m_calConfirmed = false;
        m_calStepTime = 0;
        // For example, with three set temperatures, confirming the H record of the last step makes
        // the index 3, which ends the run in Inaktiv and Standby.
        if (++m_calStep >= m_calTemps.size()) {
            log(QStringLiteral("calibration run complete"));
            m_calStep = -1;
            m_mode = Inaktiv;
            m_status = Standby;
        }
        break;
    case Pending::None:
        break;
    }
    m_pending = Pending::None;
    m_pendingDevice = -1;
}

QByteArray BenchSimulation::ack(const Command &c) const
{
    // For example, "PS" gives "PS1#".
    return c.name + "1#";
}

QByteArray BenchSimulation::refuse(const Command &c, int code, const QString &why) const
{
    log(QStringLiteral("refused %1 with E%2: %3")
            .arg(QString::fromLatin1(c.raw.left(40)))
            .arg(code)
            .arg(why));
    // Only the first letter goes into the error, so a refused "PS" answers "PE" and the code.
    return protocol::errorAnswer(c.letter(), code);
}

bool BenchSimulation::intFields(const Command &c, QVector<qint64> &out, int from, QString &why) const
{
    out.clear();
    out.reserve(c.fields.size());
    for (int i = 0; i < c.fields.size(); ++i) {
        qint64 v = 0;
        // Fields before `from` are not parsed and come out as 0.
        if (i >= from && !protocol::toInt(c.fields[i], v)) {
            why = QStringLiteral("field %1 \"%2\" is not an integer")
                      .arg(i + 1)
                      .arg(QString::fromLatin1(c.fields[i]));
            return false;
        }
        out.append(v);
    }
    return true;
}

QByteArray BenchSimulation::dispatch(const Command &c)
{
    // The whole name is compared, so "P" only matches when parseCommand did not make a two-letter
    // name.
    const QByteArray &n = c.name;
    if (n == "Z") {
        if (!c.fields.isEmpty())
            return refuse(c, codes::FehlerBeimLesen, QStringLiteral("poll with fields"));
        return statusRecords();
    }
    if (n == "D" || n == "I" || n == "N" || n == "H")
        return cmdPoll(c);
    if (n == "J") {
        if (!c.fields.isEmpty())
            return refuse(c, codes::FehlerBeimLesen, QStringLiteral("poll with fields"));
        // J confirms a set temperature only while calibration waits for it (state 2), and the
        // answer is then J1; otherwise J0. The trailing 'z' marks that status records follow in
        // the same answer.
        const bool waited = m_calState == 2;
        if (waited)
            m_calConfirmed = true;
        // The status records follow, so the client sees the calibration state change.
        return QByteArray(waited ? "J1z#" : "J0z#") + statusRecords();
    }
    if (n == "T")
        return cmdTime(c);
    if (n == "A")
        return cmdStop(c);
    if (n == "B")
        return cmdSignOff(c);
    if (n == "Q")
        return cmdHv(c);
    if (n == "V" || n == "S")
        return cmdStart(c);
    if (n == "K")
        return cmdCalibrate(c);
    if (n == "P")
        return cmdParams(c);
    if (n == "EA")
        return cmdSimple(c, 1);
    if (n == "PS")
        return cmdSimple(c, 2);
    // PN expects 1 + 3 fields per device and O expects 1 + 1 per device. Only the count and the
    // integer form are checked; the values are not used.
    if (n == "PN")
        return cmdSimple(c, 1 + 3 * m_devices.size());
    if (n == "O")
        return cmdSimple(c, 1 + m_devices.size());
    if (n == "G")
        return cmdGates(c);
    if (n == "M")
        return cmdSampleTimes(c);
    if (n == "L")
        return cmdReferences(c);
    if (n == "C")
        return cmdCalCurve(c);
    if (n == "F")
        return cmdProfile(c);
    log(QStringLiteral("unknown command %1").arg(QString::fromLatin1(c.raw.left(40))));
    return protocol::unknownAnswer(c.letter());
}

QByteArray BenchSimulation::cmdPoll(const Command &c)
{
    if (!c.fields.isEmpty())
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("poll with fields"));
    const char letter = c.letter();
    if (letter == 'D') {
        if (m_queue.empty())
            return protocol::errorAnswer('D', codes::KeineDaten);
        // The record stays at the front until the next command confirms it, so each D takes the
        // record after the one it confirmed.
        m_pending = Pending::Data;
        return dataRecordText(m_queue.front());
    }
    if (letter == 'H') {
        // H only answers while a calibration point has been measured (state 1).
        if (m_calState != 1)
            return protocol::errorAnswer('H', codes::KeineDaten);
        m_pending = Pending::Calibration;
        return calibrationRecord();
    }
    const bool extrapolated = letter == 'N';
    const int n = m_devices.size();
    for (int k = 0; k < n; ++k) {
        const int i = (m_curveCursor + k) % n;
        const Device *d = m_devices[i];
        if (extrapolated ? d->curveExtrapolated : d->curveMeasured) {
            m_pending = extrapolated ? Pending::Extrapolated : Pending::Measured;
            m_pendingDevice = i;
            m_curveCursor = extrapolated ? m_curveCursor : (i + 1) % n;
            return curveRecord(i, extrapolated);
        }
    }
    return protocol::errorAnswer(letter, codes::KeineDaten);
}

QByteArray BenchSimulation::cmdTime(const Command &c)
{
    const QDateTime t = c.fields.size() == 1 ? protocol::parseDateTime(c.fields[0]) : QDateTime();
    if (!t.isValid())
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("clock is not yymmddhhnnss"));
    // With simClock the offset is left alone, and the answer only reports the current bench time.
    // The note is logged once.
    if (m_config.simClock) {
        // The clock runs with the plant: the client's PC time would pull it back at every setting.
        if (!m_clockKeptLogged)
            log(QStringLiteral(
                "bench clock stays on simulated time (--sim-clock); settings are answered only"));
        m_clockKeptLogged = true;
        return "T" + protocol::dateTimeField(benchTime()) + "#";
    }
    // Stored as the seconds from the current wall clock to the requested time.
    m_clockOffset = m_wall.secsTo(t);
    log(QStringLiteral("bench clock set to %1").arg(t.toString(Qt::ISODate)));
    return "T" + protocol::dateTimeField(benchTime()) + "#";
}

QByteArray BenchSimulation::cmdSimple(const Command &c, int expectedFields)
{
    QVector<qint64> f;
    QString why;
    if (c.fields.size() != expectedFields)
        return refuse(c, codes::FehlerBeimLesen,
            QStringLiteral("%1 fields, expected %2").arg(c.fields.size()).arg(expectedFields));
    // Every field must be an integer, but only EA uses its value.
    if (!intFields(c, f, 0, why))
        return refuse(c, codes::FehlerBeimLesen, why);
    if (c.name == "EA") {
        if (f[0] < 0 || f[0] > 4)
            return refuse(c, codes::FehlerBeimLesen, QStringLiteral("power supply count out of 0..4"));
        // EA0 restores the configured number of power supplies.
        m_powerSupplies = f[0] == 0 ? m_config.powerSupplies : int(f[0]);
    }
    return ack(c);
}

QByteArray BenchSimulation::cmdParams(const Command &c)
{
    const int n = m_devices.size();
    QVector<qint64> f;
    QString why;
    // P carries 111 fixed fields plus one device-type digit per device, so 24 devices need 135
    // fields. The numbers passed to field() below are these 1-based positions.
    if (c.fields.size() != 111 + n)
        return refuse(c, codes::FehlerBeimLesen,
            QStringLiteral("%1 fields, expected %2 for %3 devices").arg(c.fields.size()).arg(111 + n).arg(n));
    if (!intFields(c, f, 0, why))
        return refuse(c, codes::FehlerBeimLesen, why);
    // Parameters are refused during HV test, calibration and recording.
    if (m_status == HvTest || (m_mode != Inaktiv && m_mode != Vorlauf))
        return refuse(
            c, codes::FalscheBetriebsart, QStringLiteral("parameters only while idle or in pre-run"));
    auto field = [&f](int no) { return f[no - 1]; };
    auto p = std::make_unique<TestParams>();
    p->key = int(field(1));
    p->totalCycles = field(2);
    // Field 3 is the cycle to resume from and field 4 the client's count of stored records.
    if (p->key <= 0 || p->totalCycles < 0 || field(3) < 0 || field(4) < 0)
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("key, cycle or record counts out of range"));
    int loaded = 0;
    for (int s = 0; s < 3; ++s) {
        // Coolant is in tenths of °C (fields 8-10), flow in tenths of l/min (fields 14-16, where 0
        // or less means the default), and load time in ms (fields 25-27). For example, 1500 gives
        // 1.5 s.
        p->coolant[s] = field(8 + s) / 10.0;
        p->flow[s] = field(14 + s) > 0 ? field(14 + s) / 10.0 : kDefaultFlow;
        p->loadTime[s] = field(25 + s) / 1000.0;
        if (p->coolant[s] < -20 || p->coolant[s] > 150 || p->loadTime[s] < 0 || p->loadTime[s] > 3600)
            return refuse(c, codes::FehlerBeimLesen,
                QStringLiteral("coolant or load time of string %1 out of range").arg(s + 1));
        // Only strings that exist in the configuration and have devices count as loaded.
        if (p->loadTime[s] > 0 && s < m_config.strings && m_config.devicesPerString[s] > 0)
            ++loaded;
    }
    if (loaded == 0)
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("no configured string has a load time"));
    // Tenths of an ampere: 2500 gives 250 A.
    p->current = field(20) / 10.0;
    if (p->current < 0 || p->current > 2000)
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("load current out of 0..2000 A"));
    p->limits = field(34) != 0;
    p->warnings = field(35) != 0;
    p->rthPercent = field(36) != 0;
    p->vfAnfPercent = field(37) != 0;
    p->vfEndePercent = field(38) != 0;
    // The limit and warning thresholds are taken unscaled; checkLimits compares them in the units
    // noted there.
    p->vfAnfOT = double(field(47));
    p->vfEndeOT = double(field(49));
    p->rthOT = double(field(55));
    p->warnVfAnfOT = double(field(68));
    p->warnVfEndeOT = double(field(70));
    p->warnRthOT = double(field(76));
    p->curves = field(85) != 0;
    p->sqrtT = field(89) != 0;
    // Window bounds in tenths of µs.
    p->p1Us = field(90) / 10.0;
    p->p2Us = field(91) / 10.0;
    p->chipTemp = int(field(107));
    p->autoStart = field(111) != 0;
    // All refusals come before this point, so a refused P leaves occupancy, references and
    // counters untouched.
    for (int i = 0; i < n; ++i) {
        if (field(112 + i) < 0 || field(112 + i) > 9)
            return refuse(
                c, codes::FehlerBeimLesen, QStringLiteral("device type %1 is not a digit").arg(i + 1));
    }
    for (int i = 0; i < n; ++i)
        m_devices[i]->occupied = field(112 + i) != 0;
    // The per-device history is reset only when an existing parameter set is replaced by one with
    // a different key. Resending the same key keeps references, failures and warnings.
    if (m_params && m_params->key != p->key) {
        for (Device *d : qAsConst(m_devices)) {
            d->refRth = d->refVfAnf = d->refVfEnde = 0;
            d->failed = d->warnedRth = d->warnedVf = false;
            d->recordedCycles = 0;
        }
    }
    m_params = std::move(p);
    m_key = m_params->key;
    m_cycle = field(3);
    // The client's count of stored records is the truth: records still held are numbered after it.
    m_counter = field(4);
    // For example, if the client reports 500 stored records and two records are still queued, they
    // become 501 and 502.
    for (DataRecord &r : m_queue)
        r.seq = ++m_counter;
    log(QStringLiteral("parameters for test key %1: %2, %3 A")
            .arg(m_key)
            .arg(m_params->totalCycles > 0 ? QStringLiteral("%1 cycles").arg(m_params->totalCycles)
                                           : QStringLiteral("no cycle limit"))
            .arg(m_params->current));
    return ack(c);
}

QByteArray BenchSimulation::cmdStart(const Command &c)
{
    const int n = m_devices.size();
    // V starts a pre-run and S starts recording. The fields are the key, the control-mode letter,
    // the temperature and current profile switches, and one type digit per device.
    if (c.fields.size() != 4 + n)
        return refuse(c, codes::FehlerBeimLesen,
            QStringLiteral("%1 fields, expected %2 for %3 devices").arg(c.fields.size()).arg(4 + n).arg(n));
    QVector<qint64> f;
    QString why;
    const QByteArray regelung = c.fields.value(1);
    if (regelung.size() != 1 || regelung[0] < 'A' || regelung[0] > 'Z')
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("control mode is not one letter"));
    QList<QByteArray> numeric = c.fields;
    // The letter field is replaced by "0" in a copy, so intFields can check all the other fields.
    numeric[1] = "0";
    Command copy = c;
    copy.fields = numeric;
    if (!intFields(copy, f, 0, why))
        return refuse(c, codes::FehlerBeimLesen, why);
    if (!m_params || f[0] != m_params->key)
        return refuse(c, codes::KeinVersuch, QStringLiteral("no parameters for key %1").arg(f[0]));
    const bool recording = c.letter() == 'S';
    // S is allowed from idle or from pre-run, which moves a pre-run into recording. V is allowed
    // only from idle.
    if (m_status == HvTest
        || (recording ? m_mode == Dauerversuch || m_mode == Kalibrierung : m_mode != Inaktiv))
        return refuse(c, codes::FalscheBetriebsart, QStringLiteral("operating mode %1").arg(m_mode));
    m_params->regelung = regelung[0];
    m_profTempOn = f[2] != 0;
    m_profCurrentOn = f[3] != 0;
    // Mode F needs a profile of at least two points with at least one of its switches on.
    if (m_params->regelung == 'F' && (m_profT.size() < 2 || (!m_profTempOn && !m_profCurrentOn)))
        return refuse(c, codes::KeinProfil, QStringLiteral("control mode F without profile"));
    int occupied = 0;
    for (int i = 0; i < n; ++i) {
        if (f[4 + i] < 0 || f[4 + i] > 9)
            return refuse(
                c, codes::FehlerBeimLesen, QStringLiteral("device type %1 is not a digit").arg(i + 1));
        occupied += f[4 + i] != 0;
    }
    if (occupied == 0)
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("no device occupied"));
    for (int i = 0; i < n; ++i)
        m_devices[i]->occupied = f[4 + i] != 0;
    // Clears the event code and position shown in the status records.
    m_code = m_codePosition = 0;
    startRun(recording ? Dauerversuch : Vorlauf);
    return ack(c);
}

void BenchSimulation::startRun(int mode)
{
    // Slot state is reset only when starting from idle, so an S during pre-run keeps the load
    // sequence going without a break.
    if (m_mode == Inaktiv)
        resetCycle();
    m_mode = mode;
    m_status = InBetrieb;
    m_prerunDone = 0;
    // After m_config.prerunCycles pre-run periods, endPeriod switches to recording.
    m_autoStart = mode == Vorlauf && (m_params->regelung == 'B' || m_params->autoStart);
    // Profile times are counted from this moment.
    m_runStart = m_simTime;
    for (Device *d : qAsConst(m_devices))
        d->curveMeasured = d->curveExtrapolated = false;
    queueEvent(mode == Vorlauf ? codes::VorlaufStart : codes::VersuchStart, -1, nullptr);
    log(QStringLiteral("%1 started for key %2")
            .arg(mode == Vorlauf ? QStringLiteral("pre-run") : QStringLiteral("recording"))
            .arg(m_key));
}

void BenchSimulation::resetCycle()
{
    // The slots are recomputed at the next advance().
    m_slots.clear();
    m_slotIndex = 0;
    m_slotTime = 0;
    m_slotStarted = false;
    for (Device *d : qAsConst(m_devices))
        d->slotDone = false;
}

QByteArray BenchSimulation::cmdCalibrate(const Command &c)
{
    const int n = m_devices.size();
    // The fields are the key, start, step and end in tenths of °C, the time constant in tenths of
    // seconds, the hold time in ms, six unused fields, and one digit per device.
    if (c.fields.size() != 12 + n)
        return refuse(c, codes::FehlerBeimLesen,
            QStringLiteral("%1 fields, expected %2").arg(c.fields.size()).arg(12 + n));
    QVector<qint64> f;
    QString why;
    if (!intFields(c, f, 0, why))
        return refuse(c, codes::FehlerBeimLesen, why);
    if (m_key <= 0 || f[0] != m_key)
        return refuse(c, codes::KeinVersuch, QStringLiteral("key %1 is not the bench's test").arg(f[0]));
    if (m_mode != Inaktiv || m_status == HvTest)
        return refuse(c, codes::FalscheBetriebsart, QStringLiteral("operating mode %1").arg(m_mode));
    const double start = f[1] / 10.0, step = f[2] / 10.0, end = f[3] / 10.0;
    if (start < 10 || start > 200 || end < 10 || end > 200 || step < 1 || step > 50)
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("set temperatures out of range"));
    m_calTemps.clear();
    const double dir = end >= start ? 1.0 : -1.0;
    // For example, start 25, step 10 and end 60 give 25, 35, 45 and 55, and then 60 is appended.
    // Descending from 60 to 25 gives 60, 50, 40 and 30, then 25. The 1e-9 tolerance keeps an end
    // that the steps reach exactly, and the list is capped at kMaxCalibrationPoints.
    for (double t = start; dir * (end - t) > -1e-9 && m_calTemps.size() < kMaxCalibrationPoints;
         t += dir * step)
        m_calTemps.append(t);
    if (m_calTemps.last() != end && m_calTemps.size() < kMaxCalibrationPoints)
        m_calTemps.append(end);
    // Both default to 10 s when the field is 0 or less.
    m_calTau = f[4] > 0 ? f[4] / 10.0 : 10.0;
    m_calHold = f[5] > 0 ? f[5] / 1000.0 : 10.0;
    for (int i = 0; i < n; ++i)
        m_devices[i]->occupied = f[12 + i] != 0;
    // From here stepCalibration() drives the run, one set temperature at a time.
    m_mode = Kalibrierung;
    m_status = InBetrieb;
    m_calStep = 0;
    m_calState = 0;
    m_calConfirmed = false;
    m_calStepTime = 0;
    m_code = m_codePosition = 0;
    queueEvent(codes::EichkurveStart, -1, nullptr);
    log(QStringLiteral("calibration run over %1 set temperatures").arg(m_calTemps.size()));
    return ack(c);
}

QByteArray BenchSimulation::cmdStop(const Command &c)
{
    if (!c.fields.isEmpty())
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("stop with fields"));
    // When idle, A is just acknowledged. Otherwise the stop queues a user end event.
    if (m_mode != Inaktiv)
        stopTest(codes::VersuchsEndeUser, Standby);
    return ack(c);
}

QByteArray BenchSimulation::cmdSignOff(const Command &c)
{
    if (!c.fields.isEmpty())
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("sign-off with fields"));
    if (m_mode != Inaktiv)
        stopTest(codes::VersuchsEndeUser, Standby);
    log(QStringLiteral("test key %1 signed off").arg(m_key));
    m_key = 0;
    m_params.reset();
    m_code = m_codePosition = 0;
    // A fault status is cleared, but HV test status is left as it is.
    if (m_status == Stoerung)
        m_status = Standby;
    for (Device *d : qAsConst(m_devices))
        d->curveMeasured = d->curveExtrapolated = false;
    return ack(c);
}

QByteArray BenchSimulation::cmdHv(const Command &c)
{
    QVector<qint64> f;
    QString why;
    // intFields only runs when there are exactly three fields, thanks to the short-circuit.
    if (c.fields.size() != 3 || !intFields(c, f, 0, why) || f[0] != 0 || f[1] != 1
        || (f[2] != 0 && f[2] != 1))
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("HV command is not Q0,1,0 or Q0,1,1"));
    if (f[2] == 1) {
        // HV on is allowed from standby or while already in HV. HV off outside HV is simply
        // acknowledged.
        if (m_mode != Inaktiv || (m_status != Standby && m_status != HvTest))
            return refuse(c, codes::FalscheBetriebsart, QStringLiteral("HV mode only from standby"));
        m_status = HvTest;
    } else if (m_status == HvTest) {
        m_status = Standby;
    }
    return ack(c);
}

QByteArray BenchSimulation::cmdGates(const Command &c)
{
    const int n = m_devices.size();
    QVector<qint64> f;
    QString why;
    // The fields are two leading values (the second is the master position, 0..n), one gate/vce
    // pair per device, and seven trailing unused values.
    if (c.fields.size() != 2 + 2 * n + 7)
        return refuse(c, codes::FehlerBeimLesen,
            QStringLiteral("%1 fields, expected %2").arg(c.fields.size()).arg(9 + 2 * n));
    if (!intFields(c, f, 0, why))
        return refuse(c, codes::FehlerBeimLesen, why);
    if (f[1] < 0 || f[1] > n)
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("master position out of range"));
    for (int i = 0; i < n; ++i) {
        m_devices[i]->gate = int(f[2 + 2 * i]);
        m_devices[i]->vce = int(f[3 + 2 * i]);
    }
    return ack(c);
}

QByteArray BenchSimulation::cmdSampleTimes(const Command &c)
{
    QVector<qint64> f;
    QString why;
    if (c.fields.size() < 2 || !intFields(c, f, 0, why))
        return refuse(c, codes::FehlerBeimLesen, why.isEmpty() ? QStringLiteral("too few fields") : why);
    // The second field is the count, and the first field is not used.
    const qint64 count = f[1];
    if (count < 0 || count > kMaxSampleTimes || count != c.fields.size() - 2)
        return refuse(c, codes::FehlerBeimLesen,
            QStringLiteral("count %1 does not match %2 times").arg(count).arg(c.fields.size() - 2));
    QVector<double> times;
    for (int i = 0; i < count; ++i) {
        // The first 200 times are in units of 100 µs and the later ones in units of 10 ms. For
        // example, 25 gives 2.5 ms for i < 200 and 0.25 s after that. The times must not fall.
        const double t = f[2 + i] / (i < 200 ? 10000.0 : 100.0);
        if (t < 0 || (!times.isEmpty() && t < times.last()))
            return refuse(
                c, codes::FehlerBeimLesen, QStringLiteral("sample time %1 negative or falling").arg(i + 1));
        times.append(t);
    }
    // Replaces the default 60 times; a count of 0 leaves an empty set.
    m_sampleTimes = times;
    return ack(c);
}

QByteArray BenchSimulation::cmdReferences(const Command &c)
{
    const int n = m_devices.size();
    // An optional leading field is accepted, followed by 10 values per device.
    const int offset = c.fields.size() == 10 * n + 1 ? 1 : 0;
    if (c.fields.size() != 10 * n + offset)
        return refuse(c, codes::FehlerBeimLesen,
            QStringLiteral("%1 fields, expected %2").arg(c.fields.size()).arg(10 * n));
    QVector<qint64> f;
    QString why;
    if (!intFields(c, f, 0, why))
        return refuse(c, codes::FehlerBeimLesen, why);
    for (int i = 0; i < n; ++i) {
        const qint64 *r = f.constData() + offset + 10 * i;
        // Rth is sent in µK/W, and the forward-voltage references are taken as sent. Zero or
        // negative values keep the current reference, which endPeriod fills in by itself at
        // kReferenceCycle if it is still unset.
        if (r[0] > 0)
            m_devices[i]->refRth = r[0] / 1e6;
        if (r[4] > 0)
            m_devices[i]->refVfEnde = double(r[4]);
        if (r[5] > 0)
            m_devices[i]->refVfAnf = double(r[5]);
    }
    return ack(c);
}

QByteArray BenchSimulation::cmdCalCurve(const Command &c)
{
    QVector<qint64> f;
    QString why;
    if (c.fields.size() < 3 || !intFields(c, f, 0, why))
        return refuse(c, codes::FehlerBeimLesen, why.isEmpty() ? QStringLiteral("too few fields") : why);
    // The first field is not used. The position is 1-based, and each point has four values in
    // tenths: temperature and voltage for the measuring voltage, then for the diode.
    const qint64 pos = f[1], count = f[2];
    if (pos < 1 || pos > m_devices.size() || count < 0 || count > kMaxCalibrationPoints
        || c.fields.size() != 3 + 4 * count)
        return refuse(
            c, codes::FehlerBeimLesen, QStringLiteral("position or point count does not fit the fields"));
    QVector<double> tv, vv, td, vd;
    for (int j = 0; j < count; ++j) {
        tv.append(f[3 + 4 * j] / 10.0);
        vv.append(f[4 + 4 * j] / 10.0);
        td.append(f[5 + 4 * j] / 10.0);
        vd.append(f[6 + 4 * j] / 10.0);
    }
    // false sets the measuring-voltage curve and true the diode curve.
    m_devices[pos - 1]->model.setCalibration(tv, vv, false);
    m_devices[pos - 1]->model.setCalibration(td, vd, true);
    return ack(c);
}

QByteArray BenchSimulation::cmdProfile(const Command &c)
{
    QVector<qint64> f;
    QString why;
    if (c.fields.size() < 2 || !intFields(c, f, 0, why))
        return refuse(c, codes::FehlerBeimLesen, why.isEmpty() ? QStringLiteral("too few fields") : why);
    const qint64 count = f[1];
    // Up to 250 points of three values: time in minutes (as stringCoolantSet reads it),
    // temperature in tenths of °C and current in tenths of A. The previous profile is replaced,
    // and a count of 0 clears it.
    if (count < 0 || count > 250 || c.fields.size() != 2 + 3 * count)
        return refuse(c, codes::FehlerBeimLesen, QStringLiteral("point count does not fit the fields"));
    m_profT.clear();
    m_profTemp.clear();
    m_profI.clear();
    for (int i = 0; i < count; ++i) {
        m_profT.append(double(f[2 + 3 * i]));
        m_profTemp.append(f[3 + 3 * i] / 10.0);
        m_profI.append(f[4 + 3 * i] / 10.0);
    }
    return ack(c);
}

// ------------------------------------------------------------------------------------------------
// Records

namespace {
QByteArray canText()
{
    return QByteArray("can1 ok   can2 ok   can3 ok   can4 ok   nt ok ");
}
} // namespace

// Values reported when no load result is used: the device sits at coolant temperature, and the
// voltages and their temperatures come from the model. The last Rth values are kept, so the Rth
// fields do not fall to 0 between runs.
CycleResult BenchSimulation::idleValues(const Device &d) const
{
    CycleResult r;
    const double coolant = m_coolant[d.string - 1];
    const double tj = d.model.junctionTemp(coolant);
    r.vmStart = r.vmEnd = r.vm0 = d.model.measuringVoltage(tj);
    r.tvmStart = r.tvmEnd = r.tvm0 = d.model.temperatureFromVm(r.vmEnd);
    r.vdStart = r.vdEnd = r.vd0 = d.model.diodeVoltage(tj);
    r.tvdStart = r.tvdEnd = r.tvd0 = d.model.temperatureFromVd(r.vdEnd);
    r.tempMaxA = r.tempMinA = r.tempMaxC = r.tempMinC = d.model.caseTemp(coolant);
    r.tempMaxB = r.tempMinB = r.tempMaxD = r.tempMinD = d.model.basePlateTemp(coolant);
    r.tempMaxKK = r.tempMinKK = d.model.heatSinkTemp(coolant);
    if (d.hasResult) {
        r.rthA = d.last.rthA;
        r.rthB = d.last.rthB;
        r.rthC = d.last.rthC;
        r.rthD = d.last.rthD;
    }
    return r;
}

double BenchSimulation::stringCoolantSet(int s) const
{
    // During calibration every string follows the current step's set temperature.
    if (m_mode == Kalibrierung && m_calStep >= 0 && m_calStep < m_calTemps.size())
        return m_calTemps[m_calStep];
    double set = m_params ? m_params->coolant[s - 1] : m_config.coolantC;
    if (m_params && m_profTempOn && (m_mode == Vorlauf || m_mode == Dauerversuch) && m_profT.size() >= 2) {
        const double minutes = (m_simTime - m_runStart) / 60.0;
        // The profile is a step function in which the last point whose time has passed wins. For
        // example, with points at 0, 10 and 20 minutes, minute 15 uses the second point. Before
        // the first point, the parameter set's value applies.
        for (int i = 0; i < m_profT.size() && m_profT[i] <= minutes; ++i)
            set = m_profTemp[i];
    }
    return set;
}

double BenchSimulation::stringCurrent(int s) const
{
    Q_UNUSED(s)
    double current = m_params && m_params->current > 0 ? m_params->current : m_config.loadCurrentA;
    // Unlike the temperature profile, this is not limited to pre-run and recording.
    if (m_params && m_profCurrentOn && m_profT.size() >= 2) {
        const double minutes = (m_simTime - m_runStart) / 60.0;
        for (int i = 0; i < m_profT.size() && m_profT[i] <= minutes; ++i)
            current = m_profI[i];
    }
    return current;
}

double BenchSimulation::loadTime(int s) const
{
    // A negative slot number is the pause of that string and lasts as long as its load.
    if (s < 0)
        return loadTime(-s); // pause slot
    if (m_params && m_params->loadTime[s - 1] > 0)
        return m_params->loadTime[s - 1];
    // With parameters, a string without a load time gets 0 and so gets no slot. Without
    // parameters, the configured cycle time is split equally, for example 4 s over 3 strings gives
    // 1.33 s each.
    if (m_params)
        return 0;
    return m_config.cycleTimeS / std::max(1, m_config.strings);
}

double BenchSimulation::periodLength() const
{
    double period = 0;
    // For example, a single string with 2 s of load gives the slots {1, -1} and a 4 s period.
    for (int s : loadSlots())
        period += loadTime(s);
    return period;
}

bool BenchSimulation::deviceActive(const Device &d) const
{
    return d.occupied && !d.failed;
}

QVector<int> BenchSimulation::loadSlots() const
{
    // Every string with a load time keeps its slot, also when none of its devices is left: the slot
    // is then the other strings' cooling pause. A single loaded string gets a pause as long as its load.
    QVector<int> slots;
    // No slots are returned when no device is occupied and unfailed. advance() then stops the test
    // with an error.
    if (std::none_of(
            m_devices.begin(), m_devices.end(), [this](const Device *d) { return deviceActive(*d); }))
        return slots;
    for (int s = 1; s <= std::min(m_config.strings, 3); ++s) {
        if (loadTime(s) > 0 && m_config.devicesPerString[s - 1] > 0)
            slots.append(s);
    }
    if (slots.size() == 1)
        slots.append(-slots.first());
    return slots;
}

MeasureWindow BenchSimulation::window() const
{
    MeasureWindow w;
    if (m_params) {
        w.extrapolate = m_params->sqrtT;
        // The MeasureWindow defaults stay unless given, and p2 is taken only if it lies beyond the
        // effective p1.
        if (m_params->p1Us > 0)
            w.p1Us = m_params->p1Us;
        if (m_params->p2Us > w.p1Us)
            w.p2Us = m_params->p2Us;
    }
    return w;
}

// One Z record of 87 fields per device. Each repeats the plant-wide fields and then gives that
// device's values, and all but the last end with the 'z' follow-up marker.
QByteArray BenchSimulation::statusRecords() const
{
    const QDateTime now = benchTime();
    const bool running = m_mode == Vorlauf || m_mode == Dauerversuch;
    bool measured = false, extrapolated = false;
    for (const Device *d : m_devices) {
        measured |= d->curveMeasured;
        extrapolated |= d->curveExtrapolated;
    }
    // Plant and string values shared by every record of the chain
    struct StringValues {
        double ret = 0, supply = 0, flow = 0, current = 0, voltage = 0, heat = 0;
    } sv[3];
    const double period = periodLength();
    for (int s = 0; s < 3; ++s) {
        if (s >= m_config.strings)
            continue;
        sv[s].supply = m_coolant[s];
        sv[s].flow = m_params ? m_params->flow[s] : kDefaultFlow;
        for (const Device *d : m_devices) {
            if (d->string == s + 1 && deviceActive(*d) && d->hasResult && running) {
                // Heat is averaged over the period by the string's load share. For example, pv 300
                // W with 1 s of load in a 3 s period gives 100 W.
                sv[s].heat += d->last.pv * (period > 0 ? loadTime(s + 1) / period : 0);
                sv[s].voltage += d->last.vfEnd / 1000.0;
            }
        }
        sv[s].current = running ? stringCurrent(s + 1) : 0;
        // The return temperature is supply + heat / (flow in kg/s * c). For example, 800 W at 8
        // l/min gives 800 / (0.1333 * 4186) ≈ 1.43 K above supply.
        sv[s].ret = sv[s].supply + sv[s].heat / (sv[s].flow / 60.0 * kWaterHeatCapacity);
    }
    // Pause slots leave m_activeString negative, and before the first slot it is 0. Both are
    // clamped to a valid string index here and reported as 0 in the active-string field.
    const int active = std::clamp(m_activeString, 1, 3) - 1;
    // The system temperature is 20 °C plus total heat / 2000, so 2000 W gives 21 °C.
    const double systemTemp = 20.0 + (sv[0].heat + sv[1].heat + sv[2].heat) / 2000.0;
    const double setTemp = m_mode == Kalibrierung && m_calStep >= 0 ? m_calTemps.value(m_calStep) : 0.0;

    QByteArray out;
    for (int i = 0; i < m_devices.size(); ++i) {
        const Device &d = *m_devices[i];
        // While running, the last period result is shown; otherwise the idle values are.
        const CycleResult v = running && d.hasResult ? d.last : idleValues(d);
        int function = d.occupied ? Occupied : 0;
        if (d.failed)
            function |= Failed;
        if (running && deviceActive(d) && d.string == m_activeString)
            function |= UnderLoad;
        RecordBuilder r('Z');
        r.add(protocol::dateTimeField(now)).add(m_status).add(m_mode).add(0).add(m_powerSupplies).add(m_key);
        r.add(m_calState)
            .add(0)
            .add(std::max(m_activeString, 0))
            .add(m_activeDevice)
            .add(m_code)
            .add(m_codePosition);
        r.add(QByteArray("0")).add(canText()).add(QByteArray("11111111111")).add(QByteArray("10110"));
        // The queue size and the last sequence number let the client see how many records wait for
        // it.
        r.add(qint64(m_queue.size())).add(m_counter).add(measured ? 1 : 0).add(extrapolated ? 1 : 0);
        r.add(d.number);
        r.addScaled(v.tempMaxA, 10)
            .addScaled(v.tempMinA, 10)
            .addScaled(v.tempMaxB, 10)
            .addScaled(v.tempMinB, 10);
        r.addScaled(v.tempMaxC, 10)
            .addScaled(v.tempMinC, 10)
            .addScaled(v.tempMaxD, 10)
            .addScaled(v.tempMinD, 10);
        r.addScaled(v.tempMaxKK, 10).addScaled(v.tempMinKK, 10);
        r.addScaled(v.vfStart, 1).addScaled(v.vfEnd, 1).addScaled(v.vmStart, 10).addScaled(v.vmEnd, 10);
        r.add(v.wt ? 1 : 0);
        r.addScaled(v.tvmStart, 10).addScaled(v.tvmEnd, 10).addScaled(v.deltaTvm, 10);
        r.addScaled(v.vdStart, 10).addScaled(v.vdEnd, 10);
        r.addScaled(v.tvdStart, 10).addScaled(v.tvdEnd, 10).addScaled(v.deltaTvd, 10);
        r.addScaled(v.pv, 1000).add(function).addScaled(running ? kGateCurrent : 0.0, 10);
        r.add(running ? d.gate : 0).addScaled(d.model.gateThreshold(), 1);
        r.addScaled(v.rthA, 1e6).addScaled(v.rthB, 1e6).addScaled(v.rthC, 1e6).addScaled(v.rthD, 1e6);
        // The per-device flow is the string flow divided by the configured devices of the string,
        // with at least 1 as divisor.
        const int inString = std::max(1, m_config.devicesPerString[d.string - 1]);
        r.addScaled(sv[d.string - 1].flow / inString, 10).add(d.gate).add(d.vce);
        r.addScaled(sv[active].current, 10).addScaled(sv[active].voltage, 10).addScaled(systemTemp, 10);
        for (int s = 0; s < 3; ++s) {
            r.addScaled(sv[s].ret, 10)
                .addScaled(sv[s].supply, 10)
                .addScaled(s < m_config.strings ? 25.0 : 0.0, 10);
            r.add(0).add(0).addScaled(sv[s].flow, 10).addScaled(s < m_config.strings ? kPressure : 0.0, 10);
        }
        for (int k = 0; k < 4; ++k)
            r.addScaled(systemTemp + 1.0 + k * 0.5, 10);
        r.addScaled(setTemp, 10).add(0).add(0);
        Q_ASSERT(r.fieldCount() == 87);
        // The 'z' marker tells the client that another Z record follows.
        out += r.finish(i + 1 < m_devices.size() ? 'z' : 0);
    }
    return out;
}

// The text is rebuilt from the stored record each time it is sent or acknowledged. It therefore
// carries any sequence number that cmdParams renumbered.
QByteArray BenchSimulation::dataRecordText(const DataRecord &rec) const
{
    const CycleResult &v = rec.v;
    RecordBuilder r('D');
    r.add(rec.key).add(protocol::dateTimeField(rec.time)).add(rec.seq).add(rec.cycle).add(rec.event);
    r.add(rec.position).add(rec.string);
    r.addScaled(v.tempMaxA, 10).addScaled(v.tempMinA, 10).addScaled(v.tempMaxB, 10).addScaled(v.tempMinB, 10);
    r.addScaled(v.tempMaxC, 10).addScaled(v.tempMinC, 10).addScaled(v.tempMaxD, 10).addScaled(v.tempMinD, 10);
    r.addScaled(v.tempMaxKK, 10).addScaled(v.tempMinKK, 10);
    r.addScaled(v.vfStart, 1).addScaled(v.vfEnd, 1);
    r.addScaled(v.vm0, 10).addScaled(v.vmStart, 10).addScaled(v.vmEnd, 10);
    r.addScaled(v.vd0, 10).addScaled(v.vdStart, 10).addScaled(v.vdEnd, 10);
    r.add(v.wt ? 1 : 0).addScaled(v.expolSlope, 10000);
    r.addScaled(v.tvmStart, 10).addScaled(v.tvm0, 10).addScaled(v.tvmEnd, 10).addScaled(v.deltaTvm, 10);
    r.addScaled(v.tvdStart, 10).addScaled(v.tvd0, 10).addScaled(v.tvdEnd, 10).addScaled(v.deltaTvd, 10);
    // Plant events without a device report no gate current and no gate voltage.
    r.addScaled(v.pv, 1000).add(rec.function).addScaled(rec.device ? kGateCurrent : 0.0, 10);
    r.add(rec.device ? rec.gate : 0).addScaled(rec.vgeth, 1);
    r.addScaled(v.rthA, 1e6).addScaled(v.rthB, 1e6).addScaled(v.rthC, 1e6).addScaled(v.rthD, 1e6);
    r.add(rec.function).add(rec.gate).add(rec.vce);
    r.addScaled(rec.stringCurrent, 10).addScaled(rec.stringVoltage, 10).addScaled(rec.returnTemp, 10);
    r.addScaled(rec.waterTemp, 10).addScaled(rec.deviceFlow, 10).addScaled(rec.stringFlow, 10);
    r.addScaled(rec.supplyTemp, 10).add(0).addScaled(23.0, 10).addScaled(45.0, 10).addScaled(kPressure, 10);
    Q_ASSERT(r.fieldCount() == 58);
    return r.finish();
}

QByteArray BenchSimulation::curveRecord(int devIndex, bool extrapolated) const
{
    const Device &d = *m_devices[devIndex];
    const CoolingCurve &c = d.curve;
    RecordBuilder r(extrapolated ? 'N' : 'I');
    r.add(d.curveKey).add(protocol::dateTimeField(d.curveTime)).add(d.position).add(d.curveCycle);
    r.add(0).add(d.curveDiode ? 1 : 0).addScaled(d.curvePv, 1000).addScaled(d.curveCurrent, 10);
    if (!extrapolated) {
        r.add(c.vmMeasured.size());
        for (double mv : c.vmMeasured)
            r.addScaled(mv, 10);
    } else {
        const MeasureWindow w = window();
        r.add(c.vmFit.size())
            .addScaled(c.diffTj, 10)
            .addScaled(c.maxErrorMv, 10)
            .addScaled(c.maxErrorTemp, 10);
        r.addScaled(w.p1Us, 10).addScaled(w.p2Us, 10);
        for (int i = 0; i < c.vmFit.size(); ++i)
            r.addScaled(c.vmFit[i], 10).addScaled(c.tempFit[i], 10);
    }
    return r.finish();
}

QByteArray BenchSimulation::calibrationRecord() const
{
    RecordBuilder r('H');
    for (int i = 0; i < m_devices.size(); ++i) {
        // value(i) gives 0 for devices without a measured point.
        r.addScaled(m_calPointT.value(i), 10).addScaled(m_calPointVm.value(i), 10);
        r.addScaled(m_calPointT.value(i), 10).addScaled(m_calPointVd.value(i), 10);
    }
    // The last field is 1 when this is the final set temperature.
    r.add(m_calStep + 1 >= m_calTemps.size() ? 1 : 0);
    return r.finish();
}

// Appends a record with the next sequence number. devIndex -1 stands for a plant event (start,
// end, fault), which carries only coolant and flow values. A null values pointer uses the device's
// idle values.
void BenchSimulation::queueEvent(int event, int devIndex, const CycleResult *values)
{
    DataRecord rec;
    rec.seq = ++m_counter;
    rec.key = m_key;
    rec.time = benchTime();
    rec.cycle = m_cycle;
    rec.event = event;
    if (devIndex >= 0) {
        const Device &d = *m_devices[devIndex];
        rec.device = true;
        rec.position = d.position;
        rec.string = d.string;
        rec.v = values ? *values : idleValues(d);
        rec.function = (d.occupied ? Occupied : 0) | (d.failed ? Failed : 0);
        rec.gate = d.gate;
        rec.vce = d.vce;
        rec.vgeth = d.model.gateThreshold();
        rec.stringCurrent = rec.v.current;
        double voltage = 0, heat = 0;
        const double period = periodLength();
        for (const Device *o : m_devices) {
            if (o->string == d.string && deviceActive(*o) && o->hasResult) {
                voltage += o->last.vfEnd / 1000.0;
                heat += o->last.pv * (period > 0 ? loadTime(d.string) / period : 0);
            }
        }
        rec.stringVoltage = voltage;
        rec.stringFlow = m_params ? m_params->flow[d.string - 1] : kDefaultFlow;
        rec.deviceFlow = rec.stringFlow / std::max(1, m_config.devicesPerString[d.string - 1]);
        rec.supplyTemp = m_coolant[d.string - 1];
        // Same return-temperature formula as in statusRecords.
        rec.returnTemp = rec.supplyTemp + heat / (rec.stringFlow / 60.0 * kWaterHeatCapacity);
        rec.waterTemp = 20.0;
    } else {
        rec.supplyTemp = m_coolant[0];
        rec.returnTemp = m_coolant[0];
        rec.waterTemp = 20.0;
        rec.stringFlow = m_params ? m_params->flow[0] : kDefaultFlow;
    }
    // No size check here; the queue limit only stalls advance() during recording.
    m_queue.push_back(rec);
}

void BenchSimulation::stopTest(int event, int status)
{
    // The event is queued before the mode changes, so it carries the key and cycle of the ending
    // test.
    queueEvent(event, -1, nullptr);
    log(QStringLiteral("test key %1 ended with event %2 at cycle %3").arg(m_key).arg(event).arg(m_cycle));
    m_mode = Inaktiv;
    m_status = status;
    m_calState = 0;
    m_calStep = -1;
    resetCycle();
}

// ------------------------------------------------------------------------------------------------
// Plant

double BenchSimulation::advance(double seconds)
{
    double done = 0;
    // The small tolerance keeps rounding from adding an endless last pass.
    while (done < seconds - 1e-12) {
        // Only recording stalls on a full buffer. The shorter return value tells the server to
        // slow down.
        if (m_mode == Dauerversuch && int(m_queue.size()) >= m_config.queueLimit) {
            if (!m_queueFullLogged)
                log(QStringLiteral("record buffer full (%1), the test waits for the client")
                        .arg(m_queue.size()));
            m_queueFullLogged = true;
            break;
        }
        // Hysteresis: the full-buffer message returns only after the queue drops below 90 %, which
        // is 9000 for a limit of 10000.
        if (int(m_queue.size()) < m_config.queueLimit * 9 / 10)
            m_queueFullLogged = false; // log the next time the buffer fills up again
        double used = 0;
        const double remaining = seconds - done;
        if (m_mode == Vorlauf || m_mode == Dauerversuch) {
            if (m_slots.isEmpty())
                m_slots = loadSlots();
            if (m_slots.isEmpty()) {
                // After stopTest the mode is idle, so the next pass spends the remaining time on
                // the idle branch.
                stopTest(codes::StopOnError, Stoerung);
                continue;
            }
            const int s = m_slots[m_slotIndex];
            const double tp = loadTime(s);
            m_activeString = s;
            if (!m_slotStarted)
                beginSlot();
            // A step never crosses the slot end. For example, with tp 1.5, slotTime 1.4 and 0.25
            // remaining, only 0.1 is used.
            used = std::min(remaining, tp - m_slotTime);
            stepPlant(used);
            m_slotTime += used;
            if (m_slotTime >= tp - 1e-9)
                endSlot();
        } else if (m_mode == Kalibrierung) {
            // Calibration moves in steps of at most 0.5 s and idle plant in steps of at most 5 s.
            used = std::min(remaining, 0.5);
            stepCalibration(used);
        } else {
            used = std::min(remaining, 5.0);
            stepPlant(used);
        }
        done += used;
        m_simTime += used;
    }
    return done;
}

void BenchSimulation::stepPlant(double dt)
{
    if (dt <= 0)
        return;
    const bool running = m_mode == Vorlauf || m_mode == Dauerversuch;
    // The exact first-order response for the step is follow = 1 - exp(-dt/tau); dt 0.25 and tau 20
    // give about 0.0124.
    const double follow = 1.0 - std::exp(-dt / (m_mode == Kalibrierung ? m_calTau : kCoolantTau));
    double before[3];
    for (int s = 0; s < 3; ++s) {
        before[s] = m_coolant[s];
        m_coolant[s] += (stringCoolantSet(s + 1) - m_coolant[s]) * follow;
    }
    for (Device *d : qAsConst(m_devices)) {
        // A device is loaded only inside a started slot of its own string.
        const bool loaded = running && deviceActive(*d) && d->string == m_activeString && m_slotStarted;
        // The coolant temperature is taken at the middle of the step.
        const double coolant = 0.5 * (before[d->string - 1] + m_coolant[d->string - 1]);
        d->model.evolve(dt, loaded ? stringCurrent(d->string) : 0.0, coolant);
    }
    if (running) {
        // The bench measures the devices of the loaded string in turn.
        QVector<int> inString;
        for (const Device *d : qAsConst(m_devices)) {
            if (d->string == m_activeString && deviceActive(*d))
                inString.append(d->number);
        }
        if (!inString.isEmpty())
            m_activeDevice = inString[int(std::fmod(m_simTime * 4.0, double(inString.size())))];
    } else {
        m_activeDevice = 0;
    }
}

void BenchSimulation::beginSlot()
{
    m_slotStarted = true;
    const int s = m_slots[m_slotIndex];
    for (Device *d : qAsConst(m_devices)) {
        // Every active device of the slot's string starts its load at the present coolant
        // temperature.
        if (d->string == s && deviceActive(*d))
            d->model.beginLoad(stringCurrent(s), m_coolant[s - 1]);
    }
}

void BenchSimulation::endSlot()
{
    const int s = m_slots[m_slotIndex];
    const MeasureWindow w = window();
    for (Device *d : qAsConst(m_devices)) {
        if (d->string == s && deviceActive(*d)) {
            d->slotResult = d->model.endLoad(m_coolant[s - 1], w);
            d->slotDone = true;
        }
    }
    m_slotTime = 0;
    m_slotStarted = false;
    if (++m_slotIndex >= m_slots.size()) {
        m_slotIndex = 0;
        endPeriod();
        // The slots are recomputed after each period, so failures and new load times take effect
        // from the next one.
        m_slots = loadSlots();
    }
}

void BenchSimulation::endPeriod()
{
    const bool recording = m_mode == Dauerversuch;
    // Cycles count only while recording.
    if (recording)
        ++m_cycle;
    const MeasureWindow w = window();
    for (int i = 0; i < m_devices.size(); ++i) {
        Device &d = *m_devices[i];
        // Only devices loaded during this period publish a result.
        if (!d.slotDone)
            continue;
        d.slotDone = false;
        d.last = d.slotResult;
        d.hasResult = true;
        // Devices age in pre-run as well, but records, references, limits and curves are only
        // handled while recording.
        d.model.age(d.last);
        if (!recording)
            continue;
        // References not sent by the client are taken once the plant is thermally settled.
        if (++d.recordedCycles == kReferenceCycle) {
            if (d.refRth <= 0)
                d.refRth = d.last.rthA;
            if (d.refVfAnf <= 0)
                d.refVfAnf = d.last.vfStart;
            if (d.refVfEnde <= 0)
                d.refVfEnde = d.last.vfEnd;
        }
        // For example, recordEvery 5 queues cycles 5, 10, 15 and so on; curves follow curveEvery
        // the same way.
        if (m_cycle % m_config.recordEvery == 0)
            queueEvent(codes::DZyklus, i, &d.last);
        checkLimits(d, i);
        // A new curve is taken only after the device's previous one has been fetched and
        // confirmed.
        if (m_params && m_params->curves && m_cycle % m_config.curveEvery == 0 && !d.curveMeasured
            && !d.curveExtrapolated) {
            // Temperature from the measuring voltage, the diode, or both in turn.
            const int kind = m_params->chipTemp;
            d.curveDiode = kind == 1 || (kind == 2 && d.curveCount % 2 == 1);
            ++d.curveCount;
            d.curve = d.model.coolingCurve(m_sampleTimes, w, d.curveDiode);
            d.curveMeasured = true;
            // An N record is offered only when the window uses extrapolation.
            d.curveExtrapolated = w.extrapolate;
            d.curveCycle = m_cycle;
            d.curveKey = m_key;
            d.curveTime = benchTime();
            d.curvePv = d.last.pv;
            d.curveCurrent = d.last.current;
        }
    }
    if (m_mode == Vorlauf) {
        ++m_prerunDone;
        // In pre-run, once the count reaches prerunCycles, the mode becomes recording; m_cycle
        // then counts on from the value the P command set.
        if (m_autoStart && m_prerunDone >= m_config.prerunCycles) {
            m_mode = Dauerversuch;
            queueEvent(codes::VersuchStart, -1, nullptr);
            log(QStringLiteral("recording started by itself after %1 pre-run cycles").arg(m_prerunDone));
        }
    }
    // totalCycles 0 means no cycle limit.
    if (recording && m_params && m_params->totalCycles > 0 && m_cycle >= m_params->totalCycles) {
        stopTest(codes::VersuchsEndeDauer, Standby);
        return;
    }
    // Recording stops with a fault once no occupied, unfailed device remains.
    if (recording && std::none_of(m_devices.begin(), m_devices.end(), [this](const Device *d) {
            return deviceActive(*d);
        }))
        stopTest(codes::StopOnError, Stoerung);
}

void BenchSimulation::checkLimits(Device &d, int index)
{
    if (!m_params)
        return;
    const TestParams &p = *m_params;
    const CycleResult &v = d.last;
    // A limit of 0 or less is off. Percent limits need a reference above 0, so nothing trips
    // before references exist. For example, reference 0.2 K/W and value 0.23 are 15 % over and
    // trip a 10 % limit.
    auto over = [](double value, double ref, double limit, bool percent) {
        if (limit <= 0)
            return false;
        if (percent)
            return ref > 0 && (value / ref - 1.0) * 100.0 > limit;
        return value > limit;
    };
    // Rth limits in absolute form are K/W; the forward-voltage limits are mV.
    const bool rthTrip = p.limits && over(v.rthA, d.refRth, p.rthOT, p.rthPercent);
    const bool vfTrip = p.limits
        && (over(v.vfStart, d.refVfAnf, p.vfAnfOT, p.vfAnfPercent)
            || over(v.vfEnd, d.refVfEnde, p.vfEndeOT, p.vfEndePercent));
    if (rthTrip || vfTrip) {
        // A failed device drops out of later slots. The code and position then show in every Z
        // record.
        d.failed = true;
        m_code = rthTrip ? codes::RthOverflow : codes::VfOverflow;
        m_codePosition = d.position;
        queueEvent(m_code, index, &d.last);
        log(QStringLiteral("device %1 switched off with code %2 at cycle %3 (damage %4)")
                .arg(d.number)
                .arg(m_code)
                .arg(m_cycle)
                .arg(d.model.damage(), 0, 'f', 2));
        return;
    }
    // Each warning is given once per device until a P with a new key resets it. The Rth warning
    // uses the same percent flag as the Rth limit.
    if (p.warnings && !d.warnedRth && over(v.rthA, d.refRth, p.warnRthOT, p.rthPercent)) {
        d.warnedRth = true;
        m_code = codes::WarnRth;
        m_codePosition = d.position;
        queueEvent(codes::WarnRth, index, &d.last);
    }
    if (p.warnings && !d.warnedVf
        && (over(v.vfStart, d.refVfAnf, p.warnVfAnfOT, p.vfAnfPercent)
            || over(v.vfEnd, d.refVfEnde, p.warnVfEndeOT, p.vfEndePercent))) {
        d.warnedVf = true;
        m_code = codes::WarnVf;
        m_codePosition = d.position;
        queueEvent(codes::WarnVf, index, &d.last);
    }
}

void BenchSimulation::stepCalibration(double dt)
{
    stepPlant(dt);
    if (m_calStep < 0 || m_calStep >= m_calTemps.size())
        return;
    m_calStepTime += dt;
    // State 1 means a point is measured and waits for the H poll. Its confirmation in
    // confirmLastAnswer moves on to the next step.
    if (m_calState == 1)
        return;
    const double target = m_calTemps[m_calStep];
    // The point is settled after the hold time, once every device, occupied or not, is within 0.3
    // K of the set temperature.
    const bool settled
        = m_calStepTime >= m_calHold && std::all_of(m_devices.begin(), m_devices.end(), [&](const Device *d) {
              return std::abs(d->model.junctionTemp(m_coolant[d->string - 1]) - target) < 0.3;
          });
    if (!settled)
        return;
    // With confirmSetTemp the run waits in state 2 until a J sets m_calConfirmed. The next pass
    // then takes the point.
    if (m_config.confirmSetTemp && !m_calConfirmed) {
        m_calState = 2;
        return;
    }
    m_calPointT.clear();
    m_calPointVm.clear();
    m_calPointVd.clear();
    for (const Device *d : qAsConst(m_devices)) {
        const double tj = d->model.junctionTemp(m_coolant[d->string - 1]);
        // The point pairs the string's coolant temperature with the voltages at the device's
        // junction temperature.
        m_calPointT.append(m_coolant[d->string - 1]);
        m_calPointVm.append(d->model.measuringVoltage(tj));
        m_calPointVd.append(d->model.diodeVoltage(tj));
    }
    m_calState = 1;
}

} // namespace benchsim

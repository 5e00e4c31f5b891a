#pragma once

#include "benchconfig.h"
#include "benchprotocol.h"
#include "devicemodel.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>
#include <deque>
#include <functional>
#include <memory>

namespace benchsim {

// Plant status and operating modes as the bench reports them.
enum PlantStatus { Standby = 0, InBetrieb = 1, Stoerung = 2, HvTest = 3 };
enum OperatingMode { Inaktiv = 0, Kalibrierung = 1, Vorlauf = 2, Dauerversuch = 3 };

// Event and fault codes the bench sends.
namespace codes {
constexpr int VorlaufStart = 1, VersuchStart = 2, EichkurveStart = 3, DZyklus = 4, VersuchsEndeDauer = 5,
              VersuchsEndeUser = 6, StopOnError = 9;
constexpr int FehlerInAnlage = 102, KeinVersuch = 104, FehlerBeimLesen = 105, FalscheBetriebsart = 106,
              KeineDaten = 107, KeinProfil = 109, VfOverflow = 112, RthOverflow = 117;
constexpr int WarnVf = 212, WarnRth = 217;
} // namespace codes

// The simulated bench controller without any I/O: commands in, records out, time advanced by the
// caller. Deterministic for a given configuration, seed, clock and command sequence.
class BenchSimulation
{
public:
    explicit BenchSimulation(const BenchConfig &config);
    ~BenchSimulation();

    using Logger = std::function<void(const QString &)>;
    void setLogger(Logger logger) { m_log = std::move(logger); }
    // Called with the text of every data record the next command acknowledged (before it is dropped).
    using AckHook = std::function<void(const QByteArray &record)>;
    void setAcknowledged(AckHook hook) { m_ack = std::move(hook); }

    // PC wall clock; the bench clock is this plus the bench's offset.
    void setWallClock(const QDateTime &now) { m_wall = now; }
    QDateTime benchTime() const { return m_wall.addSecs(m_clockOffset); }

    // Answers one command (text without the closing ";"). May return several chained records.
    QByteArray handleCommand(const QByteArray &command);
    // The connection to the client broke: an answer that may not have arrived is offered again.
    void connectionLost();

    // Advances the plant by simulated seconds. Returns the time actually simulated (less when the
    // record buffer is full and the test waits for the client).
    double advance(double seconds);

    // State for tests and for the console
    int plantStatus() const { return m_status; }
    int operatingMode() const { return m_mode; }
    int benchKey() const { return m_key; }
    qint64 cycleNumber() const { return m_cycle; }
    qint64 dataCounter() const { return m_counter; }
    int queuedRecords() const { return int(m_queue.size()); }
    int calibrationState() const { return m_calState; }
    int deviceCount() const { return m_devices.size(); }
    int deviceNumber(int position) const; // position 1..N
    const DeviceModel &device(int position) const;
    // The truth of every device's failure mode: a header line "Geraet;Position;Ausfallart;Schicht",
    // then one line per device (the mode's key and the layer it degrades, "-" for none).
    QString failureModeTable() const;
    bool deviceFailed(int position) const;
    const CycleResult *lastCycle(int position) const; // nullptr before the first cycle
    int currentCode() const { return m_code; }
    double simulatedSeconds() const { return m_simTime; }
    bool curvesPending() const;

private:
    struct Device;
    // One data record held for the client.
    struct DataRecord {
        qint64 seq = 0;
        int key = 0;
        QDateTime time;
        qint64 cycle = 0;
        int event = 0;
        int position = 0;
        int string = 0;
        bool device = false;
        CycleResult v;
        int function = 0;
        int gate = 0, vce = 0;
        double vgeth = 0;
        double stringCurrent = 0, stringVoltage = 0, returnTemp = 0, waterTemp = 0;
        double deviceFlow = 0, stringFlow = 0, supplyTemp = 0;
    };

    struct TestParams;

    void log(const QString &text) const;
    QByteArray dispatch(const protocol::Command &c);
    QByteArray ack(const protocol::Command &c) const;
    QByteArray refuse(const protocol::Command &c, int code, const QString &why) const;
    bool intFields(const protocol::Command &c, QVector<qint64> &out, int from, QString &why) const;

    QByteArray cmdPoll(const protocol::Command &c);
    QByteArray cmdTime(const protocol::Command &c);
    QByteArray cmdParams(const protocol::Command &c);
    QByteArray cmdStart(const protocol::Command &c);
    QByteArray cmdCalibrate(const protocol::Command &c);
    QByteArray cmdStop(const protocol::Command &c);
    QByteArray cmdSignOff(const protocol::Command &c);
    QByteArray cmdHv(const protocol::Command &c);
    QByteArray cmdGates(const protocol::Command &c);
    QByteArray cmdSampleTimes(const protocol::Command &c);
    QByteArray cmdReferences(const protocol::Command &c);
    QByteArray cmdCalCurve(const protocol::Command &c);
    QByteArray cmdProfile(const protocol::Command &c);
    QByteArray cmdSimple(const protocol::Command &c, int expectedFields);

    QByteArray statusRecords() const;
    QByteArray dataRecordText(const DataRecord &r) const;
    QByteArray curveRecord(int devIndex, bool extrapolated) const;
    QByteArray calibrationRecord() const;

    void confirmLastAnswer();
    void queueEvent(int event, int devIndex, const CycleResult *values);
    void stopTest(int event, int status);
    void startRun(int mode);
    void resetCycle();
    double stringCoolantSet(int s) const;
    double stringCurrent(int s) const;
    double loadTime(int s) const; // s < 0: the pause slot after string -s
    double periodLength() const;
    QVector<int> loadSlots() const;
    bool deviceActive(const Device &d) const;
    void stepPlant(double dt);
    void beginSlot();
    void endSlot();
    void endPeriod();
    void checkLimits(Device &d, int index);
    void stepCalibration(double dt);
    MeasureWindow window() const;
    CycleResult idleValues(const Device &d) const;

    BenchConfig m_config;
    AgeingLaw m_law;
    Logger m_log;
    AckHook m_ack;
    QDateTime m_wall;
    qint64 m_clockOffset = 0;
    QVector<Device *> m_devices;
    std::unique_ptr<TestParams> m_params;

    int m_status = Standby;
    int m_mode = Inaktiv;
    int m_key = 0;
    int m_code = 0, m_codePosition = 0;
    qint64 m_cycle = 0;
    qint64 m_counter = 0;
    std::deque<DataRecord> m_queue;
    bool m_queueFullLogged = false;
    bool m_clockKeptLogged = false; // --sim-clock: a clock setting was answered and not taken
    int m_powerSupplies = 2;
    double m_simTime = 0;
    int m_activeString = 1;
    int m_activeDevice = 0;
    double m_coolant[3] = { 40, 40, 40 }; // actual supply temperature per string, °C
    QVector<double> m_sampleTimes; // cooling-curve sample times after switch-off, s

    // Cycle scheduling
    QVector<int> m_slots; // strings that carry load, in order
    int m_slotIndex = 0;
    double m_slotTime = 0;
    bool m_slotStarted = false;
    qint64 m_prerunDone = 0;
    bool m_autoStart = false;
    double m_runStart = 0;

    // Calibration run
    QVector<double> m_calTemps;
    int m_calStep = -1;
    int m_calState = 0;
    bool m_calConfirmed = false;
    double m_calTau = 10.0, m_calHold = 10.0, m_calStepTime = 0;
    QVector<double> m_calPointT, m_calPointVm, m_calPointVd;

    // Answer that counts as delivered once the next command arrives
    enum class Pending { None, Data, Measured, Extrapolated, Calibration } m_pending = Pending::None;
    int m_pendingDevice = -1;
    int m_curveCursor = 0;

    // Profile: time (min), set temperature (°C), current (A)
    QVector<double> m_profT, m_profTemp, m_profI;
    bool m_profTempOn = false, m_profCurrentOn = false;
};

} // namespace benchsim

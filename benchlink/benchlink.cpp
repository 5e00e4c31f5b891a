/*
 * Drives the TCP link to the bench controller, one command at a time. A repeating connection timer
 * either reconnects or picks the next command from request flags. SendCommand first waits, with
 * the event loop running, until the previous answer's letter is no longer awaited, then writes the
 * command and sets its first letter as the awaited one in the framer. Received chunks go to the
 * framer, whose Handler passes each taken record to evaluateRecord. evaluateRecord dispatches on
 * the letter to the data, calibration, curve, clock and status evaluations, and these set the
 * flags that the next tick reads. Because waits run the event loop, data events, timer ticks and
 * button clicks can nest inside one another.
 */
#include "benchlink.h"

#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "messdatenspeicher.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "warten.h"

#include <QCoreApplication>
#include <exception>

namespace {

// Program log categories
constexpr int LogS = 1, LogI = 2, LogO = 3, LogDB = 4, LogEX = 6;

QString socketStateName(QAbstractSocket::SocketState s)
{
    // Used only for program log lines; a state not listed gives an empty name.
    switch (s) {
    case QAbstractSocket::UnconnectedState:
        return QStringLiteral("Unconnected");
    case QAbstractSocket::HostLookupState:
        return QStringLiteral("HostLookup");
    case QAbstractSocket::ConnectingState:
        return QStringLiteral("Connecting");
    case QAbstractSocket::ConnectedState:
        return QStringLiteral("Connected");
    case QAbstractSocket::BoundState:
        return QStringLiteral("Bound");
    case QAbstractSocket::ListeningState:
        return QStringLiteral("Listening");
    case QAbstractSocket::ClosingState:
        return QStringLiteral("Closing");
    }
    return QString();
}

QChar yn(bool b)
{
    // One letter per flag, for the compact marks in the timeout log line.
    return b ? QLatin1Char('Y') : QLatin1Char('N');
}

// A position of the "D" record: above 100 unchanged, 1..28 through the position table, else 0.
int positionZuBauteil(int pos)
{
    // The order of tests matters: 150 is returned unchanged, while 29..100, 0 and negative
    // positions all give 0.
    if (pos > 100)
        return pos;
    if (pos < 1 || pos > 28)
        return 0;
    return BauteilNrAusPosition(pos);
}

void waitMs(int ms)
{
    // The do-while runs the event loop at least once even for ms <= 0. Each round handles events
    // for at most 1 ms, then sleeps 1 ms if time is left. Data events, timer ticks and clicks can
    // therefore run inside any caller of waitMs.
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (t.elapsed() < ms)
            WaitMs(1);
    } while (t.elapsed() < ms);
}

} // namespace

// Adapter that forwards the framer's callbacks to the owning BenchLink, which is kept by reference
// and must outlive this object.
class BenchLink::Handler : public BenchFramer::Handler
{
public:
    explicit Handler(BenchLink &l)
        : link(l)
    { }
    bool evaluateRecord(char letter, const char *body, int len) override
    {
        // A true result ends the framer's current pass; the rest of the buffer waits for the next
        // data event.
        return link.evaluateRecord(letter, body, len);
    }
    void recordTaken(const char *text, int len) override
    {
        // When whole chunks are already logged in datenEmpfangen, single records are not logged
        // again, so each received text appears once in the log.
        if (!link.einstellungen.logReceiveline)
            WriteProgramLog(LogI, QString::fromLatin1(text, len));
    }
    void followUp(char marker) override
    {
        WriteProgramLog(LogEX, QStringLiteral("Folgesatz ") + QLatin1Char(marker));
    }
    void overflowDropped(int count) override
    {
        WriteProgramLog(LogS,
            QStringLiteral("Empfangspuffer voll: %1 Zeichen ohne erwarteten Satz verworfen").arg(count));
    }
    BenchLink &link;
};

// Reads the INI settings with defaults. A port that is not a number, or lies outside 1..65535,
// falls back to 1209. The connection timer is at least 1 ms and the catch-up interval at least 0.
// Timeout, reconnect and status-poll intervals are taken as read.
void TBenchLinkEinstellungen::lesen()
{
    const QString v = QStringLiteral("Velka"), p = QStringLiteral("Programm"),
                  o = QStringLiteral("Programm.Optionen");
    host = ReadIniString(v, QStringLiteral("IPAdresse"), host);
    bool ok = false;
    const int pn = ReadIniString(v, QStringLiteral("Port"), QStringLiteral("1209")).trimmed().toInt(&ok);
    port = (ok && pn > 0 && pn < 65536) ? quint16(pn) : 1209;
    timeoutMs = ReadIniInteger(v, QStringLiteral("Timeout"), 10000);
    reconnectAfterMs = ReadIniInteger(v, QStringLiteral("Reconnect_after"), 100);
    frequenzZMs = ReadIniInteger(v, QStringLiteral("Frequenz_Z"), 100);
    connectionTimerMs = qMax(1, ReadIniInteger(p, QStringLiteral("Connection_timer"), 100));
    nachholenMs = qMax(0, ReadIniInteger(p, QStringLiteral("Nachholen_ms"), 5));
    logReceiveline = ReadIniBool(p, QStringLiteral("LOG_Receiveline"), false);
    bestaetigungStromBeiA = ReadIniInteger(p, QStringLiteral("Bestätigumg_Strom_bei_A"), 100);
    const QString nt
        = ReadIniString(v, QStringLiteral("Netzteile_Konfig_Anzahl"), QStringLiteral("nein")).trimmed();
    // Any text other than "nein", in any case, turns the power-supply configuration on. Only a
    // positive number also gives a count: "4" gives true with 4, "ja" gives true with 0.
    netzteilKonfig = nt.compare(QStringLiteral("nein"), Qt::CaseInsensitive) != 0;
    const int n = nt.toInt(&ok);
    netzteilAnzahl = (netzteilKonfig && ok && n > 0) ? n : 0;
    useSolltempAnzeigen = ReadIniBool(o, QStringLiteral("Use_Solltemp_anzeigen"), false);
    useHVModus = ReadIniBool(o, QStringLiteral("Use_HVModus"), false);
    useStromabSchrittweise = ReadIniBool(o, QStringLiteral("Use_Stromab_Schrittweise"), false);
    useKelm = ReadIniBool(o, QStringLiteral("Use_Kelm"), false);
    useTOTZweig = ReadIniBool(o, QStringLiteral("Use_TOTZweig"), false);
    useLWS = ReadIniBool(o, QStringLiteral("Use_LWS"), false);
    useDialogStartOhneLimits = ReadIniBool(o, QStringLiteral("Use_Dialog_beim_StartohneLimits"), false);
}

BenchLink::BenchLink(QObject *parent)
    : QObject(parent)
    , m_handler(new Handler(*this))
{
    // Registering these types lets them travel in queued signal connections.
    qRegisterMetaType<QVector<TChartPunkt>>();
    qRegisterMetaType<TKurvenSlot>();
    m_mono.start();
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &BenchLink::fndsocketConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &BenchLink::fndsocketClose);
    connect(m_socket, &QTcpSocket::readyRead, this, &BenchLink::fndsocketDataAvailable);
    connect(m_socket, &QTcpSocket::stateChanged, this, &BenchLink::fndsocketStateChange);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &BenchLink::fndsocketError);
    m_connTimer.setSingleShot(false);
    connect(&m_connTimer, &QTimer::timeout, this, &BenchLink::ConnTimerTimer);
    connect(&m_watchdog, &QTimer::timeout, this, &BenchLink::watchdogTimer);
    connect(&m_blink, &QTimer::timeout, this, &BenchLink::BlinktimerTimer);
    // Mails the plant raises are passed on as this object's queueMail signal.
    anlage.queueMail = [this](const QString &s, const QString &t) { emit queueMail(s, t); };
}

BenchLink::~BenchLink()
{
    // Timers stop first so no tick or watchdog runs while the socket is being torn down.
    m_connTimer.stop();
    m_watchdog.stop();
    m_blink.stop();
    // The hook captures this, so it is cleared only if start installed it.
    if (m_started)
        SetAwaitedLetterHook(nullptr);
    // Disconnecting first keeps the disconnected signal from abort from running fndsocketClose on
    // an object being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

void BenchLink::einstellungenLesen()
{
    einstellungen.lesen();
    parameterEinstellungen.lesen();
    anlage.tabellen.lesen();
}

void BenchLink::start()
{
    const qint64 now = nowMs();
    // Starting every stamp at now means the first tick sees no timeout and waits reconnectAfterMs
    // before connecting; the watchdog also sees a fresh tick.
    m_lastReceipt = m_lastStatus = m_lastTick = now;
    if (!m_started) {
        // m_started keeps a repeated start from installing the hook twice. It is also what lets
        // fndsocketClose and the destructor know the timer and hook belong to a running link.
        m_started = true;
        SetAwaitedLetterHook(
            [this] { return m_framer.awaited() ? QChar::fromLatin1(m_framer.awaited()) : QChar(); });
    }
    m_connTimer.start(einstellungen.connectionTimerMs);
    // A journal that could not be opened at the start is reported like one that fails later
    // (log, fault mail, error label); records are fetched once it can be written.
    if (m_dm && m_journalFehler.isEmpty() && !m_dm->Messdatenspeicher()->journalInOrdnung()
        && !m_dm->Messdatenspeicher()->journalFehler().isEmpty())
        journalZustand(false, m_dm->Messdatenspeicher()->journalFehler());
    // Without own timers the caller drives watchdog and blinking; only the connection timer runs.
    if (!eigeneTimer)
        return;
    m_watchdog.start(einstellungen.watchdogMs);
    // The error label blinks only where starting without supervision asks for confirmation.
    if (einstellungen.useDialogStartOhneLimits)
        m_blink.start(500);
}

void BenchLink::BlinktimerTimer()
{
    // Blinks only while the error label asks for it, and never during termination.
    if (Terminating() || !anlage.fehlerlabel().blinken)
        return;
    anlage.BlinkTick();
    emit errorLabelChanged();
}

void BenchLink::shutdown()
{
    // Clearing the awaited letter first ends any SendCommand or aufLinkWarten loop that is still
    // waiting.
    m_framer.clearAwaited();
    m_connTimer.stop();
    m_watchdog.stop();
    m_blink.stop();
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->disconnectFromHost();
        QElapsedTimer t;
        t.start();
        // The event loop keeps running while the graceful close has up to 2 s; abort then closes
        // the socket whatever its state.
        while (m_socket->state() != QAbstractSocket::UnconnectedState && t.elapsed() < 2000)
            waitMs(10);
        m_socket->abort();
    }
}

bool BenchLink::linkUp() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void BenchLink::clearRequests()
{
    m_datenWartet = m_messkurveWartet = m_extrapolWartet = false;
    // A calibration state of 0 keeps the tick from sending H until a status record sets it again.
    m_kalibrierstatus = 0;
}

void BenchLink::kurvenZyklenZuruecksetzen(int nr, bool tvm, bool diode)
{
    // Rows 0 and 1 hold the last stored cycle of measured and extrapolated tVm curves; rows 2 and
    // 3 hold the same for diode curves (see the index in auswertenKurve). A 0 here makes the next
    // curve of that kind be stored.
    if (nr < 0 || nr > 29)
        return;
    if (tvm)
        m_letzterZyklus[0][size_t(nr)] = m_letzterZyklus[1][size_t(nr)] = 0;
    if (diode)
        m_letzterZyklus[2][size_t(nr)] = m_letzterZyklus[3][size_t(nr)] = 0;
}

void BenchLink::timeoutUhrNeustarten()
{
    // Resetting both stamps delays the next receive timeout and the next status poll by a full
    // interval.
    m_lastReceipt = m_lastStatus = nowMs();
}
void BenchLink::statusUhrNeustarten()
{
    m_lastStatus = nowMs();
}

QDateTime BenchLink::pcZeit()
{
    // The PC time is taken once per received chunk (datenEmpfangen clears it), so every status
    // record in one chunk is compared with the same PC reading.
    if (!m_pcZeit.isValid())
        m_pcZeit = uhr();
    return m_pcZeit;
}

void BenchLink::zeigeFehler(const QString &text)
{
    // Shown to the operator and also emitted for any listener of message.
    ShowError(text);
    emit message(text);
}

// ---------------------------------------------------------------------------------------------
// Socket events

void BenchLink::fndsocketConnected()
{
    if (Terminating())
        return;
    // Nothing of an earlier connection belongs to this one.
    m_framer.reset();
    // Commands are a few bytes each and every one waits for its answer: send them at once.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The receive timeout counts from the moment of connection, not from the last data of the
    // previous connection.
    m_lastReceipt = nowMs();
    m_verbunden = true;
    emit connectionChanged(true);
    emit statusChanged();
}

void BenchLink::fndsocketClose()
{
    // Set before the termination check, so the reconnect delay in ConnTimerTimer counts from this
    // close.
    m_lastReceipt = nowMs();
    m_verbunden = false;
    m_connTimer.stop();
    if (Terminating())
        return;
    // Bench key, backlog and counter belong to the closed connection. Clearing them stops catch-up
    // ticks and the counter-driven fetch of records.
    m_benchKey = 0;
    m_rueckstand = false;
    m_benchZaehler = 0;
    // An answer to a command of the closed connection can never arrive on the next one: waiting
    // for it would only close a healthy new connection after the timeout. A record cut off by the
    // close would be joined to the first record of the next connection: drop what is left.
    m_framer.reset();
    anlage.SetPlantStatus(2);
    anlage.ResetOperatingModeQuiet();
    // The timer is restarted only if start ran, so a close before start does not begin polling.
    if (m_started)
        m_connTimer.start(einstellungen.connectionTimerMs);
    emit connectionChanged(false);
    emit statusChanged();
}

void BenchLink::fndsocketStateChange(QAbstractSocket::SocketState state)
{
    if (Terminating())
        return;
    // Each state change writes three lines: the state, the configured address, and the socket
    // descriptor.
    WriteProgramLog(LogS, QStringLiteral("TCP ") + socketStateName(state));
    WriteProgramLog(LogS,
        QStringLiteral("IPAdr ") + einstellungen.host + QStringLiteral(" Port  ")
            + QString::number(einstellungen.port));
    WriteProgramLog(LogS,
        QStringLiteral("Socket ") + QString::number(m_socket->socketDescriptor()) + QLatin1Char(' ')
            + socketStateName(state));
}

void BenchLink::fndsocketError(QAbstractSocket::SocketError)
{
    if (Terminating())
        return;
    // Before a connection exists the error is logged as a failed connect; later errors are logged
    // as they stand.
    if (!m_verbunden)
        WriteProgramLog(LogS, QStringLiteral("Connection failed : ") + m_socket->errorString());
    else
        WriteProgramLog(LogS, m_socket->errorString());
    emit statusChanged();
}

void BenchLink::fndsocketDataAvailable()
{
    if (Terminating())
        return;
    // Everything available is read at once; records split across chunks are joined by the framer.
    const QByteArray chunk = m_socket->readAll();
    datenEmpfangen(chunk);
}

void BenchLink::datenEmpfangen(const QByteArray &chunk)
{
    if (Terminating())
        return;
    // Nested data events (the event loop runs inside) leave the flag as the outer one set it.
    struct Flag {
        bool &f;
        bool vorher;
        ~Flag() { f = vorher; }
    } flag { m_receiving, m_receiving };
    m_receiving = true;
    // Invalidating the cached PC time makes the first status record of this chunk read the clock
    // afresh.
    m_pcZeit = QDateTime();
    m_lastReceipt = nowMs();
    if (einstellungen.logReceiveline)
        WriteProgramLog(LogI, QString::fromLatin1(chunk));
    // Appending during a running framer pass only queues the chunk; the running pass takes it
    // after its record.
    m_framer.append(chunk);
    ProcessReceiveBuffer();
    // Catching up: the next command goes out as soon as this answer is in.
    if (nachholenAktiv() && !m_framer.answerPending() && m_connTimer.isActive())
        m_connTimer.start(0);
    // Runs the event loop once more; further data or timer events may nest here, which the
    // m_receiving restore allows for.
    QCoreApplication::processEvents();
    emit statusChanged();
}

bool BenchLink::nachholenAktiv() const
{
    // Catching up pays off only when the catch-up interval is shorter than the normal one, for
    // example 5 ms against 100 ms. A journal error stops it.
    return linkUp() && m_rueckstand && m_journalFehler.isEmpty()
        && einstellungen.nachholenMs < einstellungen.connectionTimerMs;
}

// ---------------------------------------------------------------------------------------------
// Records

void BenchLink::ProcessReceiveBuffer()
{
    if (Terminating())
        return;
    // The framer must not be fed from inside this call; chunks arriving meanwhile are queued by
    // append.
    m_framer.process(*m_handler);
}

bool BenchLink::evaluateRecord(char letter, const char *body, int len)
{
    // During termination every pass stops at its first record.
    if (Terminating())
        return true;
    if (letter == 'D' || letter == 'H' || letter == 'I' || letter == 'N') {
        // These records carry only numbers: their letter inside the text means that an answer was
        // cut off and the repeated record begins there. The remnant in front is dropped.
        int drop = 0; // up to and including the last letter
        // The scan runs from the end so that it finds the last copy of the letter. Example: body
        // "12,3D5,6" with letter D has D at index 4; 5 characters are dropped, leaving "5,6".
        for (int i = len - 1; i >= 0 && !drop; --i)
            if (body[i] == letter)
                drop = i + 1;
        if (drop) {
            WriteProgramLog(LogEX,
                QStringLiteral("Satz %1: %2 Zeichen eines abgebrochenen Satzes verworfen")
                    .arg(QLatin1Char(letter))
                    .arg(drop));
            body += drop;
            len -= drop;
            // If the letter was the last character nothing remains; false lets the framer carry
            // on.
            if (len <= 0)
                return false;
        }
    }
    // The framer hands over only bodies with at least one character, and the drop above keeps at
    // least one, so body[0] exists. '?' answers an unknown command; 'E' or 'F' answers an error
    // with its code in the first field after the mark.
    const char mark = body[0];
    const QString L = QString(QLatin1Char(letter));
    bool fehler = false;
    if (mark == '?') {
        zeigeFehler(QStringLiteral("Befehl ") + L + QStringLiteral(" unbekannt"));
        fehler = true;
    } else if (mark == 'E' || mark == 'F') {
        BenchFields f(body + 1, len - 1);
        const int code = f.toInt(1);
        anlage.SetBenchCodeOnly(code);
        if (!anlage.IsIgnored(code))
            zeigeFehler(QStringLiteral("Velka - ") + anlage.CodeText(code, true));
        // The failed fetches are not repeated at once; the next status record sets these flags
        // again.
        m_datenWartet = m_messkurveWartet = m_extrapolWartet = false;
        fehler = true;
    }
    if (fehler) {
        // An error to a status poll still advances the time window, with no device. Errors to
        // data, calibration and curve polls end the pass. An error to the clock command clears the
        // clock flag so the tick does not resend it every time.
        switch (letter) {
        case 'Z':
            zNachlauf(0, QDateTime(), m_anlagenwerte.AktiverStrang);
            return true;
        case 'D':
        case 'H':
        case 'I':
        case 'N':
            return true;
        case 'T':
            m_uhrAbweichend = false;
            return false;
        default:
            return false;
        }
    }

    // The spans point into the framer's buffer and are valid only until this record's evaluation
    // returns.
    m_felder.assign(body, len);
    const BenchFields &f = m_felder;
    try {
        switch (letter) {
        case 'D':
            auswertenD(f);
            break;
        case 'H':
            auswertenH(f);
            break;
        case 'I':
            auswertenKurve(f, false);
            break;
        case 'N':
            auswertenKurve(f, true);
            break;
        case 'T':
            m_uhrAbweichend = false;
            break;
        case 'Z':
            auswertenZ(f);
            break;
        default:
            break; // answers to the other commands are only logged
        }
    } catch (const std::exception &e) {
        WriteProgramLog(LogEX,
            QStringLiteral("Fehler bei Auswertung ") + L + QStringLiteral(": ")
                + QString::fromLocal8Bit(e.what()));
    }
    return false;
}

bool DatensatzPlausibel(const BenchFields &f, QString *grund)
{
    // The record must have exactly the expected number of fields, or the values would land in the
    // wrong columns.
    if (f.count() != kDatensatzFelder) {
        if (grund)
            *grund = QStringLiteral("%1 Felder statt %2").arg(f.count()).arg(kDatensatzFelder);
        return false;
    }
    for (int i = 1; i <= kDatensatzFelder; ++i) {
        int n = 0;
        const char *p = f.data(i, &n);
        // Only the last field may end in a lower-case follow-up marker, which is left out of the
        // check.
        if (i == kDatensatzFelder && n > 0 && p[n - 1] >= 'a' && p[n - 1] <= 'z')
            --n; // follow-up marker
        // Field 2 is the date and time and may carry no sign. Every other field may start with one
        // sign, and an empty field passes.
        int k = (n > 0 && i != 2 && (p[0] == '-' || p[0] == '+')) ? 1 : 0;
        if (k == n && k > 0) {
            // -1 can never equal n, so "-" or "+" alone is refused while "+12" passes.
            k = -1; // a sign alone
        } else {
            for (; k < n; ++k)
                if (p[k] < '0' || p[k] > '9')
                    break;
        }
        if (k != n) {
            if (grund)
                *grund = QStringLiteral("Feld %1 \"%2\"").arg(i).arg(QString::fromLatin1(p, n));
            return false;
        }
    }
    return true;
}

TDatensatzInhalt DatensatzLesen(const BenchFields &f, bool cd, TMessdatensatz &md, TVersuchskopfDaten &k,
    const std::function<QString(int)> &ereignistext)
{
    // Fields sit at fixed positions. Most measured values arrive in tenths ("235" gives 23.5).
    // Field 27 is divided by 10000, field 36 by 1000 and the thermal resistances by 1000000.
    TDatensatzInhalt r;
    md.AUFTRAGKEY = f.toInt(1);
    md.ZEITPUNKT = f.dateTime(2);
    r.zaehler = f.toInt(3);
    md.ZYKLUSNR = f.toInt(4);
    md.EREIGNIS = f.toInt(5);
    // The event text is cut to 80 characters; without a callback it is empty.
    md.EREIGNISTEXT = (ereignistext ? ereignistext(md.EREIGNIS) : QString()).left(80);
    md.BAUTEILNR = positionZuBauteil(f.toInt(6));
    md.STRANG = f.toInt(7);
    // Events 5 and 6 mark the test status in the header.
    if (md.EREIGNIS == 5 || md.EREIGNIS == 6)
        k.VERSUCHSSTATUS = true;

    const int nr = md.BAUTEILNR;
    r.bauteil = IstAktivesBauteil(nr);
    // Device values are read only for an active device; plant and string values from field 48 on
    // are read for every record.
    if (r.bauteil) {
        md.TEMP_MAX_A = f.scaled(8, 10);
        md.TEMP_MIN_A = f.scaled(9, 10);
        md.TEMP_MAX_B = f.scaled(10, 10);
        md.TEMP_MIN_B = f.scaled(11, 10);
        if (cd) {
            md.TEMP_MAX_C = f.scaled(12, 10);
            md.TEMP_MIN_C = f.scaled(13, 10);
            md.TEMP_MAX_D = f.scaled(14, 10);
            md.TEMP_MIN_D = f.scaled(15, 10);
        }
        md.TEMP_MAX_KK = f.scaled(16, 10);
        md.TEMP_MIN_KK = f.scaled(17, 10);
        md.VF_ANFANG = f.toInt(18);
        md.VF_ENDE = f.toInt(19);
        md.VM_0 = f.scaled(20, 10);
        md.VM_ANFANG = f.scaled(21, 10);
        md.VM_ENDE = f.scaled(22, 10);
        md.VD_0 = f.scaled(23, 10);
        md.VD_ANFANG = f.scaled(24, 10);
        md.VD_ENDE = f.scaled(25, 10);
        md.WT = f.positive(26);
        md.EXPOL_STEIGUNG = f.scaled(27, 10000);
        md.TVM_ANFANG = f.scaled(28, 10);
        md.TVM_0 = f.scaled(29, 10);
        md.TVM_ENDE = f.scaled(30, 10);
        md.DELTA_TVM = f.scaled(31, 10);
        md.TVD_ANFANG = f.scaled(32, 10);
        md.TVD_0 = f.scaled(33, 10);
        md.TVD_ENDE = f.scaled(34, 10);
        md.DELTA_TVD = f.scaled(35, 10);
        md.PV = f.scaled(36, 1000);
        // Only the low 16 bits are kept: 70000 becomes 4464.
        r.funktion2 = f.toInt16(37);
        md.IG = f.scaled(38, 10);
        md.VG = f.toInt(39);
        md.VGETH = f.toInt(40);
        md.RTH_A = f.scaled(41, 1000000);
        md.RTH_B = f.scaled(42, 1000000);
        if (cd) {
            md.RTH_C = f.scaled(43, 1000000);
            md.RTH_D = f.scaled(44, 1000000);
        }
        md.FUNKTION = f.toInt16(45);
        k.GATESPANNUNGEN_BT[size_t(nr)] = f.toInt(46);
        k.VCE_SOLL_BT[size_t(nr)] = f.toInt(47);
        // Field 52 is the device flow, so it belongs to the device block even though it is read
        // after field 47.
        md.DURCHFLUSS_BAUTEIL = f.scaled(52, 10);
        // A record with event 4 sets each reference value only while it is still unset; later
        // event-4 records leave the first reference in place.
        if (md.EREIGNIS == 4) {
            const size_t i = size_t(nr);
            auto setRef = [](double &ref, double v) {
                if (!RefGesetzt(ref))
                    ref = v;
            };
            setRef(k.REF_VF_ANFANG[i], md.VF_ANFANG);
            setRef(k.REF_VF_ENDE[i], md.VF_ENDE);
            setRef(k.REF_RTH_A[i], md.RTH_A);
            setRef(k.REF_RTH_B[i], md.RTH_B);
            setRef(k.REF_VGETH[i], md.VGETH);
            setRef(k.REF_DELTA_TVM[i], md.DELTA_TVM);
            setRef(k.REF_DELTA_TVD[i], md.DELTA_TVD);
            setRef(k.REF_PV[i], md.PV);
            if (cd) {
                setRef(k.REF_RTH_C[i], md.RTH_C);
                setRef(k.REF_RTH_D[i], md.RTH_D);
            }
        }
    }
    md.SUMMENSTROM = f.scaled(48, 10);
    md.SPANNUNG = f.scaled(49, 10);
    md.TEMP_STRANG = f.scaled(50, 10);
    md.TEMP_KUEHLWASSER = f.scaled(51, 10);
    md.DURCHFLUSS_STRANG = f.scaled(53, 10);
    md.TEMP_VORLAUF = f.scaled(54, 10);
    md.KLIMA_AKTIV = f.toInt(55) == 1;
    md.KLIMA_TEMPERATUR = f.scaled(56, 10);
    md.KLIMA_FEUCHTE = f.scaled(57, 10);
    md.DRUCK_STRANG = f.scaled(58, 10);
    return r;
}

void BenchLink::setDataModule(TDMVelka *dm)
{
    // Old connections are removed so a replaced data module no longer reports into this link.
    if (m_speicherVerbindung)
        disconnect(m_speicherVerbindung);
    if (m_journalVerbindung)
        disconnect(m_journalVerbindung);
    m_dm = dm;
    if (dm) {
        m_speicherVerbindung = connect(
            dm->Messdatenspeicher(), &TMessdatenSpeicher::gespeichert, this, &BenchLink::speicherErgebnis);
        m_journalVerbindung = connect(
            dm->Messdatenspeicher(), &TMessdatenSpeicher::journalZustand, this, &BenchLink::journalZustand);
    }
}

void BenchLink::journalZustand(bool ok, const QString &text)
{
    // An empty text means the journal is fine. nachholenAktiv and start test this text, while
    // fetching itself asks journalAufnahmebereit.
    m_journalFehler = ok ? QString() : text;
    if (ok) {
        WriteProgramLog(LogDB, QStringLiteral("Messjournal wieder schreibbar: Datensätze werden wieder abgeholt"));
    } else {
        // The bench keeps its records meanwhile; status polls go on.
        WriteProgramLog(LogDB, QStringLiteral("Keine Datensätze mehr abgeholt: ") + text);
        emit queueMail(anlage.tabellen.ErrorHeader, QStringLiteral("Messdaten werden nicht abgeholt: ") + text);
    }
    emit errorLabelChanged();
    emit journalStateChanged(ok, m_journalFehler);
}

bool BenchLink::journalAufnahmebereit()
{
    // Without a data module records are fetched anyway; auswertenD only logs that nothing is
    // stored.
    if (!m_dm)
        return true;
    return m_dm->Messdatenspeicher()->aufnahmebereit();
}

void BenchLink::datensatzAblehnen(char letter, const BenchFields &f, const QString &grund)
{
    WriteProgramLog(
        LogEX, QStringLiteral("Datensatz ") + QLatin1Char(letter) + QStringLiteral(" verworfen: ") + grund);
    if (!m_dm)
        return;
    // Rebuilds the body as letter plus comma-joined fields, without the terminator; a follow-up
    // marker stays at the end of the last field.
    QByteArray roh(1, letter);
    for (int i = 1; i <= f.count(); ++i) {
        if (i > 1)
            roh += ',';
        roh += f.raw(i);
    }
    m_dm->Messdatenspeicher()->DatensatzAblehnen(QString::fromLatin1(roh), grund);
}

void BenchLink::auswertenD(const BenchFields &f)
{
    // Cleared first, so a refused record is not fetched again until a status record or a stored
    // record sets the flag.
    m_datenWartet = false;
    QString grund;
    if (!DatensatzPlausibel(f, &grund)) {
        // Storing it would put values into the wrong columns; the bench offers a record again as
        // long as its status says data are waiting. Its text is kept for the operator.
        datensatzAblehnen('D', f, grund);
        return;
    }
    const TDatensatzInhalt r = DatensatzLesen(f, ProgrammOptionen().Use_Temp_CD, m_md, *m_kopf,
        [this](int code) { return anlage.CodeText(code, true); });
    // A record of another test makes the counter from the last status meaningless for this one.
    if (m_md.AUFTRAGKEY != m_benchKey)
        m_benchZaehler = 0; // the counter of the last status belongs to another test
    m_benchKey = m_md.AUFTRAGKEY;
    if (r.bauteil)
        m_funktion2 = r.funktion2;
    const int zaehler = r.zaehler;
    const bool bauteil = r.bauteil;
    TVersuchskopfDaten &k = *m_kopf;

    // versuchLaden may load a different test into the header, so the header is dereferenced again
    // below rather than through k.
    if (benchHasTest() && m_benchKey != k.AUFTRAGKEY) {
        if (versuchLaden)
            versuchLaden(m_benchKey);
        emit statusChanged();
    }
    TVersuchskopfDaten &h = *m_kopf;
    h.ANZAHLZYKLENBISHER = m_md.ZYKLUSNR;
    // The start time is taken while the header still counts 1 record, before the count is raised
    // below. The count only ever grows to the record's counter.
    if (h.ANZAHLDATENSAETZE == 1)
        h.VERSUCHSSTART = m_md.ZEITPUNKT;
    if (h.ANZAHLDATENSAETZE < zaehler)
        h.ANZAHLDATENSAETZE = zaehler;

    int result = SpeichernNichts;
    if (m_dm) {
        // The row before the counters that count it.
        result = bauteil ? m_dm->MessdatensatzSpeichern(m_md) : m_dm->EreignisSpeichern(m_md);
        m_dm->ZaehlerSpeichern(h);
    } else {
        WriteProgramLog(LogDB, QStringLiteral("Keine Datenbank: Datensatz nicht gespeichert"));
    }
    emit headerChanged();
    if (result == SpeichernNichts)
        zeigeFehler(QStringLiteral("Daten nicht gespeichert"));
    // Otherwise the storage thread reports the result (speicherErgebnis).

    // Records the bench counted before its last status are certainly waiting: the next one is
    // fetched at once, without a status poll in between (status polls keep their own spacing).
    m_datenWartet = benchHasTest() && m_benchZaehler > m_kopf->ANZAHLDATENSAETZE;
    m_datenAusZaehler = m_datenWartet;
    m_rueckstand = m_datenWartet || m_messkurveWartet || m_extrapolWartet;
}

void BenchLink::speicherErgebnis(const TMessdatensatz &md, int result)
{
    // Only a database failure is logged, with the key fields of the row that failed; other results
    // need nothing here.
    if (result == SpeichernDbFehler) {
        WriteProgramLog(LogDB, QStringLiteral("PAUFTRAGKEY ") + QString::number(md.AUFTRAGKEY));
        WriteProgramLog(LogDB, QStringLiteral("PZYKLUSNR ") + QString::number(md.ZYKLUSNR));
        WriteProgramLog(
            LogDB, QStringLiteral("PZEITPUNKT ") + md.ZEITPUNKT.date().toString(QStringLiteral("ddMMyyyy")));
        WriteProgramLog(LogDB, QStringLiteral("PEREIGNISNR ") + QString::number(md.EREIGNIS));
        WriteProgramLog(LogDB, QStringLiteral("PEREIGNISTEXT ") + md.EREIGNISTEXT);
        WriteProgramLog(LogDB, QStringLiteral("PBauteilnr ") + QString::number(md.BAUTEILNR));
        WriteProgramLog(LogDB, QStringLiteral("PStrang ") + QString::number(md.STRANG));
        WriteProgramLog(LogDB, QStringLiteral("PSTROM ") + QString::number(md.SUMMENSTROM, 'f', 0));
        WriteProgramLog(LogDB, QStringLiteral("PSPANNUNG ") + QString::number(md.SPANNUNG, 'f', 0));
    }
}

void BenchLink::kaliPunkt(int nr, bool tD, double temp, double spannung)
{
    TVersuchskopfDaten &k = *m_kopf;
    // Every device gets its line in the list of its kind, and the whole list so far is written to
    // the test's file.
    QStringList &zeilen = tD ? m_kali->ZeilenTd : m_kali->ZeilenTvm;
    zeilen << QString::number(nr) + QLatin1Char(';') + FixText(1, temp) + QLatin1Char(';')
            + FixText(1, spannung);
    // Only active devices get the point in their curve, and a full curve drops it with a log line.
    if (IstAktivesBauteil(nr)) {
        TKalibrierkurve &kurve = tD ? k.KALI_TD[size_t(nr)] : k.KALI_TVM[size_t(nr)];
        if (!KurvenpunktEinfuegen(kurve, temp, spannung))
            WriteProgramLog(
                LogEX, QStringLiteral("Kalibrierkurve voll, Punkt verworfen: Bauteil ") + BauteilText(nr));
    }
    // Without a test number there is no directory to write the calibration file into.
    if (!k.VERSUCHSNR.trimmed().isEmpty()) {
        VersuchsverzeichnisAnlegen(k.VERSUCHSNR);
        KalibrierdatenSchreiben(k.VERSUCHSNR, zeilen, m_kali->Parameter, tD);
    }
}

void BenchLink::auswertenH(const BenchFields &f)
{
    TVersuchskopfDaten &k = *m_kopf;
    const bool beide = ProgrammOptionen().Use_TempVmandDiode;
    // The calibration poll H is answered; a later status record decides whether another is needed.
    m_kalibrierstatus = 0;
    m_kali->Parameter = kaliParameter ? kaliParameter() : m_kali->Parameter;
    m_kali->Parameter.Gueltig = true;
    const int n = AnzahlBauteilPositionen();
    const int methode = k.CHIP_TEMP;
    for (int e = 1; e <= n; ++e) {
        const int nr = BauteilNrAusPosition(e);
        // Each position has four fields: a tVm temperature and voltage, then a diode temperature
        // and voltage. Position 2 uses fields 5..8.
        const double t1 = f.scaled(4 * e - 3, 10), v1 = f.scaled(4 * e - 2, 10);
        // CHIP_TEMP 0 means tVm, 1 diode, 2 both. Without the two-method option, method 1 stores
        // the first pair as diode data.
        if (beide) {
            if (methode == 0 || methode == 2)
                kaliPunkt(nr, false, t1, v1);
            if (methode == 1 || methode == 2)
                kaliPunkt(nr, true, f.scaled(4 * e - 1, 10), f.scaled(4 * e, 10));
        } else if (methode == 0) {
            kaliPunkt(nr, false, t1, v1);
        } else if (methode == 1) {
            kaliPunkt(nr, true, t1, v1);
        }
        emit calibrationChanged();
    }
    emit calibrationChanged();
    // The field after the last position asks, with 1, for the test to be saved.
    if (f.toInt(4 * n + 1) == 1) {
        if (versuchSpeichern)
            versuchSpeichern();
        emit headerChanged();
    }
}

int BenchLink::speichereKurve()
{
    return m_dm ? m_dm->AbkuehlkurveSpeichern(m_akk) : SpeichernNichts;
}

void BenchLink::auswertenKurve(const BenchFields &f, bool extrapoliert)
{
    TVersuchskopfDaten &k = *m_kopf;
    const bool beide = ProgrammOptionen().Use_TempVmandDiode;
    if (extrapoliert)
        m_extrapolWartet = false;
    else
        m_messkurveWartet = false;

    TAbkuehlkurve &a = m_akk;
    a.AUFTRAGKEY = f.toInt(1);
    // The bench key is taken from the curve as well, so the next status compares against it.
    m_benchKey = a.AUFTRAGKEY;
    a.ZEITPUNKT = f.dateTime(2);
    const int pos = f.toInt(3);
    // Positions 1..29 are mapped to devices and any other gives 0. Such a curve is still parsed
    // and then refused below.
    a.BAUTEILNR = (pos >= 1 && pos <= 29) ? BauteilNrAusPosition(pos) : 0;
    const int nr = a.BAUTEILNR;
    a.ZYKLUSNR = f.toInt(4);
    a.ZTH = f.toInt(5) == 1;
    a.TD = f.toInt(6) == 1;
    a.PV = f.scaled(7, 1000);
    a.STROM = f.scaled(8, 10);
    // The count never exceeds the values the record carries, so a wrong count cannot make the
    // arrays grow beyond the received text.
    int anzahl = f.toInt(9);
    // Measured curves carry one value per field from field 10. Extrapolated curves carry five fit
    // results in 10..14, then temperature pairs from 15. Example: an extrapolated record with 20
    // fields holds (20 - 13) / 2 = 3 pairs at 15/16, 17/18 and 19/20.
    const int vorhanden = extrapoliert ? qMax(0, (f.count() - 14 + 1) / 2) : qMax(0, f.count() - 9);
    if (anzahl < 0 || anzahl > vorhanden) {
        WriteProgramLog(
            LogEX, QStringLiteral("Abkühlkurve: Anzahl %1 auf %2 Werte begrenzt").arg(anzahl).arg(vorhanden));
        anzahl = qBound(0, anzahl, vorhanden);
    }
    a.ANZAHLWERTE = anzahl;
    a.WERTE_MV.resize(anzahl);
    a.WERTE_TEMP.resize(anzahl);

    // After an axis reset the first value sets both ends; later values only widen the range. Axes
    // without auto scaling are left alone.
    auto spannungExtrem = [this](double v) {
        if (!achsen.autoSpannung)
            return;
        if (achsen.spannungZurueckgesetzt) {
            achsen.spannungMax = achsen.spannungMin = v;
            achsen.spannungZurueckgesetzt = false;
        } else {
            achsen.spannungMax = qMax(achsen.spannungMax, v);
            achsen.spannungMin = qMin(achsen.spannungMin, v);
        }
    };
    auto temperaturExtrem = [this](double t) {
        if (!achsen.autoTemperatur)
            return;
        if (achsen.temperaturZurueckgesetzt) {
            achsen.temperaturMax = achsen.temperaturMin = t;
            achsen.temperaturZurueckgesetzt = false;
        } else {
            achsen.temperaturMax = qMax(achsen.temperaturMax, t);
            achsen.temperaturMin = qMin(achsen.temperaturMin, t);
        }
    };

    if (!extrapoliert) {
        a.DIFF_TJ = a.MAX_FEHLER = a.MAX_FEHLER_TEMP = 0;
        a.WURZEL_T = false;
        for (int i = 0; i < anzahl; ++i) {
            const double mv = f.scaled(10 + i, 10);
            // The measured voltage is turned into a temperature through the device's calibration
            // curve for tVm or diode.
            const double t = KalibrierkurveAuswerten(k, nr, a.TD, mv);
            a.WERTE_MV[i] = mv;
            a.WERTE_TEMP[i] = t;
            spannungExtrem(mv);
            temperaturExtrem(t);
        }
        // The time axis grows to the sample time of the last value; a count beyond the table
        // leaves it alone.
        if (anzahl >= 1 && anzahl <= abtastzeiten.size())
            achsen.zeitMax = qMax(achsen.zeitMax, abtastzeiten.at(anzahl - 1));
    } else {
        a.WURZEL_T = true;
        a.DIFF_TJ = f.scaled(10, 10);
        a.MAX_FEHLER = f.scaled(11, 10);
        a.MAX_FEHLER_TEMP = f.scaled(12, 10);
        a.P1_MUES = f.scaled(13, 10);
        a.P2_MUES = f.scaled(14, 10);
        // Diode curves use columns 3 and 4 when both methods run; every other curve uses 1 and 2.
        const int spalte = (beide && a.TD) ? 3 : 1;
        emit fitResult(pos, spalte, FixText(1, a.DIFF_TJ) + QStringLiteral(" °C"));
        // The second column shows the largest fit error in °C or in mV, depending on tempZeigen.
        emit fitResult(pos, spalte + 1,
            tempZeigen ? FixText(1, a.MAX_FEHLER_TEMP) + QStringLiteral(" °C")
                       : FixText(1, a.MAX_FEHLER) + QStringLiteral(" mV"));
        for (int i = 0; i < anzahl; ++i) {
            const double mv = f.scaled(15 + 2 * i, 10);
            const double t = f.scaled(16 + 2 * i, 10);
            a.WERTE_MV[i] = mv;
            a.WERTE_TEMP[i] = t;
            spannungExtrem(mv);
            temperaturExtrem(t);
        }
    }

    // The curve has already widened the axes; only storing and emitting are skipped.
    if (nr < 1 || nr > 29) {
        datensatzAblehnen(
            extrapoliert ? 'N' : 'I', f, QStringLiteral("Abkühlkurve ohne Bauteil (Position %1)").arg(pos));
        return;
    }
    const bool diode = beide && a.TD;
    // art indexes the last-cycle table: 0 measured tVm, 1 extrapolated tVm, 2 measured diode, 3
    // extrapolated diode. partner is the other of measured and extrapolated for the same sensor.
    const int art = (diode ? 2 : 0) + (extrapoliert ? 1 : 0);
    const int partner = (diode ? 2 : 0) + (extrapoliert ? 0 : 1);
    bool speichern = a.ZTH;
    // Zth curves are always stored. Otherwise, in mode 3 with a recording interval, a curve is
    // stored in three cases: when none of its kind has been stored, when its partner was stored
    // for the same cycle (keeping pairs together), or when the interval has passed. Example:
    // interval 10, last stored cycle 100: 109 is skipped and 110 stored.
    if (!speichern && anlage.modus() == 3 && k.DATENAUFZEICHNUNG > 0) {
        const int letzter = m_letzterZyklus[size_t(art)][size_t(nr)];
        speichern = letzter == 0 || m_letzterZyklus[size_t(partner)][size_t(nr)] == a.ZYKLUSNR
            || a.ZYKLUSNR - letzter >= k.DATENAUFZEICHNUNG;
    }
    if (speichern) {
        speichereKurve();
        m_letzterZyklus[size_t(art)][size_t(nr)] = a.ZYKLUSNR;
    }
    TKurvenSlot slot;
    // A Zth curve has its own slot whatever its sensor; otherwise the slot depends on sensor and
    // kind.
    if (a.ZTH)
        slot = extrapoliert ? TKurvenSlot::ZthExtrapoliert : TKurvenSlot::ZthGemessen;
    else if (diode)
        slot = extrapoliert ? TKurvenSlot::ExtrapoliertTd : TKurvenSlot::GemessenTd;
    else
        slot = extrapoliert ? TKurvenSlot::ExtrapoliertTvm : TKurvenSlot::GemessenTvm;
    emit curveReceived(a, slot);
}

// ---------------------------------------------------------------------------------------------
// Status record

void BenchLink::fehlerlabelNeu()
{
    // The label is redrawn with the header's limit state, and positions are shown as device
    // numbers.
    anlage.RedrawErrorLabel(m_kopf->LIMITS_AKTIV, [](int pos) { return BauteilNrAusPosition(pos); });
    emit errorLabelChanged();
}

void BenchLink::zNachlauf(int bauteil, const QDateTime &zeit, int strang)
{
    // An invalid time falls back to the last plant clock. Device, second and string are kept so
    // that a repeated status in the same second adds no duplicate chart points.
    emit timeWindowAdvance(zeit.isValid() ? zeit : m_anlagenwerte.Uhrzeit);
    m_letztesBauteil = bauteil;
    m_letzteSekunde = (zeit.isValid() ? zeit : m_anlagenwerte.Uhrzeit).time().second();
    m_letzterStrang = strang;
}

// Evaluates the status record Z in numbered blocks. The Nachlauf guard runs zNachlauf on every
// exit from here, including the early return after an invalid field 16 and any exception.
void BenchLink::auswertenZ(const BenchFields &f)
{
    const TProgrammOptionen &o = ProgrammOptionen();
    TStatussatz &z = m_z;
    StatussatzLesen(f, o.Use_Temp_CD, einstellungen.useSolltempAnzeigen, z);
    TAnlagenwerte &w = m_anlagenwerte;
    struct Nachlauf {
        BenchLink &l;
        const TStatussatz &z;
        ~Nachlauf() { l.zNachlauf(z.Bauteil, z.Uhrzeit, z.AktiverStrang); }
    } nachlauf { *this, z };

    // 1, 2: stamps and clock
    m_lastStatus = nowMs();
    w.Uhrzeit = z.Uhrzeit;
    w.UhrzeitText = z.UhrzeitText;
    // Whole seconds between the bench clock and the PC clock, both local times.
    const QDateTime pc = pcZeit();
    // Example: a bench at 23:59:59 on one day and a PC at 00:00:02 on the next give 86400 - 86397
    // = 3 s. That is more than 2, so the next tick sends the PC clock.
    const qint64 diff
        = qint64(z.Uhrzeit.date().daysTo(pc.date())) * 86400 + z.Uhrzeit.time().secsTo(pc.time());
    m_uhrAbweichend = diff > 2 || diff < -2;
    // 3, 4: plant status and operating mode
    anlage.SetPlantStatus(z.Anlagenstatus);
    if (einstellungen.useHVModus)
        m_hv = anlage.status() == 3;
    anlage.SetOperatingMode(z.Betriebsart);
    // 5: plant values, calibration state, bench test key
    w.Netzteile = z.Netzteile;
    m_benchKey = z.BenchKey;
    m_kalibrierstatus = z.Kalibrierstatus;
    w.AktiverStrang = z.AktiverStrang;
    w.AktivesBauteil = z.AktivesBauteil;
    // 6: code of the bench
    if (anlage.SetBenchCode(z.Code, z.CodePosition))
        fehlerlabelNeu();
    // 7: CAN status line
    w.CanStatus = z.CanStatus;
    w.CanFarbe = z.CanFarbe;
    // 8: LEDs, cooling system, counters
    w.LEDs = z.LEDs;
    w.Kuehlsystem = z.Kuehlsystem;
    // Without a valid field 16, the request flags, live values and chart points keep their last
    // state, and the status is not marked fresh.
    if (!z.Feld16Gueltig) {
        WriteProgramLog(LogEX, QStringLiteral("Statussatz: Feld 16 ungültig: ") + f.text(16));
        return; // the rest of the record is not evaluated; the time window still advances
    }
    w.KuehlStoerung = z.KuehlStoerung;
    w.Pumpe = z.Pumpe;
    w.RauchmelderOK = z.RauchmelderOK;
    w.RauchAlarm = z.RauchAlarm;
    w.DSCounter2 = z.DSCounter2;
    w.DSCounter = z.DSCounter;
    TVersuchskopfDaten &k0 = *m_kopf;
    if (benchHasTest() && m_benchKey != k0.AUFTRAGKEY && versuchLaden)
        versuchLaden(m_benchKey);
    TVersuchskopfDaten &k = *m_kopf;
    // 9: curve requests
    m_messkurveWartet = z.MesskurveWartet;
    m_extrapolWartet = z.ExtrapolKurveWartet;
    // 10: device block
    QVector<TChartPunkt> &punkte = m_punkte;
    punkte.clear();
    punkte.reserve(48);
    const int nr = z.Bauteil;
    if (IstAktivesBauteil(nr)) {
        LivewerteUebernehmen(z, m_live[size_t(nr)]);
        const QChar r = k.REGELUNG;
        // Gate voltages are taken from the bench only after they were sent for this test, and only
        // under regulation B, C or E.
        if (benchHasTest() && m_gatesGesendet
            && (r == QLatin1Char('B') || r == QLatin1Char('C') || r == QLatin1Char('E'))) {
            k.GATESPANNUNGEN_BT[size_t(nr)] = z.Gatespannung;
            emit gateVoltageChanged(nr, z.Gatespannung);
        }
        if (nr > 0 && benchHasTest() && r == QLatin1Char('H'))
            k.VCE_SOLL_BT[size_t(nr)] = z.VceSoll;
        emit liveValuesChanged(nr);
        // A status with the same device, second and string as the last one adds no device points;
        // the same rule holds for plant points below with the active device.
        if (anlage.modus() != 0
            && !(m_letztesBauteil == nr && m_letzteSekunde == z.Uhrzeit.time().second()
                && m_letzterStrang == z.AktiverStrang))
            geraetePunkte(z, punkte);
    }
    // 11: plant and string values
    w.Strom = z.Strom;
    w.Spannung = z.Spannung;
    w.Systemtemperatur = z.Systemtemperatur;
    w.Strang = z.Strang;
    w.TotZweig = z.TotZweig;
    if (z.MitSolltemperatur)
        w.Solltemperatur = z.Solltemperatur;
    w.Wert86 = z.Wert86;
    w.Wert87 = z.Wert87;
    // 12: plant chart points
    if (anlage.modus() != 0
        && !(m_letztesBauteil == z.AktivesBauteil && m_letzteSekunde == z.Uhrzeit.time().second()
            && m_letzterStrang == z.AktiverStrang))
        anlagenPunkte(z, punkte);
    if (!punkte.isEmpty())
        emit chartPoints(z.Uhrzeit, punkte);
    // 13: status fresh, data-record request
    m_statusFrisch = true;
    // Fetching is due while the bench counts more records than the header holds. The fresh counter
    // ends any counter-driven chain begun in auswertenD.
    m_datenWartet = benchHasTest() && z.DSCounter > k.ANZAHLDATENSAETZE;
    m_benchZaehler = benchHasTest() ? z.DSCounter : 0;
    m_datenAusZaehler = false;
    m_rueckstand = m_datenWartet || m_messkurveWartet || m_extrapolWartet;
}

void BenchLink::geraetePunkte(const TStatussatz &z, QVector<TChartPunkt> &p)
{
    const TProgrammOptionen &o = ProgrammOptionen();
    const TVersuchskopfDaten &k = *m_kopf;
    const int nr = z.Bauteil;
    const TLivewerte &l = m_live[size_t(nr)];
    const size_t i = size_t(nr);
    // Each point names its series, an optional channel and the device number, so the chart can
    // keep one line per device and channel.
    auto add = [&](const QString &serie, double wert, const QString &kanal = QString()) {
        p.append(TChartPunkt { serie, kanal, nr, wert });
    };
    const QString tmax = QStringLiteral("Temp_Max_"), tmin = QStringLiteral("Temp_Min_");
    add(tmax, l.TEMP_MAX_A, QStringLiteral("A"));
    add(tmin, l.TEMP_MIN_A, QStringLiteral("A"));
    add(tmax, l.TEMP_MAX_B, QStringLiteral("B"));
    add(tmin, l.TEMP_MIN_B, QStringLiteral("B"));
    add(tmax, l.TEMP_MAX_KK, QStringLiteral("KK"));
    add(tmin, l.TEMP_MIN_KK, QStringLiteral("KK"));
    if (o.Use_Temp_CD) {
        add(tmax, l.TEMP_MAX_C, QStringLiteral("C"));
        add(tmin, l.TEMP_MIN_C, QStringLiteral("C"));
        add(tmax, l.TEMP_MAX_D, QStringLiteral("D"));
        add(tmin, l.TEMP_MIN_D, QStringLiteral("D"));
    }
    add(QStringLiteral("Pv_"), l.PV);
    add(QStringLiteral("Vf_Anf_"), l.VF_ANFANG);
    add(QStringLiteral("Vf_End_"), l.VF_ENDE);
    add(QStringLiteral("Vm_Anf_"), l.VM_ANFANG);
    add(QStringLiteral("Vm_End_"), l.VM_ENDE);
    const bool kali = KalibrierungVollstaendig(k);
    // Temperatures from voltages are charted only once the calibration is complete.
    if (kali) {
        add(QStringLiteral("tVm_Anf_"), l.TVM_ANFANG);
        add(QStringLiteral("tVm_End_"), l.TVM_ENDE);
        add(QStringLiteral("Delta_tVm_"), l.DELTA_TVM);
    }
    add(QStringLiteral("Ig_"), l.IG);
    add(QStringLiteral("Vg_"), l.VG);
    if (o.Use_TempVmandDiode && k.CHIP_TEMP > 0) {
        add(QStringLiteral("VD_Anf_"), l.VD_ANFANG);
        add(QStringLiteral("VD_End_"), l.VD_ENDE);
        if (kali) {
            add(QStringLiteral("tVD_Anf_"), l.TVD_ANFANG);
            add(QStringLiteral("tVD_End_"), l.TVD_ENDE);
            add(QStringLiteral("Delta_tVD_"), l.DELTA_TVD);
        }
    }
    add(QStringLiteral("Rth*A_"), l.RTH_A);
    add(QStringLiteral("Rth*B_"), l.RTH_B);
    if (o.Use_Temp_CD) {
        add(QStringLiteral("Rth*C_"), l.RTH_C);
        add(QStringLiteral("Rth*D_"), l.RTH_D);
    }
    // A percentage is added only with a set, non-zero reference: 0.55 against a reference of 0.5
    // gives 110.
    auto prozent = [&](const QString &serie, double wert, double ref) {
        if (RefGesetzt(ref) && ref != 0)
            add(serie, wert * 100.0 / ref);
    };
    prozent(QStringLiteral("Rth*A%_"), l.RTH_A, k.REF_RTH_A[i]);
    prozent(QStringLiteral("Rth*B%_"), l.RTH_B, k.REF_RTH_B[i]);
    if (o.Use_Temp_CD) {
        prozent(QStringLiteral("Rth*C%_"), l.RTH_C, k.REF_RTH_C[i]);
        prozent(QStringLiteral("Rth*D%_"), l.RTH_D, k.REF_RTH_D[i]);
    }
    prozent(QStringLiteral("Vf_End%_"), l.VF_ENDE, k.REF_VF_ENDE[i]);
    prozent(QStringLiteral("VFfAnf%_"), l.VF_ANFANG, k.REF_VF_ANFANG[i]);
    // The last point belongs to no device (0) and carries the Rth rise; RTH_ABS_PROZ chooses
    // between two series names.
    p.append(TChartPunkt { k.RTH_ABS_PROZ == 0 ? QStringLiteral("serRthOT") : QStringLiteral("SerRTHpOT"),
        QString(), 0, k.RTH_ANSTIEG_OT });
}

void BenchLink::anlagenPunkte(const TStatussatz &z, QVector<TChartPunkt> &p)
{
    const int s = z.AktiverStrang;
    // The summed current is charted only for an active string 1..3 that holds devices.
    if (s >= 1 && s <= 3 && BauteileImStrang(s) > 0)
        p.append(TChartPunkt { QStringLiteral("Summenstrom_S"), QString(), s, z.Strom });
    p.append(TChartPunkt { QStringLiteral("Kühlsystem"), QString(), 0, z.Systemtemperatur });
    // Strings without devices get no supply, return or flow points.
    for (int t = 1; t <= 3; ++t) {
        if (BauteileImStrang(t) <= 0)
            continue;
        const TStrangwerte &sw = z.Strang[size_t(t)];
        p.append(TChartPunkt { QStringLiteral("Vorlauf_S"), QString(), t, sw.Vorlauf });
        p.append(TChartPunkt { QStringLiteral("Rücklauf_S"), QString(), t, sw.Ruecklauf });
        p.append(TChartPunkt { QStringLiteral("Durchfluss_S"), QString(), t, sw.Durchfluss });
    }
}

// ---------------------------------------------------------------------------------------------
// Poll cycle

void BenchLink::ConnTimerTimer()
{
    // The single-shot use keeps ticks from overlapping: the timer stays stopped while this tick
    // runs the event loop and is started again at the end.
    m_connTimer.stop();
    if (Terminating())
        return;
    QCoreApplication::processEvents();
    // Alternates "\" and "/" so the display shows that ticks are running.
    m_lt = m_lt == QStringLiteral("\\") ? QStringLiteral("/") : QStringLiteral("\\");
    emit activityToggled(m_lt);
    const qint64 now = nowMs();
    m_lastTick = now;
    const qint64 seitStatus = now - m_lastStatus;
    const qint64 seitEmpfang = now - m_lastReceipt;

    if (linkUp()) {
        try {
            if (busy()) {
                // With nothing received for longer than the timeout, the link is dropped. The
                // marks show receiving, answer pending, calibration sending and profile sending as
                // Y or N.
                if (seitEmpfang > einstellungen.timeoutMs) {
                    const QString marks = QString(yn(m_receiving)) + yn(m_framer.answerPending())
                        + yn(m_sendingC) + yn(m_sendingF);
                    m_framer.clearAwaited();
                    WriteProgramLog(LogS, QStringLiteral("Socket schließen wegen Timeout (01) ") + marks);
                    m_socket->abort(); // the close handler runs from the disconnected signal
                }
            } else {
                bool gesendet = false;
                // A button deferred by laufbefehlBeginnen during a data event is clicked now and
                // uses up this tick's command.
                if (m_pending) {
                    const char b = m_pending;
                    if (buttonEnabled && clickButton && buttonEnabled(b)) {
                        m_pending = 0; // the handler runs as a fresh click
                        clickButton(b);
                        gesendet = true;
                    } else {
                        // A request whose button is disabled would block every poll: drop it.
                        WriteProgramLog(LogEX,
                            QStringLiteral("BTN ") + QLatin1Char(b)
                                + QStringLiteral(" verworfen (Schaltfläche gesperrt)"));
                        m_pending = 0;
                    }
                }
                // Records are fetched only while the journal can take them: every fetched record
                // is acknowledged by the next command, so it must be safe on disk by then.
                bool abholen = (m_extrapolWartet || m_messkurveWartet || m_datenWartet)
                    && journalAufnahmebereit();
                // Records fetched back to back on the bench's counter leave a turn after each record
                // to a due status poll (it brings the curve flags and a new counter), a calibration
                // poll or the clock.
                const bool kette = m_datenAusZaehler && !m_extrapolWartet && !m_messkurveWartet;
                // Example: a D was just fetched on the counter and a status poll is due. Because
                // the last command began with D, this tick sends no D, so Z, H or the clock goes
                // out, and the chain may resume after it.
                const bool anderesFaellig = seitStatus > einstellungen.frequenzZMs || m_kalibrierstatus == 1
                    || m_uhrAbweichend;
                if (abholen && kette && anderesFaellig && m_letzterBefehl.startsWith(QLatin1Char('D')))
                    abholen = false;
                if (!gesendet) {
                    // Priority order: extrapolated curve, measured curve, data record,
                    // calibration, confirmed set temperature, clock, then the status poll once its
                    // interval has passed.
                    if (abholen && m_extrapolWartet)
                        SendCommand(benchcmd::Poll('N'));
                    else if (abholen && m_messkurveWartet)
                        SendCommand(benchcmd::Poll('I'));
                    else if (abholen && m_datenWartet)
                        SendCommand(benchcmd::Poll('D'));
                    else if (m_kalibrierstatus == 1)
                        SendCommand(benchcmd::Poll('H'));
                    else if (einstellungen.useSolltempAnzeigen && m_kalibrierstatus == 2 && solltempErreicht
                        && solltempErreicht()
                        && !(m_letzterBefehl.startsWith(QLatin1Char('J'))
                            && seitStatus > einstellungen.frequenzZMs))
                        // Confirmed set temperature. A due status poll still gets every other turn,
                        // or the calibration state could never leave 2.
                        SendCommand(benchcmd::Poll('J'));
                    else if (m_uhrAbweichend) {
                        m_uhrAbweichend = false;
                        SendCommand(benchcmd::Uhrzeit(uhr()));
                    } else if (seitStatus > einstellungen.frequenzZMs)
                        SendCommand(benchcmd::Poll('Z'));
                }
            }
        } catch (const std::exception &) { }
    } else if (seitEmpfang > einstellungen.reconnectAfterMs) {
        const auto st = m_socket->state();
        if (st == QAbstractSocket::UnconnectedState) {
            m_connectStarted = now;
            m_socket->connectToHost(einstellungen.host, einstellungen.port);
        } else if (st != QAbstractSocket::ConnectedState
            && now - m_connectStarted > einstellungen.reconnectAfterMs) {
            // A connect attempt that hangs is given up and tried again.
            m_socket->abort();
            m_connectStarted = now;
            m_socket->connectToHost(einstellungen.host, einstellungen.port);
        }
    }

    // While the bench holds records or curves the next tick follows as soon as the answer is in
    // (one command outstanding as always; status polls keep their spacing).
    const bool nachholen = nachholenAktiv();
    // While catching up, the two 10 ms pauses are skipped so the next command is not delayed.
    if (!nachholen) {
        waitMs(10);
        if (!linkUp())
            emit testSelectorEnable(true);
        waitMs(10);
    }
    if (einstellungen.useKelm)
        emit plantStatusFileDue();
    if (!Terminating()) {
        // An answer already evaluated during this tick lets the next one follow at once.
        const bool sofort = nachholenAktiv() && !m_framer.answerPending();
        // The next tick comes at once if the answer was already evaluated during this tick, after
        // the catch-up interval if catching up, and after the normal interval otherwise.
        m_connTimer.start(sofort ? 0 : nachholen ? einstellungen.nachholenMs : einstellungen.connectionTimerMs);
    }
}

void BenchLink::watchdogTimer()
{
    if (Terminating())
        return;
    // A tick older than 1 s means the timer was lost or stalled. It is restarted, and an awaited
    // answer is given up so the next command need not wait for it.
    if (nowMs() - m_lastTick > 1000) {
        if (!m_connTimer.isActive())
            m_connTimer.start(einstellungen.connectionTimerMs);
        if (m_framer.answerPending()) {
            WriteProgramLog(5,
                QStringLiteral("Watchdog: Antwort ") + QLatin1Char(m_framer.awaited())
                    + QStringLiteral(" aufgegeben"));
            m_framer.clearAwaited();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

void BenchLink::SendCommand(const QString &text)
{
    // Empty text sends nothing and leaves the awaited letter as it is, so callers may pass an
    // optional command such as an empty profile.
    if (Terminating() || !linkUp() || text.isEmpty())
        return;
    QElapsedTimer t;
    t.start();
    // Poll every millisecond, letting the event loop run; an arriving answer ends the wait at once.
    while (m_framer.answerPending() && t.elapsed() <= einstellungen.timeoutMs && !Terminating()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!m_framer.answerPending())
            break;
        if (linkUp())
            m_socket->waitForReadyRead(1); // delivers readyRead, which evaluates the answer
        else
            WaitMs(1);
    }
    // After the timeout the error is shown but the command still goes out, replacing the awaited
    // letter.
    if (m_framer.answerPending() && !Terminating())
        zeigeFehler(QStringLiteral("Timeout ") + QLatin1Char(m_framer.awaited()) + QStringLiteral(" ... "));
    if (Terminating() || !linkUp())
        return;
    // Every command acknowledges the record before it: nothing goes out before the rows of that
    // record are durable in the journal.
    if (m_dm && !m_dm->Messdatenspeicher()->sichern()) {
        WriteProgramLog(LogDB, QStringLiteral("Befehl zurückgehalten, Messjournal nicht gesichert: ") + text);
        return;
    }
    m_socket->write(text.toLatin1());
    m_socket->flush();
    WriteProgramLog(LogO, text);
    m_letzterBefehl = text;
    // The first character becomes the awaited answer letter; a character outside A..Z awaits
    // nothing.
    m_framer.setAwaited(text.at(0).toLatin1());
}

bool BenchLink::laufbefehlBeginnen(char letter)
{
    WriteProgramLog(LogEX, QStringLiteral("BTN ") + QLatin1Char(letter));
    // Inside a data event the click is stored and returns false; the tick clicks the button again
    // later, and the caller then gets true.
    if (m_receiving) {
        m_pending = letter;
        return false;
    }
    m_pending = 0;
    return true;
}

void BenchLink::aufLinkWarten()
{
    // Waits with no time limit. It ends when the answer clears the letter, or when a reset,
    // timeout, watchdog or shutdown clears it.
    while (m_framer.answerPending() && !Terminating())
        waitMs(10);
}

bool BenchLink::ParameterSenden()
{
    TVersuchskopfDaten &k = *m_kopf;
    const TProgrammOptionen &o = ProgrammOptionen();
    if (einstellungen.useStromabSchrittweise)
        SendCommand(benchcmd::Stromab(k, parameterEinstellungen.StromabSchrittweite));
    SendCommand(benchcmd::Abtastzeiten(k, abtastzeiten));
    // The run-time check comes after the current-step and sample-time commands have already been
    // sent.
    if (!benchcmd::LastdauerGenuegt(k)) {
        zeigeFehler(QStringLiteral(" Mindestens 2 Stränge müssen Lastdauer > 0 haben"));
        return false;
    }
    if (einstellungen.netzteilKonfig)
        SendCommand(benchcmd::Netzteile(einstellungen.netzteilAnzahl));
    const int schwelle = einstellungen.bestaetigungStromBeiA;
    // The operator confirms only currents above a threshold of at least 1 A that also exceed the
    // last confirmed current. Example: threshold 100, 120 A confirmed and stored as 120: 120 A is
    // not asked again, 130 A is.
    if (schwelle >= 1 && k.LASTSTROM > schwelle && k.LASTSTROM > m_bestaetigterStrom) {
        const QString frage = QStringLiteral("LASTSTROM beträgt ") + FixText(1, k.LASTSTROM)
            + QStringLiteral(" A.\r\rDiesen Wert verwenden?");
        if (!AskYesNo(frage)) {
            emit laststromAbgelehnt();
            return false;
        }
    }
    m_bestaetigterStrom = int(benchwire::Round(k.LASTSTROM));
    SendCommand(benchcmd::Parameter(k, parameterEinstellungen));
    if (o.Use_Tempsens_Zuordnung)
        SendCommand(benchcmd::Tempzuordnung(k));
    SendCommand(benchcmd::Gatespannungen(k));
    // From now on, status records may update the gate voltages (see auswertenZ).
    m_gatesGesendet = true;
    if (o.Use_NTC_Messung)
        SendCommand(benchcmd::NtcParameter(k));
    const QString l = benchcmd::Referenzwerte(k);
    if (!l.isEmpty())
        SendCommand(l);
    return true;
}

void BenchLink::VorlaufStarten()
{
    TVersuchskopfDaten &k = *m_kopf;
    const TProgrammOptionen &o = ProgrammOptionen();
    // Each active device starts with no stored curve cycles, diode rows only with the two-method
    // option, and with empty fit cells.
    for (int nr : AktiveBauteile()) {
        kurvenZyklenZuruecksetzen(nr, true, o.Use_TempVmandDiode);
        const int pos = PositionAusBauteilNr(nr);
        emit fitResult(pos, 1, QString());
        emit fitResult(pos, 2, QString());
        if (o.Use_TempVmandDiode) {
            emit fitResult(pos, 3, QString());
            emit fitResult(pos, 4, QString());
        }
    }
    Q_UNUSED(k);
    SendCommand(benchcmd::Gatespannungen(*m_kopf));
    m_gatesGesendet = true;
    // The sending flags appear only in the timeout log marks, showing which command block was
    // under way.
    m_sendingC = true;
    for (const QString &c : benchcmd::Kalibrierkurven(*m_kopf))
        SendCommand(c);
    m_sendingC = false;
    const QString f = benchcmd::Profil(*m_kopf);
    m_sendingF = m_kopf->REGELUNG == QLatin1Char('F') && !f.isEmpty();
    SendCommand(f);
    m_sendingF = false;
    if (o.Use_Tempsens_Zuordnung)
        SendCommand(benchcmd::Tempzuordnung(*m_kopf));
    // Requests of the previous state are dropped so no stale fetch follows the run command.
    clearRequests();
    SendCommand(benchcmd::Vorlauf(*m_kopf));
}

void BenchLink::AufzeichnungStarten()
{
    const TProgrammOptionen &o = ProgrammOptionen();
    // Both tVm and diode cycle rows are reset here, whatever the options.
    for (int nr : AktiveBauteile())
        kurvenZyklenZuruecksetzen(nr, true, true);
    SendCommand(benchcmd::Gatespannungen(*m_kopf));
    m_gatesGesendet = true;
    m_sendingC = true;
    for (const QString &c : benchcmd::Kalibrierkurven(*m_kopf))
        SendCommand(c);
    m_sendingC = false;
    const QString f = benchcmd::Profil(*m_kopf);
    m_sendingF = m_kopf->REGELUNG == QLatin1Char('F') && !f.isEmpty();
    SendCommand(f);
    m_sendingF = false;
    if (o.Use_Tempsens_Zuordnung)
        SendCommand(benchcmd::Tempzuordnung(*m_kopf));
    clearRequests();
    SendCommand(benchcmd::Aufzeichnung(*m_kopf));
}

void BenchLink::KalibrierlaufStarten(const TKaliPanelWerte &panel)
{
    SendCommand(benchcmd::Gatespannungen(*m_kopf));
    m_gatesGesendet = true;
    if (ProgrammOptionen().Use_Tempsens_Zuordnung)
        SendCommand(benchcmd::Tempzuordnung(*m_kopf));
    SendCommand(benchcmd::Kalibrierlauf(*m_kopf, panel));
}

void BenchLink::VersuchStoppen()
{
    // The bench code is cleared and pending fetches are dropped before the stop command.
    anlage.ClearBenchCode();
    clearRequests();
    SendCommand(benchcmd::Stoppen());
}

void BenchLink::VersuchAbmelden()
{
    anlage.ClearBenchCode();
    clearRequests();
    SendCommand(benchcmd::Abmelden());
    // Status records no longer update gate voltages until they are sent again.
    m_gatesGesendet = false;
}

void BenchLink::HVModusUmschalten()
{
    // Asks for the opposite of the HV state last seen in a status record.
    SendCommand(benchcmd::HVModus(!m_hv));
}

// ---------------------------------------------------------------------------------------------
// Status display

QStringList StatuszeilenTitel()
{
    const QStringList defaults = { QStringLiteral("DSCOUNTER"), QStringLiteral("RAUCHMELDER"),
        QStringLiteral("KÜHLSYSTEM"), QStringLiteral("STROM"), QStringLiteral("SPANNUNG"),
        QStringLiteral("SYSTEM-TEMP."), QString(10, QLatin1Char(' ')), QStringLiteral("Strang aktiv"),
        QStringLiteral("Netzteile"), QStringLiteral("Temp Totzweig") };
    QStringList out;
    // Each default can be replaced in the INI by keys Feld_01..Feld_10, with the number padded to
    // two digits.
    for (int i = 0; i < defaults.size(); ++i)
        out << ReadIniString(QStringLiteral("Statuszeile"),
            QStringLiteral("Feld_%1").arg(i + 1, 2, 10, QLatin1Char('0')), defaults.at(i));
    return out;
}

TStatusanzeige BenchLink::RefreshStatusDisplay()
{
    TStatusanzeige a;
    const bool up = linkUp();
    const TVersuchskopfDaten &k = *m_kopf;
    const TAnlagenwerte &w = m_anlagenwerte;
    a.labels = anlage.StatusLabels(up, einstellungen.useHVModus);
    a.benchHatVersuch = benchHasTest();
    a.versuchsnr = benchHasTest() ? k.VERSUCHSNR : QString();
    a.uhrzeitAktiv = up && w.Uhrzeit.isValid();
    a.uhrzeit = a.uhrzeitAktiv ? w.UhrzeitText : QStringLiteral("--:--");
    // An empty LED string shows no LEDs. Otherwise 11 LEDs are shown, 3 for a '1' and 4 for
    // anything else, including positions past the end of the string.
    if (!w.LEDs.isEmpty())
        for (int i = 0; i < 11; ++i)
            a.leds << (i < w.LEDs.size() && w.LEDs.at(i) == QLatin1Char('1') ? 3 : 4);
    a.canStatus = w.CanStatus;
    a.canFarbe = w.CanFarbe;

    QStringList &z = a.statuszeile;
    z << QString::number(w.DSCounter) + QStringLiteral(" / ") + QString::number(w.DSCounter2);
    z << (w.RauchmelderOK ? QStringLiteral("OK") : QString()) + QLatin1Char(' ')
            + (w.RauchAlarm ? QStringLiteral("Alarm") : QString());
    z << (w.Kuehlsystem.isNull() ? QString() : QString(w.Kuehlsystem)) + QLatin1Char(' ')
            + (w.KuehlStoerung ? QStringLiteral("Störung") : QString()) + QLatin1Char(' ')
            + (w.Pumpe ? QStringLiteral("Pumpe") : QString());
    z << FixText(1, w.Strom) + QStringLiteral(" A") << FixText(1, w.Spannung) + QStringLiteral(" V")
      << FixText(1, w.Systemtemperatur) + QStringLiteral(" °C");
    z << QString();
    z << QString::number(w.AktiverStrang) << QString::number(w.Netzteile);
    if (einstellungen.useTOTZweig)
        z << FixText(1, w.TotZweig[0]) + QLatin1Char(' ') + FixText(1, w.TotZweig[1]) + QLatin1Char(' ')
                + FixText(1, w.TotZweig[2]) + QLatin1Char(' ') + FixText(1, w.TotZweig[3])
                + QStringLiteral(" °C");
    else
        z << QString();
    // The last column shows the awaited answer letter, or nothing.
    z << (m_framer.awaited() ? QString(QLatin1Char(m_framer.awaited())) : QString());

    fehlerlabelNeu();
    a.fehlerlabel = anlage.fehlerlabel();
    a.testpanel = anlage.TestPanel(benchHasTest(), k.AUFTRAGKEY);

    a.frisch = m_statusFrisch;
    // Device groups are filled only once per fresh status record; the flag is cleared so later
    // refreshes reuse nothing stale.
    if (m_statusFrisch) {
        const int s = w.AktiverStrang;
        if (up && s >= 1 && s <= 3)
            a.strangAktiv[size_t(s)] = true;
        const double lastdauer[4] = { 0, k.LASTDAUER_STRANG1, k.LASTDAUER_STRANG2, k.LASTDAUER_STRANG3 };
        for (int nr : AktiveBauteile()) {
            const TLivewerte &l = m_live[size_t(nr)];
            TStatusanzeige::Gruppe g;
            g.bauteilNr = nr;
            g.hervorheben = nr == w.AktivesBauteil && anlage.status() == 1;
            g.funktion = l.FUNKTION;
            const int strang = StrangVonBauteil(nr);
            // A device's picture is active when it is placed and its string has a run time above
            // 0.
            g.bildAktiv = k.BELEGUNG_AKTUELL[size_t(nr)] && strang >= 1 && lastdauer[strang] > 0;
            // The order follows the display's value slots; the two zeros fill slots that have no
            // value.
            g.werte = { l.PV, l.DURCHFLUSS, l.VG, l.IG, l.TVD_0, l.DELTA_TVD, l.TVD_ENDE, l.TVD_ANFANG,
                l.VD_ENDE, l.VD_ANFANG, l.TVM_0, l.DELTA_TVM, l.TVM_ENDE, l.TVM_ANFANG, l.VM_ENDE,
                l.VM_ANFANG, l.VF_ENDE, l.VF_ANFANG, l.RTH_D, l.RTH_C, l.RTH_B, l.RTH_A, l.TEMP_MAX_KK, 0, 0,
                l.TEMP_MAX_D, l.TEMP_MIN_D, l.TEMP_MAX_C, l.TEMP_MIN_C, l.TEMP_MAX_B, l.TEMP_MIN_B,
                l.TEMP_MAX_A, l.TEMP_MIN_A };
            a.gruppen << g;
        }
        m_statusFrisch = false;
    }
    return a;
}

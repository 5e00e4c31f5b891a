/*
 * Runs the simulated bench controller on a TCP listener with one current client. Bytes from that
 * client pass through the CommandSplitter. Each command goes to answer(), which applies the
 * configured faults, lets BenchSimulation produce the text, and passes it to deliver(). A QTimer
 * drives onTick(), which advances the plant by the real elapsed time times the acceleration,
 * within a per-tick time budget so socket events keep being served. Before every command and tick,
 * wallClock() supplies the simulation with the bench time.
 */
#include "benchserver.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTcpSocket>

namespace benchsim {

namespace {
constexpr int kTickMs = 10;
// 8 ms of work within the 10 ms tick interval.
constexpr qint64 kBudgetNs = 8'000'000; // plant work per tick, so answers are never held up
constexpr qint64 kFullSpeedBudgetNs = 200'000; // at full speed: short slices, so a command waits little
} // namespace

BenchServer::BenchServer(const BenchConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_sim(config)
    , m_garbage(config.seed ^ 0x5eedULL)
{
    // Simulation log lines are passed on as this object's logLine signal.
    m_sim.setLogger([this](const QString &line) { emit logLine(line); });
    if (!config.ackFile.isEmpty()) {
        m_ackFile = std::make_unique<QFile>(config.ackFile);
        // If the file cannot be opened, no acknowledgement callback is installed and only a log
        // line reports it.
        if (m_ackFile->open(QIODevice::WriteOnly | QIODevice::Append))
            m_sim.setAcknowledged([this](const QByteArray &record) {
                // Each acknowledged record becomes one line in which a trailing "#" is replaced by
                // the newline. The flush after every record keeps the file current while the
                // simulator runs.
                m_ackFile->write(record.endsWith('#') ? record.left(record.size() - 1) + '\n' : record + '\n');
                m_ackFile->flush();
            });
        else
            emit logLine(QStringLiteral("cannot write %1").arg(config.ackFile));
    }
    connect(&m_server, &QTcpServer::newConnection, this, &BenchServer::onNewConnection);
    connect(&m_tick, &QTimer::timeout, this, &BenchServer::onTick);
    m_tick.setInterval(kTickMs);
}

BenchServer::~BenchServer()
{
    if (m_client)
        m_client->abort();
}

bool BenchServer::start(QString *error)
{
    QHostAddress address;
    if (!address.setAddress(m_config.address)) {
        if (error)
            *error = QStringLiteral("invalid address %1").arg(m_config.address);
        return false;
    }
    if (!m_server.listen(address, quint16(m_config.port))) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    setRunning(true);
    return true;
}

void BenchServer::setRunning(bool running)
{
    if (running) {
        m_clock.start();
        // A fresh start makes wallClock() take the PC time again. With simClock and a base already
        // taken, the base is kept, so a stop and restart does not move the bench time.
        if (!m_config.simClock || !m_wallBase.isValid())
            m_wallBaseNs = -1; // on the simulated clock the bench time goes on from where it stood
        m_lastTickNs = 0;
        // An interval of 0 makes the timer fire whenever the event loop has nothing else to do.
        m_tick.start(m_config.acceleration <= 0 ? 0 : kTickMs);
    } else {
        m_tick.stop();
    }
}

QDateTime BenchServer::wallClock()
{
    // Reading the local clock looks the time zone up each time; at full speed that would cost more
    // than the plant. The local time is taken every 5 s and carried on with the monotonic clock.
    const qint64 now = m_clock.nsecsElapsed();
    if (m_config.simClock) {
        // PC time once, then the plant's own seconds.
        if (m_wallBaseNs < 0) {
            const QDateTime local = QDateTime::currentDateTime();
            // Pinning the current UTC offset means addMSecs on the base needs no further time zone
            // lookups.
            m_wallBase = local.toOffsetFromUtc(local.offsetFromUtc());
            m_wallBaseNs = now;
            m_wallBaseSim = m_sim.simulatedSeconds();
        }
        // For example, with the base taken at simulated second 100, simulated second 3700 gives
        // the base plus one hour, however fast the run goes.
        return m_wallBase.addMSecs(qint64((m_sim.simulatedSeconds() - m_wallBaseSim) * 1000.0));
    }
    // The base is renewed after more than 5 s of monotonic time.
    if (m_wallBaseNs < 0 || now - m_wallBaseNs > 5'000'000'000LL) {
        const QDateTime local = QDateTime::currentDateTime();
        m_wallBase = local.toOffsetFromUtc(local.offsetFromUtc());
        m_wallBaseNs = now;
    }
    return m_wallBase.addMSecs((now - m_wallBaseNs) / 1'000'000);
}

void BenchServer::reportProgress(qint64 nowNs)
{
    // A line every 10 s while something runs, so whoever watches the console sees the test move.
    if (nowNs - m_lastProgressNs < 10'000'000'000LL)
        return;
    // The timestamp is updated even when the idle check below suppresses the line, so the next
    // check comes 10 s later.
    m_lastProgressNs = nowNs;
    static const char *const modes[] = { "Inaktiv", "Kalibrierung", "Vorlauf", "Dauerversuch" };
    const int mode = m_sim.operatingMode();
    if (mode == Inaktiv && m_sim.queuedRecords() == 0)
        return;
    emit logLine(QStringLiteral("%1, test key %2: cycle %3, %4 records waiting for the client%5")
                     .arg(QLatin1String(modes[qBound(0, mode, 3)]))
                     .arg(m_sim.benchKey())
                     .arg(m_sim.cycleNumber())
                     .arg(m_sim.queuedRecords())
                     .arg(m_client ? QString() : QStringLiteral(", no client connected")));
}

void BenchServer::onNewConnection()
{
    // Loops so that several connections accepted at once are all handled; the last one ends up as
    // the client.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_client) {
            emit logLine(QStringLiteral("new connection from %1 replaces the previous one")
                             .arg(socket->peerAddress().toString()));
            // The old socket is detached first, so its abort reaches none of this object's slots.
            // connectionLost() is called here instead, so the record it may not have received is
            // offered again.
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
            m_sim.connectionLost();
        } else {
            emit logLine(QStringLiteral("connection from %1").arg(socket->peerAddress().toString()));
        }
        m_client = socket;
        // Leftover partial command bytes from the previous client are discarded.
        m_splitter.clear();
        // Low delay sends the small answers at once instead of letting the socket coalesce them.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &BenchServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &BenchServer::onDisconnected);
    }
}

void BenchServer::onDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    emit logLine(QStringLiteral("connection closed"));
    // Only the loss of the current client resets the pending state; a socket that was already
    // replaced is just deleted.
    if (socket == m_client) {
        m_sim.connectionLost();
        m_client = nullptr;
    }
    if (socket)
        socket->deleteLater();
}

void BenchServer::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    // Late data from a replaced socket is ignored.
    if (!socket || socket != m_client)
        return;
    const int droppedBefore = m_splitter.droppedBytes();
    m_splitter.feed(socket->readAll());
    if (m_splitter.droppedBytes() != droppedBefore)
        emit logLine(QStringLiteral("dropped %1 bytes without a command end")
                         .arg(m_splitter.droppedBytes() - droppedBefore));
    QByteArray command;
    // m_client is checked again on every pass because answer() may drop the connection. The
    // commands still buffered are then left unanswered.
    while (m_client == socket && m_splitter.next(command))
        answer(command);
}

void BenchServer::answer(const QByteArray &command)
{
    // The counter runs across connections and is never reset, so every fault period counts all
    // commands ever received.
    const quint64 n = ++m_commands;
    if (m_config.verbose)
        emit logLine(QStringLiteral("in  %1;").arg(QString::fromLatin1(command)));
    // For example, with muteAfter 5, commands 1 to 5 are answered, command 6 logs once, and none
    // are answered after that. Muted commands never reach the simulation, so they neither run nor
    // confirm the previous answer.
    if (m_config.muteAfter > 0 && n > quint64(m_config.muteAfter)) {
        if (n == quint64(m_config.muteAfter) + 1)
            emit logLine(QStringLiteral("fault: no more answers after %1 commands").arg(m_config.muteAfter));
        return;
    }
    // The dropped command never reaches the simulation. connectionLost() makes the last answer
    // count as unconfirmed.
    if (m_config.dropEvery > 0 && n % quint64(m_config.dropEvery) == 0) {
        emit logLine(QStringLiteral("fault: connection dropped at command %1").arg(n));
        m_sim.connectionLost();
        QTcpSocket *socket = m_client;
        m_client = nullptr;
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The clock is set first, so time fields in this answer and any records it queues carry the
    // current bench time.
    m_sim.setWallClock(wallClock());
    QByteArray text;
    // The error path skips handleCommand, so the previous answer is not confirmed by this command
    // either.
    if (m_config.errorEvery > 0 && n % quint64(m_config.errorEvery) == 0 && !command.isEmpty()) {
        // The command is not carried out, as when the controller refuses it.
        emit logLine(
            QStringLiteral("fault: command %1 answered with error %2").arg(n).arg(m_config.errorCode));
        text = protocol::errorAnswer(command.at(0), m_config.errorCode);
    } else {
        text = m_sim.handleCommand(command);
    }
    // An empty text, for input without a command letter, sends nothing.
    if (text.isEmpty())
        return;
    if (m_config.garbageEvery > 0 && n % quint64(m_config.garbageEvery) == 0) {
        QByteArray junk;
        // Between 3 and 22 characters, each drawn from the 26-character set below.
        const int length = 3 + int(m_garbage.nextBits() % 20);
        for (int i = 0; i < length; ++i)
            junk.append(" #,~0123456789abcdefxyz!%&"[m_garbage.nextBits() % 26]);
        emit logLine(QStringLiteral("fault: garbage before answer %1").arg(n));
        text.prepend(junk);
    }
    const bool split = m_config.splitEvery > 0 && n % quint64(m_config.splitEvery) == 0;
    const bool truncate = m_config.truncateEvery > 0 && n % quint64(m_config.truncateEvery) == 0;
    if (truncate) {
        emit logLine(QStringLiteral("fault: answer %1 cut in half").arg(n));
        // Clearing the pending state means the next command does not confirm the half record, so
        // it is sent again.
        m_sim.connectionLost(); // the record did not arrive: offer it again
    }
    if (m_config.delayMs > 0) {
        QPointer<QTcpSocket> socket = m_client;
        // The delayed answer is dropped if the client disconnected or was replaced in the
        // meantime.
        QTimer::singleShot(m_config.delayMs, this, [this, socket, text, split, truncate] {
            if (socket && socket == m_client)
                deliver(text, split, truncate);
        });
    } else {
        deliver(text, split, truncate);
    }
}

void BenchServer::deliver(const QByteArray &text, bool split, bool truncate)
{
    if (!m_client)
        return;
    if (m_config.verbose)
        emit logLine(QStringLiteral("out %1").arg(QString::fromLatin1(text.left(200))));
    if (truncate) {
        // Only the first half is written, for example 5 bytes of an 11-byte answer.
        m_client->write(text.left(text.size() / 2));
        return;
    }
    if (!split) {
        m_client->write(text);
        return;
    }
    const int half = text.size() / 2;
    m_client->write(text.left(half));
    // The flush pushes the first half out before the rest follows 50 ms later, so the client
    // receives the answer in two reads.
    m_client->flush();
    QPointer<QTcpSocket> socket = m_client;
    const QByteArray rest = text.mid(half);
    // The rest is written only if that socket still exists.
    QTimer::singleShot(50, this, [socket, rest] {
        if (socket)
            socket->write(rest);
    });
}

void BenchServer::onTick()
{
    const qint64 nowNs = m_clock.nsecsElapsed();
    // After setRunning(true), both the clock and m_lastTickNs start from 0, so the first tick
    // measures from the start.
    const double realDt = (nowNs - m_lastTickNs) / 1e9;
    m_lastTickNs = nowNs;
    m_sim.setWallClock(wallClock());
    reportProgress(nowNs);
    QElapsedTimer budget;
    budget.start();
    if (m_config.acceleration <= 0) {
        // As fast as the machine can: short slices of plant work between the socket events; while
        // the test waits for the client (record buffer full) the plant rests between ticks.
        bool blocked = false;
        while (!blocked && budget.nsecsElapsed() < kFullSpeedBudgetNs)
            blocked = m_sim.advance(0.25) < 0.25 || m_sim.operatingMode() == Inaktiv;
        m_tick.setInterval(blocked ? 2 : 0);
        return;
    }
    // For example, acceleration 100 and a 10 ms tick give a target of 1 simulated second, done in
    // four 0.25 s chunks.
    double target = realDt * m_config.acceleration;
    // Whatever the budget leaves undone is not carried into the next tick, so an overloaded run
    // falls behind the requested acceleration.
    while (target > 0 && budget.nsecsElapsed() < kBudgetNs) {
        const double chunk = std::min(target, 0.25);
        const double done = m_sim.advance(chunk);
        target -= chunk;
        // The simulation stopped short, because the recording waits for the client.
        if (done < chunk)
            break;
    }
}

} // namespace benchsim

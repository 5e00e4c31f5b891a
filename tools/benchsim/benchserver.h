#pragma once

#include "benchconfig.h"
#include "benchprotocol.h"
#include "benchsimulation.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <memory>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace benchsim {

// The bench controller on the network: one client at a time (a new connection replaces the old one),
// commands answered by the simulation, the plant advanced in real time times the acceleration, and
// the configured faults injected on the way out.
class BenchServer : public QObject
{
    Q_OBJECT
public:
    explicit BenchServer(const BenchConfig &config, QObject *parent = nullptr);
    ~BenchServer() override;

    bool start(QString *error = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    BenchSimulation &simulation() { return m_sim; }
    // Stops the plant clock (tests drive the simulation themselves).
    void setRunning(bool running);

signals:
    void logLine(const QString &line);

private:
    void onNewConnection();
    void onReadyRead();
    void onDisconnected();
    void onTick();
    void answer(const QByteArray &command);
    void deliver(const QByteArray &text, bool split, bool truncate);
    QDateTime wallClock();
    void reportProgress(qint64 nowNs);

    BenchConfig m_config;
    BenchSimulation m_sim;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    protocol::CommandSplitter m_splitter;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    QDateTime m_wallBase; // PC clock with a fixed UTC offset, taken again every few seconds
    qint64 m_wallBaseNs = -1;
    double m_wallBaseSim = 0; // simulated seconds at m_wallBase (--sim-clock)
    qint64 m_lastProgressNs = 0;
    quint64 m_commands = 0;
    RandomSource m_garbage;
    std::unique_ptr<QFile> m_ackFile;
};

} // namespace benchsim

#include "showraiseserver.h"

#include "processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

ShowRaiseServer::ShowRaiseServer(QObject *parent)
    : QObject(parent)
{ }

ShowRaiseServer::~ShowRaiseServer()
{
    close();
}

bool ShowRaiseServer::listen(const QString &programName)
{
    close();
    m_path = ShowRaiseSocketPath(programName, QCoreApplication::applicationPid());
    // The name carries the PID, so a file of that name is a leftover of a crashed process, and so
    // are the sockets of this program whose process no longer runs.
    QLocalServer::removeServer(m_path);
    const QDir dir = QFileInfo(m_path).absoluteDir();
    const QString prefix = programName + QLatin1Char('-');
    const QStringList leftovers
        = dir.entryList({ prefix + QStringLiteral("*.show") }, QDir::System | QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers) {
        bool isPid = false;
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toLongLong(&isPid);
        if (isPid && !QFileInfo::exists(QStringLiteral("/proc/") + QString::number(pid)))
            QFile::remove(dir.filePath(name));
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ShowRaiseServer::onNewConnection);
    if (!m_server->listen(m_path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

void ShowRaiseServer::close()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void ShowRaiseServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QPointer<QLocalSocket> guard(socket);
        auto buffer = std::make_shared<QByteArray>();
        auto finish = [this, guard, buffer]() {
            if (!buffer->isEmpty())
                handle(*buffer);
            buffer->clear();
            if (guard)
                guard->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, this, [guard, buffer]() {
            if (guard && buffer->size() < 4096)
                buffer->append(guard->readAll());
        });
        connect(socket, &QLocalSocket::disconnected, this, [guard, buffer, finish]() {
            if (guard)
                buffer->append(guard->readAll());
            finish();
        });
        // The sender may already have written and gone.
        if (socket->bytesAvailable() > 0)
            buffer->append(socket->readAll());
        if (socket->state() != QLocalSocket::ConnectedState)
            finish();
    }
}

void ShowRaiseServer::handle(const QByteArray &message)
{
    const QList<QByteArray> lines = message.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "1026")
        return;
    const QString filter = lines.size() > 1 ? QString::fromUtf8(lines.at(1)).trimmed() : QString();
    if (!filter.isEmpty() && m_caption && !m_caption().toUpper().contains(filter.toUpper()))
        return;
    emit showRaiseRequested();
}

#include "showraiseserver.h"

#include "processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int kConnectionLimitMs = 5000; // longest a sender may keep its connection open
} // namespace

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
    QFile::remove(m_path);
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
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(addr.sun_path))
        return false;
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only this user may connect: the file is restricted before the socket takes connections.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0
        || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        QFile::remove(m_path);
        return false;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShowRaiseServer::onNewConnection);
    return true;
}

void ShowRaiseServer::close()
{
    if (m_fd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    QFile::remove(m_path);
}

void ShowRaiseServer::onNewConnection()
{
    // Takes what is there now; "nothing there" (EAGAIN) simply ends the turn.
    for (int i = 0; i < 64 && m_fd >= 0; ++i) {
        const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        take(c);
    }
}

void ShowRaiseServer::take(int fd)
{
    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadOnly)) {
        ::close(fd);
        delete socket;
        return;
    }
    QPointer<QLocalSocket> guard(socket);
    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    auto finish = [this, guard, buffer, done]() {
        if (*done)
            return;
        *done = true;
        if (!buffer->isEmpty())
            handle(*buffer);
        buffer->clear();
        if (guard)
            guard->deleteLater();
    };
    connect(socket, &QLocalSocket::readyRead, this, [guard, buffer]() {
        if (guard && buffer->size() < 4096)
            buffer->append(guard->read(4096 - buffer->size()));
        else if (guard)
            guard->readAll();
    });
    connect(socket, &QLocalSocket::disconnected, this, [guard, buffer, finish]() {
        if (guard && buffer->size() < 4096)
            buffer->append(guard->read(4096 - buffer->size()));
        finish();
    });
    // A sender that connects and never writes or leaves is not kept for ever.
    QTimer::singleShot(kConnectionLimitMs, socket, [finish]() { finish(); });
    // The sender may already have written and gone.
    if (socket->bytesAvailable() > 0)
        buffer->append(socket->read(4096));
    if (socket->state() != QLocalSocket::ConnectedState)
        finish();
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

#include "processes.h"

#include "appdirs.h"
#include "kindprozess.h"
#include "korvlib_str.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

QList<TProcessEntry> g_processes;

// Callers may name a program the Windows way ("Velka_Client.exe"); here executables carry no
// extension.
QString executableOnThisSystem(const QString &exePath)
{
    QString p = exePath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && !QFileInfo::exists(p))
        p.chop(4);
    return p;
}

// A running executable that was replaced on disk is reported with this suffix.
QString withoutDeletedMark(QString path)
{
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return path;
}

// The forms of a path that name the same file: as given (made absolute and clean) and, when the
// file exists, with its links resolved.
QStringList pfadformen(const QString &path)
{
    const QFileInfo fi(path);
    QStringList f { QDir::cleanPath(fi.absoluteFilePath()) };
    const QString echt = fi.canonicalFilePath();
    if (!echt.isEmpty() && !f.contains(echt))
        f << echt;
    return f;
}

bool gleicheDatei(const QStringList &formen, const QString &exePath)
{
    for (const QString &e : pfadformen(exePath))
        if (formen.contains(e))
            return true;
    return false;
}

} // namespace

const QList<TProcessEntry> &ListProcesses()
{
    g_processes.clear();
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : entries) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        // symLinkTarget() is empty for processes whose executable we may not see.
        const QString target = QFileInfo(proc.filePath(name + QStringLiteral("/exe"))).symLinkTarget();
        if (target.isEmpty())
            continue;
        TProcessEntry e;
        e.pid = pid;
        e.exePath = withoutDeletedMark(target);
        e.exeName = QFileInfo(e.exePath).fileName().toUpper();
        g_processes.append(e);
    }
    std::sort(g_processes.begin(), g_processes.end(),
        [](const TProcessEntry &a, const TProcessEntry &b) { return a.pid < b.pid; });
    return g_processes;
}

int FindProcess(const QString &exePath)
{
    const QString wanted = QFileInfo(executableOnThisSystem(exePath)).fileName().toUpper();
    const QList<TProcessEntry> &list = ListProcesses();
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).exeName.contains(wanted))
            return i;
    return -1;
}

int FindProcessByPath(const QString &exePath)
{
    const QList<TProcessEntry> &list = ListProcesses();
    if (exePath.isEmpty())
        return -1;
    const QStringList formen = pfadformen(executableOnThisSystem(exePath));
    for (int i = 0; i < list.size(); ++i)
        if (gleicheDatei(formen, list.at(i).exePath))
            return i;
    return -1;
}

QString ShowRaiseSocketPath(const QString &programName, qint64 pid)
{
    return RuntimeDirectory() + QLatin1Char('/') + programName + QLatin1Char('-') + QString::number(pid)
        + QStringLiteral(".show");
}

bool SendShowRaise(const QString &socketPath, const QString &title, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QByteArrayLiteral("1026\n") + title.toUtf8() + '\n');
    const bool ok = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return ok;
}

bool StartOrShow(const QString &title, const QString &exePath, int showMode)
{
    if (exePath.isEmpty())
        return false;
    Q_UNUSED(showMode) // a started program opens its window itself; "1026" always shows normally
    const QString path = executableOnThisSystem(exePath);
    if (FindProcessByPath(path) < 0)
        return KindProzess::startDetached(path, {}, QDir::currentPath());
    const QStringList formen = pfadformen(path);
    bool last = false;
    for (const TProcessEntry &e : ListProcesses()) {
        if (!gleicheDatei(formen, e.exePath))
            continue;
        // The program name as that process forms it from its own executable name.
        const QString socketPath
            = ShowRaiseSocketPath(IdentText(QFileInfo(e.exePath).completeBaseName()), e.pid);
        if (QFileInfo::exists(socketPath))
            last = SendShowRaise(socketPath, title);
    }
    return last;
}

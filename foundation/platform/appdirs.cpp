/*
 * Derives the start-up directories, the per-user runtime directory and the system folder table
 * from Qt's standard locations and environment variables. Every returned path passes through
 * withoutTrailingSlash, so each one uses "/" and has no trailing slash, which ParentDirectory
 * relies on when it cuts at the last "/". The helpers location, firstLocation and lastLocation
 * take the writable, first or last entry of a standard location and turn an empty search list into
 * an empty string.
 */
#include "appdirs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString withoutTrailingSlash(QString p)
{
    // Backslashes become "/" first, so a trailing "\" is chopped as well.
    p = QDir::fromNativeSeparators(p);
    // The loop stops at a root: "/" stays because its size is 1, "C:/" stays because of the ":/"
    // check, and "/srv//" becomes "/srv".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')) && !p.endsWith(QLatin1String(":/")))
        p.chop(1);
    return p;
}

QString location(QStandardPaths::StandardLocation loc)
{
    return withoutTrailingSlash(QStandardPaths::writableLocation(loc));
}

QString firstLocation(QStandardPaths::StandardLocation loc)
{
    const QStringList all = QStandardPaths::standardLocations(loc);
    return all.isEmpty() ? QString() : withoutTrailingSlash(all.first());
}

QString lastLocation(QStandardPaths::StandardLocation loc)
{
    const QStringList all = QStandardPaths::standardLocations(loc);
    return all.isEmpty() ? QString() : withoutTrailingSlash(all.last());
}

} // namespace

QString ApplicationDirectory(const QString &workingDirectory, const QString &executablePath)
{
    const QString wd = withoutTrailingSlash(workingDirectory);
    if (wd.size() >= 4)
        return wd;
    // absolutePath of the executable file is its directory, e.g. "/opt/velka/bin/client" gives
    // "/opt/velka/bin".
    return withoutTrailingSlash(QFileInfo(executablePath).absolutePath());
}

QString ParentDirectory(const QString &appDir)
{
    // A name without any "/", such as "srv", gives slash -1 and an empty parent, so the name
    // itself is returned.
    const int slash = appDir.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash >= 0 ? appDir.left(slash) : QString();
    return parent.size() < 2 ? appDir : parent;
}

bool IsNetworkPath(const QString &path)
{
    // After the conversion a Windows share "\\host\share" reads "//host/share"; a doubled slash
    // anywhere in the path counts too.
    return QDir::fromNativeSeparators(path).contains(QLatin1String("//"));
}

bool CreateDirectoryChain(const QString &path)
{
    // A bare name with no "/" is neither created nor reported as a failure.
    if (path.isEmpty() || IsNetworkPath(path) || !QDir::fromNativeSeparators(path).contains(QLatin1Char('/')))
        return true;
    return QDir().mkpath(path);
}

QString RuntimeDirectory()
{
    const QString forced = qEnvironmentVariable("VELKA_LOCK_DIR");
    if (!forced.isEmpty()) {
        // The forced directory is returned whether or not mkpath succeeded.
        QDir().mkpath(forced);
        return withoutTrailingSlash(forced);
    }
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is an existing, writable directory; otherwise the
    // private fallback follows.
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir() && QFileInfo(xdg).isWritable())
        return withoutTrailingSlash(xdg);
    // The user id keeps users apart, e.g. uid 1000 gives "<temp>/velka-1000". mkpath also reports
    // true for an existing folder, so the owner-only permissions are set again on every call.
    const QString own = QDir::tempPath() + QStringLiteral("/velka-") + QString::number(::getuid());
    if (QDir().mkpath(own))
        QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return own;
}

QVector<QPair<QString, QString>> SystemFolders()
{
    using SP = QStandardPaths;
    const QString home = location(SP::HomeLocation);
    const QString apps = location(SP::ApplicationsLocation);
    const QString desktop = location(SP::DesktopLocation);
    const QString docs = location(SP::DocumentsLocation);
    const QString appData = location(SP::GenericDataLocation);
    // The last entry of the search list; Qt puts the writable location first, so this is the entry
    // farthest from the user's own data.
    const QString commonData = lastLocation(SP::GenericDataLocation);
    const QString fonts = firstLocation(SP::FontsLocation);
    const QString temp = withoutTrailingSlash(QDir::tempPath());
    // Built from the home directory rather than taken from a standard location; it stays empty
    // when there is no home.
    const QString templates = home.isEmpty() ? QString() : home + QStringLiteral("/Templates");
    return {
        { QStringLiteral("CommonFiles"), commonData },
        { QStringLiteral("Current"), withoutTrailingSlash(QDir::currentPath()) },
        { QStringLiteral("ProgramFiles"), QStringLiteral("/usr/bin") },
        { QStringLiteral("Windows"), QString() },
        { QStringLiteral("WindowsSystem"), QString() },
        { QStringLiteral("WindowsTemp"), temp },
        { QStringLiteral("DesktopFolder"), desktop },
        { QStringLiteral("ProgramsFolder"), apps },
        { QStringLiteral("PersonalFolder"), docs },
        { QStringLiteral("FavoritesFolder"), QString() },
        { QStringLiteral("StartupFolder"), QString() },
        { QStringLiteral("RecentFolder"), QString() },
        { QStringLiteral("SendToFolder"), QString() },
        { QStringLiteral("StartmenuFolder"), apps },
        { QStringLiteral("DesktopDirectoryFolder"), desktop },
        { QStringLiteral("NethoodFolder"), QString() },
        { QStringLiteral("FontsFolder"), fonts },
        { QStringLiteral("CommonStartmenuFolder"), lastLocation(SP::ApplicationsLocation) },
        { QStringLiteral("CommonProgramsFolder"), lastLocation(SP::ApplicationsLocation) },
        { QStringLiteral("CommonStartupFolder"), QString() },
        { QStringLiteral("CommonDesktopdirectoryFolder"), QString() },
        { QStringLiteral("CommonAppdataFolder"), commonData },
        { QStringLiteral("AppdataFolder"), appData },
        { QStringLiteral("PrinthoodFolder"), QString() },
        { QStringLiteral("CommonFavoritesFolder"), QString() },
        { QStringLiteral("TemplatesFolder"), templates },
        { QStringLiteral("InternetCacheFolder"), location(SP::GenericCacheLocation) },
        { QStringLiteral("CookiesFolder"), QString() },
        { QStringLiteral("HistoryFolder"), QString() },
        { QStringLiteral("ProfileFolder"), home },
    };
}

#pragma once
// Directory rules of the start-up and the system folders, kept apart from the start-up sequence so
// that a Windows build can bring its own file. Every path uses "/" and has no trailing "/".
#include <QPair>
#include <QString>
#include <QVector>

// The working directory at start, unless it is shorter than 4 characters (a drive or file-system
// root such as "C:/" or "/"): then the directory of the executable.
QString ApplicationDirectory(const QString &workingDirectory, const QString &executablePath);
// The application directory without its last component; the directory itself when fewer than
// 2 characters would remain ("/bench" -> "/bench", "/srv/bench" -> "/srv").
QString ParentDirectory(const QString &appDir);
// A network path ("//server/share/...") is never created by the start-up.
bool IsNetworkPath(const QString &path);
// Creates the directory with all missing parents unless it is a network path or holds no "/".
// true when the directory exists afterwards or was not to be created.
bool CreateDirectoryChain(const QString &path);

// Per-user directory of the single-instance locks and the "show" sockets: $VELKA_LOCK_DIR when
// set (tests), else $XDG_RUNTIME_DIR, else a private folder below the temporary directory.
QString RuntimeDirectory();

// The system folders published as "SystemPath.<name>" variables: the nearest standard location,
// empty where this system has no equivalent.
QVector<QPair<QString, QString>> SystemFolders();

#pragma once
// Other programs on this machine: the list of running processes, finding a program by its
// executable, and starting a program or bringing its main window to the front ("1026").
#include <QList>
#include <QString>

struct TProcessEntry {
    qint64 pid = 0;
    QString exePath; // full path of the executable as the system reports it
    QString exeName; // file name of the executable, upper case
};

// Show modes of StartOrShow (the values of the Windows show commands the callers use).
enum ShowMode { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };

// Refreshes and returns the process list (processes of other users that the system does not
// disclose are missing).
const QList<TProcessEntry> &ListProcesses();
// Index in the refreshed list of the first process whose executable name contains the upper-cased
// file name of exePath; -1 when none runs.
int FindProcess(const QString &exePath);
// Index in the refreshed list of the first process running exactly that executable file (the same
// program copied to another directory does not count); -1 when none runs.
int FindProcessByPath(const QString &exePath);
// exePath empty: false. No process of that executable file: start it detached in the current
// directory (true when it started). Otherwise send "1026" to the main window of every running
// instance of it whose caption contains title (letter case ignored); true when the last one
// received it.
bool StartOrShow(const QString &title, const QString &exePath, int showMode = SW_SHOW);

// Socket of the "show and raise" server of one process of a program.
QString ShowRaiseSocketPath(const QString &programName, qint64 pid);
// Sends "1026" with a caption filter to that socket. true when the message was delivered.
bool SendShowRaise(const QString &socketPath, const QString &title, int timeoutMs = 1000);

#pragma once
// The library start-up of both programs: timing base, program name, single instance, formats,
// directories, settings file, UPDATE.INI, library settings and identity texts, release of the
// image. Runs before any window exists; on failure the message has been shown and the caller
// ends the process with the returned code.
#include <QString>
#include <QStringList>

struct StartupOptions {
    QString executablePath;        // full path of the executable
    QStringList arguments;         // without the program itself
    QString workingDirectory;      // current directory at start
    QString productName;           // version information: "Velka CLIENT" / "Velka ADMIN"
    QString build;                 // version information: "4.15.11.325"
    QString lockDirectory;         // where the single-instance lock lives (default: runtime dir)
};

struct StartupResult {
    bool ok = false;
    QString message;               // the failure message that was shown
};

StartupResult RunLibraryStartup(const StartupOptions &options);
// Library finalisation: flush and close the log, free the settings image, release the lock.
void LibraryFinalisation();

#pragma once
// The library start-up of both programs: timing base, program name, single instance, formats,
// directories, settings file, UPDATE.INI, library settings and identity texts, release of the
// image. Runs before any window exists; on failure the message has been shown and the caller
// ends the process with the returned code.
#include <QString>
#include <QStringList>

struct StartupOptions {
    QString executablePath; // full path of the executable
    QStringList arguments; // without the program itself
    QString workingDirectory; // current directory at start
    QString productName; // version information: "Velka CLIENT" / "Velka ADMIN"
    QString build; // version information: "4.15.11.325"
    QString lockDirectory; // where the single-instance lock lives (default: runtime dir)
    // Work area of the primary screen in pixels: the defaults of "Screen_Width_Max" and
    // "Screen_Height_Max". 0 = no screen known (headless); those two keys are then not read.
    int screenWidth = 0;
    int screenHeight = 0;
};

struct StartupResult {
    bool ok = false;
    QString message; // the failure message that was shown
    int exitCode = 0; // process exit code when !ok
};

// The start-up's messages (shown modally with one OK button, except where noted).
namespace StartupTexts {
inline QString programName()
{
    return QStringLiteral("Fehler in Programmname");
}
inline QString appHandle()
{
    return QStringLiteral("Fehler Apphandle");
}
inline QString alreadyRunning()
{
    return QStringLiteral(" läuft bereits auf diesem Rechner");
} // information box
inline QString paramCount()
{
    return QStringLiteral("Fehler Paramcount");
}
inline QString appPath()
{
    return QStringLiteral("Fehler : AppPath=");
}
inline QString desktop()
{
    return QStringLiteral("Startpfad (Desktop) nicht erlaubt");
}
inline QString configPath()
{
    return QStringLiteral("Fehler Configpath");
}
inline QString iniMissing()
{
    return QStringLiteral("INI-File nicht gefunden. Programm wird beendet.");
} // Abort/Ignore
inline QString iniFile()
{
    return QStringLiteral("Fehler in IniFile");
}
inline QString directory()
{
    return QStringLiteral("Fehler Verzeichnis kann nicht erstellt werden");
}
inline QString pathInit()
{
    return QStringLiteral("Fehler PathInit");
}
} // namespace StartupTexts

// Fills Env(), publishes the start-up variables and releases the settings image at the end.
// Messages go through the installed OperatorPrompt (startupMessage / askAbortIgnore).
StartupResult RunLibraryStartup(const StartupOptions &options);
// The directory, switch, text-constant, identity and system-folder settings of the library
// (run by RunLibraryStartup with the image loaded; false when a directory could not be created,
// the message then has been shown).
bool ReadLibrarySettings(const StartupOptions &options);
// A directory setting without trailing "/" (the root "/" stays).
QString TrimPathSlash(const QString &path);
// Library finalisation: flush and close the log, free the settings image, release the lock.
void LibraryFinalisation();

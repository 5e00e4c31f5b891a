#pragma once
// Process-wide values established by the start-up before any window exists. Read-only for the
// rest of the program, except the terminating flag (set by the client when it begins to close).
#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

struct ProcessEnv {
    // Timing base
    double ticksPerMicro = 1000.0;   // steady clock ticks (ns) per µs
    int64_t ticksPerMs = 1000000;     // steady clock ticks per ms
    QDate startDate;
    std::atomic<bool> terminating{false};
    bool developmentMode = false;

    // Identity of the process
    QString programName;      // identifier form of the executable name, e.g. VELKA_CLIENT
    QString executablePath;   // full path of the executable
    QStringList arguments;    // command-line arguments without the program itself
    QString firstArgument() const { return arguments.isEmpty() ? QString() : arguments.first().trimmed(); }

    // Directories (no trailing "/")
    QString appDir, parentDir, configDir, iniPath;
    QString dataDir, exportDir, commonFilesDir, commonAppDir, reportsDir, scriptsDir, tempDir,
        defaultsDir, resourceDir, ramdiskDir, archiveDir, screenshotsDir;

    // Identity texts
    QString build;            // e.g. "4.15.11.325"
    QString productName;      // "Velka CLIENT" / "Velka ADMIN"
    QString productInfo;      // productName + " (build " + build + " brenmar elektronik)"
    QString buildInfo;        // "build " + build
    QString project, customerHeader, oemLogo, versionText;

    // Library switches (read at start)
    bool debugModus = false, debugSql = false, comLogging = true, fullscreen = true, testmodus = false,
         useExterneProgramme = false, localizedBoolean = true;
    int defaultNkStellen = 4, screenHeightMax = 0, screenWidthMax = 0, hintdauer = 5000;
    QString csvExtension = QStringLiteral(".csv");
    QString myDateTimeFormat = QStringLiteral("DD.MM.YYYY hh:mm:ss");
    QStringList externePrograms;  // key=value lines of section "ExterneProgramme"
};

// The one process-wide instance.
ProcessEnv &Env();

// Process number format: decimal separator (default ',') and CSV field separator (default ';').
QChar DecimalSeparator();
void SetDecimalSeparator(QChar c);
QChar ListSeparator();
void SetListSeparator(QChar c);

inline bool Terminating() { return Env().terminating.load(); }

/*
 * Runs the library start-up in a fixed order: timing base and program name, the single-instance
 * lock, the application and settings directories, the settings file with its pending update and
 * key moves, then ReadLibrarySettings, and finally the release of the settings image. Every
 * failure has shown its message through the current OperatorPrompt and returns a StartupResult
 * with exit code 1. The lock lives in a function-local static, so it stays held after
 * RunLibraryStartup returns until LibraryFinalisation releases it.
 */
#include "startup.h"

#include "einstellungsumzug.h"

#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "operatorprompt.h"
#include "platform/appdirs.h"
#include "platform/singleinstance.h"
#include "processenv.h"
#include "variablen.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cmath>

namespace {

// A static created on first use, so the lock is not released when RunLibraryStartup returns.
SingleInstanceLock &instanceLock()
{
    static SingleInstanceLock lock;
    return lock;
}

// Shows the message before building the result, so callers just return it; plainInfo is true only
// for the already-running message.
StartupResult fail(const QString &message, bool plainInfo = false)
{
    CurrentPrompt()->startupMessage(message, plainInfo);
    StartupResult r;
    r.ok = false;
    r.message = message;
    r.exitCode = 1;
    return r;
}

// A path setting of section "PATH", created with its parents unless it is a network path.
bool readDirectory(const QString &key, const QString &def, QString &target)
{
    // Trailing slashes go before the directory is created, e.g. "/data/Export/" becomes
    // "/data/Export".
    target = TrimPathSlash(ReadIniPath(QStringLiteral("PATH"), key, def));
    if (CreateDirectoryChain(target))
        return true;
    // The message is shown here, once; callers only pass false upward.
    CurrentPrompt()->startupMessage(StartupTexts::directory(), false);
    return false;
}

// The default passed for these keys is "_", which becomes an empty string here.
QString noProject(const QString &s)
{
    return s == QLatin1String("_") ? QString() : s;
}

} // namespace

// Keeps at least one character, so "/" stays "/" and "a//" becomes "a"; an empty path stays empty.
QString TrimPathSlash(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// Needs appDir, parentDir and programName already in Env(), since the directory defaults are built
// from them. The directory chain stops at the first failure, and the CommonAppPath default uses
// commonFilesDir read just before it, so that order must stay.
bool ReadLibrarySettings(const StartupOptions &options)
{
    ProcessEnv &env = Env();
    const QString prog = QStringLiteral("PROGRAMM");
    // Both spellings are used: "PROGRAMM" for the switches and "Programm" for the CSV, identity
    // and text settings.
    const QString programm = QStringLiteral("Programm");

    // Directories; "CommonAppPath" is where the log files go.
    if (!readDirectory(QStringLiteral("Datapath"), env.appDir + QStringLiteral("/Data"), env.dataDir)
        || !readDirectory(QStringLiteral("Exportpath"), env.appDir + QStringLiteral("/Export"), env.exportDir)
        || !readDirectory(QStringLiteral("CommonfilePath"),
            env.parentDir + QStringLiteral("/Gemeinsame Dateien"), env.commonFilesDir)
        || !readDirectory(QStringLiteral("CommonAppPath"),
            env.commonFilesDir + QLatin1Char('/') + env.programName, env.commonAppDir)
        || !readDirectory(
            QStringLiteral("Reportspath"), env.appDir + QStringLiteral("/Reports"), env.reportsDir)
        || !readDirectory(
            QStringLiteral("Scriptspath"), env.appDir + QStringLiteral("/Scripts"), env.scriptsDir)
        || !readDirectory(QStringLiteral("Temppath"), env.appDir + QStringLiteral("/Temp"), env.tempDir)
        || !readDirectory(
            QStringLiteral("Defaultspath"), env.appDir + QStringLiteral("/Defaults"), env.defaultsDir)
        || !readDirectory(
            QStringLiteral("Resourcepath"), env.appDir + QStringLiteral("/Resource"), env.resourceDir)
        || !readDirectory(QStringLiteral("Ramdiskpath"), env.appDir + QStringLiteral("/Data"), env.ramdiskDir)
        || !readDirectory(
            QStringLiteral("Archivpath"), env.appDir + QStringLiteral("/Archiv"), env.archiveDir)
        || !readDirectory(
            QStringLiteral("Screenshots"), env.appDir + QStringLiteral("/Screenshots"), env.screenshotsDir))
        return false;

    // Library switches. Booleans are written "true"/"false" until "Localized_Boolean" itself
    // has been read, so on a new file this table carries the English words.
    env.localizedBoolean = false;
    env.debugModus = ReadIniBool(prog, QStringLiteral("DebugModus"), false);
    env.debugSql = ReadIniBool(prog, QStringLiteral("DebugSQL"), false);
    env.comLogging = ReadIniBool(prog, QStringLiteral("COM_Logging"), true);
    env.defaultNkStellen = ReadIniInteger(prog, QStringLiteral("Default_NKStellen"), 4);
    env.fullscreen = ReadIniBool(prog, QStringLiteral("Fullscreen"), true);
    // Read only when both dimensions are known; otherwise the two limits keep their current
    // values.
    if (options.screenWidth > 0 && options.screenHeight > 0) {
        env.screenHeightMax = ReadIniInteger(prog, QStringLiteral("Screen_Height_Max"), options.screenHeight);
        env.screenWidthMax = ReadIniInteger(prog, QStringLiteral("Screen_Width_Max"), options.screenWidth);
    }
    const int decimalCode
        = ReadIniInteger(programm, QStringLiteral("CSV_Kommazeichen_Wert"), DecimalSeparator().unicode());
    // Codes up to 32 (control characters and space) or above 0xFFFF are ignored and the current
    // separator stays.
    if (decimalCode > 32 && decimalCode < 0x10000)
        SetDecimalSeparator(QChar(decimalCode));
    const int listCode
        = ReadIniInteger(programm, QStringLiteral("CSV_Trennzeichen_Wert"), ListSeparator().unicode());
    // Accepts any code above 0, so a tab (9) or a space (32) is allowed here, unlike for the
    // decimal separator.
    if (listCode > 0 && listCode < 0x10000)
        SetListSeparator(QChar(listCode));
    env.csvExtension = QLatin1Char('.')
        + ReadIniString(programm, QStringLiteral("CSV_Dateierweiterung"), QStringLiteral("csv"));
    env.myDateTimeFormat
        = ReadIniString(programm, QStringLiteral("MyDatetimeFormat"), QStringLiteral("DD.MM.YYYY hh:mm:ss"));
    env.testmodus = ReadIniBool(prog, QStringLiteral("Testmodus"), false);
    env.useExterneProgramme = ReadIniBool(prog, QStringLiteral("UseExterneProgramme"), false);
    env.versionText = ReadIniString(programm, QStringLiteral("Version"), QString());
    env.customerHeader
        = noProject(ReadIniString(programm, QStringLiteral("KundenProgrammHeader"), QStringLiteral("_")));
    env.project = noProject(ReadIniString(programm, QStringLiteral("Projekt"), QStringLiteral("_")));
    env.oemLogo = ReadIniText(programm, QStringLiteral("OemLogo"), QString());
    env.hintdauer = ReadIniInteger(programm, QStringLiteral("Hintdauer"), 5000);
    // Read last, so every switch above is read while localizedBoolean is still false.
    env.localizedBoolean = ReadIniBool(programm, QStringLiteral("Localized_Boolean"), true);

    // Text constants: five false/true pairs.
    ReadStringConstants();

    // External programs: the office programs are expected below the application directory.
    const QString ext = QStringLiteral("ExterneProgramme");
    if (env.useExterneProgramme) {
        // The office entries are written only when the section is missing altogether; an existing
        // section is left as it is.
        if (!IniSectionExists(ext)) {
            const QString office = env.appDir + QStringLiteral("/Programme/Microsoft Office/Office");
            WriteIniString(ext, QStringLiteral("MS-Word"), office + QStringLiteral("/WINWORD.exe"));
            WriteIniString(ext, QStringLiteral("MS-Word_PATH"), office);
            WriteIniString(ext, QStringLiteral("MS-EXCEL"), office + QStringLiteral("/EXCEL.exe"));
            WriteIniString(ext, QStringLiteral("MS-EXCEL_PATH"), office);
        }
        env.externePrograms = IniSectionLines(ext);
    } else {
        // Cleared so the list never keeps entries from an earlier run with the switch on.
        env.externePrograms.clear();
    }

    // Identity texts.
    env.build = options.build;
    // A blank or whitespace-only product name falls back to the program name, e.g. VELKA_CLIENT.
    env.productName = options.productName.trimmed().isEmpty() ? env.programName : options.productName;
    env.productInfo
        = env.productName + QStringLiteral(" (build ") + env.build + QStringLiteral(" brenmar elektronik)");
    env.buildInfo = QStringLiteral("build ") + env.build;
    SetVar(QStringLiteral("PROGRAMM.Buildinfo"), env.buildInfo);
    SetVar(QStringLiteral("PROGRAMM.Produkinfo"), env.productInfo);
    SetVar(QStringLiteral("PROGRAMM.produkname"), env.productName);
    SetVar(QStringLiteral("PROGRAMM.KundenInfo"), env.customerHeader);

    // System folders, published after the directories (their tokens resolve only later texts).
    const auto folders = SystemFolders();
    for (const auto &f : folders)
        SetVar(QStringLiteral("SystemPath.") + f.first, f.second);
    return true;
}

// Order matters: the lock needs programName, the settings directory needs appDir, and the settings
// file is loaded and its keys moved before ReadLibrarySettings reads it.
StartupResult RunLibraryStartup(const StartupOptions &options)
{
    ProcessEnv &env = Env();

    // The value store and the user record.
    SetVar(QStringLiteral("USER.Name"), QString());
    SetVar(QStringLiteral("USER.Fullname"), QString());
    SetVar(QStringLiteral("USER.Profil"), QStringLiteral("STANDARD"));

    // 1. Timing base: steady clock ticks.
    using Clock = std::chrono::steady_clock;
    // With a nanosecond steady_clock (period 1/1000000000) this is 1e9, giving ticksPerMicro 1000
    // and ticksPerMs 1000000, the ProcessEnv defaults.
    const double ticksPerSecond = double(Clock::period::den) / double(Clock::period::num);
    env.ticksPerMicro = ticksPerSecond / 1e6;
    env.ticksPerMs = std::llround(ticksPerSecond / 1000.0);
    // Reset so a flag set by an earlier run does not carry over.
    env.terminating = false;
    env.startDate = QDate::currentDate();
    // Only the exact value 1 enables development mode; an unset or non-numeric variable reads as
    // 0.
    env.developmentMode = qEnvironmentVariableIntValue("VELKA_DEVELOPMENT") == 1;

    // 2. Program name.
    env.executablePath = QFileInfo(options.executablePath).absoluteFilePath();
    env.arguments = options.arguments;
    env.programName = IdentText(QFileInfo(options.executablePath).completeBaseName());
    // An empty identifier, e.g. from an empty executable path, ends the start-up before the lock
    // is tried.
    if (env.programName.isEmpty())
        return fail(StartupTexts::programName());

    // 3.
    SetVar(QStringLiteral("PROGRAMM.AppName"), env.executablePath);

    // 4./5. Single-instance lock. A start with arguments may run beside others; it takes the
    // lock when it is free, so that a later start without arguments still sees a running one.
    const QString lockDir = options.lockDirectory.isEmpty() ? RuntimeDirectory() : options.lockDirectory;
    const SingleInstanceLock::State lockState = instanceLock().acquire(lockDir, env.programName);
    if (lockState == SingleInstanceLock::State::Error)
        return fail(StartupTexts::appHandle());
    // A start with arguments continues even when another instance holds the lock, and then runs
    // without holding it.
    if (lockState == SingleInstanceLock::State::HeldByOther && options.arguments.isEmpty())
        return fail(env.programName + StartupTexts::alreadyRunning(), true);

    // 6. Process formats.
    SetDecimalSeparator(QLatin1Char(','));
    // The defaults again; ReadLibrarySettings may replace both from the settings file.
    SetListSeparator(QLatin1Char(';'));

    // 7. Application directory.
    env.appDir = ApplicationDirectory(options.workingDirectory, options.executablePath);
    if (env.appDir.isEmpty() || !QFileInfo(env.appDir).isDir())
        return fail(StartupTexts::appPath() + env.appDir);

    // 8. Parent directory.
    env.parentDir = ParentDirectory(env.appDir);

    // 9. Starting from a desktop folder is not allowed (exact letter case).
    if (env.appDir.contains(QLatin1String("Desktop"), Qt::CaseSensitive))
        return fail(StartupTexts::desktop());

    // 10./11. Settings directory.
    env.configDir = env.appDir + QStringLiteral("/Config");
    if (!CreateDirectoryChain(env.configDir))
        return fail(StartupTexts::configPath());
    SetVar(QStringLiteral("PATH.Configpath"), env.configDir);
    SetVar(QStringLiteral("PATH.AppPath"), env.appDir);
    SetVar(QStringLiteral("PATH.TalvanePath"), env.parentDir);

    // 12. Settings file.
    env.iniPath = env.configDir + QStringLiteral("/BRENMAR.INI");
    SetIniPath(env.iniPath);
    if (!QFileInfo::exists(env.iniPath)) {
        // Ignore continues without the file; Abort returns exit code 1, the question itself having
        // shown the message.
        if (!CurrentPrompt()->askAbortIgnore(StartupTexts::iniMissing())) {
            StartupResult r;
            r.message = StartupTexts::iniMissing();
            r.exitCode = 1;
            return r;
        }
    } else {
        // Opened only to prove the file is readable; probe closes it when it goes out of scope.
        QFile probe(env.iniPath);
        if (!probe.open(QIODevice::ReadOnly))
            return fail(StartupTexts::iniFile());
    }
    IniAllLines(); // loads the image

    // 13. Pending maintenance file.
    ApplyUpdateIni();
    // Keys that moved reach their new names before anything reads them.
    EinstellungenUmziehen();

    // 14. Library settings.
    if (!ReadLibrarySettings(options)) {
        // readDirectory has already shown the message, so it is not shown again.
        StartupResult r;
        r.message = StartupTexts::directory();
        r.exitCode = 1;
        return r;
    }
    // Applied after the settings are read, so the COM_Logging switch takes effect.
    SetLogEnabled(env.comLogging);

    // 15. Flush and release the image; the next access reloads it.
    CloseIni();

    StartupResult ok;
    ok.ok = true;
    return ok;
}

// The log is shut down before the lock is released, so a new start without arguments is refused
// until this process has written its log.
void LibraryFinalisation()
{
    ShutdownLog();
    FreeIni();
    instanceLock().release();
}

// Start-up environment: directory rules, program name, the desktop refusal, the first start on an
// empty settings directory and the missing-INI question.
#include "korvlib_ini.h"
#include "operatorprompt.h"
#include "platform/appdirs.h"
#include "processenv.h"
#include "startup.h"
#include "variablen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary directory and a scripted prompt that stands in for the
// operator. TearDown unsets the prompt pointer before the member is destroyed, so the library
// never keeps a pointer to a dead prompt.
struct StartupFixture : ::testing::Test {
    QTemporaryDir tmp;
    ScriptedPrompt prompt;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        SetOperatorPrompt(&prompt);
        // Env() is shared by every test in the process, so a terminating flag left set by an
        // earlier test is cleared before this test's start-up runs.
        Env().terminating = false;
    }
    void TearDown() override
    {
        // Tests that already finalised in their body finalise a second time here, so start-up
        // state never carries over into the next test.
        LibraryFinalisation();
        SetOperatorPrompt(nullptr);
    }
    // Joins rel onto the temporary directory and creates it with all its parents. The path is
    // returned even if creation failed, in which case the later start-up assertions fail instead.
    QString mk(const QString &rel)
    {
        const QString p = tmp.path() + QLatin1Char('/') + rel;
        QDir().mkpath(p);
        return p;
    }
    // Passing an empty exe selects a default executable under tmp/bin. The screen size 1920×1040
    // is what the first-start test expects back as Screen_Width_Max and Screen_Height_Max.
    StartupOptions options(const QString &wd, const QString &exe = QString())
    {
        StartupOptions o;
        o.executablePath = exe.isEmpty() ? tmp.path() + QStringLiteral("/bin/Velka_Client") : exe;
        o.workingDirectory = wd;
        o.productName = QStringLiteral("Velka CLIENT");
        o.build = QStringLiteral("4.15.11.325");
        o.lockDirectory = tmp.path() + QStringLiteral("/lock");
        o.screenWidth = 1920;
        o.screenHeight = 1040;
        return o;
    }
    // ASSERT_TRUE inside a void helper only returns from the helper, so a failed open marks the
    // test failed but does not stop the caller.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        // Creates the parent directories first, so callers can write Config/... files into a
        // directory that does not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

} // namespace

TEST(StartupDirectories, ApplicationAndParentDirectory)
{
    // Each case gives the working directory, the executable, the expected application directory
    // and that directory's parent. The roots "/" and "C:/" and the 3-character "/ab" fall back to
    // the executable's directory. "/srv/Pruefstand/" is taken without its trailing slash, and
    // "/data" keeps itself as its parent because its parent would be empty.
    struct Case {
        const char *wd, *exe, *app, *parent;
    } cases[] = {
        { "/", "/opt/velka/bin/Velka_Client", "/opt/velka/bin",
            "/opt/velka" }, // root: executable's directory
        { "/ab", "/opt/velka/Velka_Client", "/opt/velka", "/opt" }, // 3 characters are too short
        { "C:/", "/opt/velka/Velka_Client", "/opt/velka", "/opt" }, // a drive root
        { "/srv/Pruefstand/", "/opt/x/Velka_Client", "/srv/Pruefstand", "/srv" }, // working directory wins
        { "/data", "/opt/x/Velka_Client", "/data", "/data" }, // parent would be empty
        { "D:/Pruefstand", "/opt/x/Velka_Client", "D:/Pruefstand", "D:" },
    };
    for (const Case &c : cases) {
        // ParentDirectory gets the chosen application directory, not the working directory, so the
        // parent column always follows the app column.
        const QString app = ApplicationDirectory(QString::fromUtf8(c.wd), QString::fromUtf8(c.exe));
        EXPECT_EQ(app, QString::fromUtf8(c.app)) << c.wd;
        EXPECT_EQ(ParentDirectory(app), QString::fromUtf8(c.parent)) << c.wd;
    }
    EXPECT_TRUE(IsNetworkPath(QStringLiteral("//server/share/Data")));
    EXPECT_FALSE(IsNetworkPath(QStringLiteral("/srv/Data")));
}

// Only the segment spelled exactly "Desktop" is refused. The refusal comes back as the result
// message and is also shown once to the operator under the "startup" kind.
TEST_F(StartupFixture, DesktopInTheApplicationDirectoryIsRefusedOnlyInExactCase)
{
    StartupResult r = RunLibraryStartup(options(mk(QStringLiteral("home/x/Desktop/bench"))));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("Startpfad (Desktop) nicht erlaubt"));
    EXPECT_EQ(prompt.texts(QStringLiteral("startup")),
        QStringList { QStringLiteral("Startpfad (Desktop) nicht erlaubt") });
    // Finalising between the two start-ups lets the second one begin from scratch inside the same
    // test.
    LibraryFinalisation();

    prompt.clear();
    const QString lower = mk(QStringLiteral("home/x/desktop/bench"));
    // An empty INI is enough to skip the missing-INI question, which would otherwise need a
    // scripted abort/ignore answer, as the first-start test shows.
    writeFile(lower + QStringLiteral("/Config/BRENMAR.INI"), QByteArray());
    r = RunLibraryStartup(options(lower));
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(Env().appDir, lower);
    EXPECT_EQ(Env().iniPath, lower + QStringLiteral("/Config/BRENMAR.INI"));
    EXPECT_TRUE(prompt.texts(QStringLiteral("startup")).isEmpty());
}

// From "Prüf-Stand 1" the program name becomes "PRUEFSTAND1": the umlaut turns into UE, the hyphen
// and space are dropped, and the result is upper case. PROGRAMM.AppName keeps the full executable
// path unchanged.
TEST_F(StartupFixture, ProgramNameIsTheIdentifierFormOfTheExecutableName)
{
    const QString app = mk(QStringLiteral("app"));
    QDir().mkpath(app + QStringLiteral("/Config"));
    writeFile(app + QStringLiteral("/Config/BRENMAR.INI"), QByteArray());
    StartupResult r = RunLibraryStartup(options(app, tmp.path() + QStringLiteral("/bin/Prüf-Stand 1")));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Env().programName, QStringLiteral("PRUEFSTAND1"));
    EXPECT_EQ(GetVar(QStringLiteral("PROGRAMM.AppName")).toString(),
        tmp.path() + QStringLiteral("/bin/Prüf-Stand 1"));
    LibraryFinalisation();

    // Nothing left of the name: the start ends.
    prompt.clear();
    // "--- .exe" leaves no character once the dashes, the space and the ending are removed, so the
    // start fails with "Fehler in Programmname".
    r = RunLibraryStartup(options(app, tmp.path() + QStringLiteral("/bin/--- .exe")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(
        prompt.texts(QStringLiteral("startup")), QStringList { QStringLiteral("Fehler in Programmname") });
}

TEST_F(StartupFixture, FirstStartOnAnEmptyConfigDirectoryWritesEveryLibraryKey)
{
    const QString app = mk(QStringLiteral("plant/app"));
    // The queued true answer chooses Ignore. The start then continues with a newly written file,
    // even though the question's text says the program ends.
    prompt.abortIgnoreAnswers.push_back(true); // Ignore: start with an empty file
    const StartupResult r = RunLibraryStartup(options(app));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(prompt.texts(QStringLiteral("abortignore")),
        QStringList { QStringLiteral("INI-File nicht gefunden. Programm wird beendet.") });

    const QString ini = app + QStringLiteral("/Config/BRENMAR.INI");
    ASSERT_TRUE(QFile::exists(ini));
    QSettings file(ini, QSettings::IniFormat);
    // The shared "Gemeinsame Dateien" folders sit beside the application directory, under its
    // parent "plant", while the other paths sit under the application directory itself.
    const QString parent = tmp.path() + QStringLiteral("/plant");
    const std::pair<const char *, QString> expected[] = {
        { "PATH/Datapath", app + QStringLiteral("/Data") },
        { "PATH/Exportpath", app + QStringLiteral("/Export") },
        { "PATH/CommonfilePath", parent + QStringLiteral("/Gemeinsame Dateien") },
        { "PATH/CommonAppPath", parent + QStringLiteral("/Gemeinsame Dateien/VELKA_CLIENT") },
        { "PATH/Reportspath", app + QStringLiteral("/Reports") },
        { "PATH/Scriptspath", app + QStringLiteral("/Scripts") },
        { "PATH/Temppath", app + QStringLiteral("/Temp") },
        { "PATH/Defaultspath", app + QStringLiteral("/Defaults") },
        { "PATH/Resourcepath", app + QStringLiteral("/Resource") },
        { "PATH/Ramdiskpath", app + QStringLiteral("/Data") },
        { "PATH/Archivpath", app + QStringLiteral("/Archiv") },
        { "PATH/Screenshots", app + QStringLiteral("/Screenshots") },
        { "PROGRAMM/DebugModus", QStringLiteral("false") },
        { "PROGRAMM/DebugSQL", QStringLiteral("false") },
        { "PROGRAMM/COM_Logging", QStringLiteral("true") },
        { "PROGRAMM/Default_NKStellen", QStringLiteral("4") },
        { "PROGRAMM/Fullscreen", QStringLiteral("true") },
        { "PROGRAMM/Screen_Height_Max", QStringLiteral("1040") },
        { "PROGRAMM/Screen_Width_Max", QStringLiteral("1920") },
        { "PROGRAMM/CSV_Kommazeichen_Wert", QStringLiteral("44") },
        { "PROGRAMM/CSV_Trennzeichen_Wert", QStringLiteral("59") },
        { "PROGRAMM/CSV_Dateierweiterung", QStringLiteral("csv") },
        { "PROGRAMM/MyDatetimeFormat", QStringLiteral("DD.MM.YYYY hh:mm:ss") },
        { "PROGRAMM/Testmodus", QStringLiteral("false") },
        { "PROGRAMM/UseExterneProgramme", QStringLiteral("false") },
        { "PROGRAMM/KundenProgrammHeader", QStringLiteral("_") },
        { "PROGRAMM/Projekt", QStringLiteral("_") },
        { "PROGRAMM/Hintdauer", QStringLiteral("5000") },
        { "PROGRAMM/Localized_Boolean", QStringLiteral("true") },
        { "STRING_CONSTANTS/fail_String", QStringLiteral("fail") },
        { "STRING_CONSTANTS/Pass_String", QStringLiteral("pass") },
        { "STRING_CONSTANTS/Inaktiv_String", QStringLiteral("inaktiv") },
        { "STRING_CONSTANTS/Aktiv_String", QStringLiteral("aktiv") },
        { "STRING_CONSTANTS/False_String", QStringLiteral("false") },
        { "STRING_CONSTANTS/True_String", QStringLiteral("true") },
        { "STRING_CONSTANTS/Falsch_String", QStringLiteral("nein") },
        { "STRING_CONSTANTS/Wahr_String", QStringLiteral("ja") },
        { "STRING_CONSTANTS/aus_String", QStringLiteral("aus") },
        { "STRING_CONSTANTS/ein_String", QStringLiteral("ein") },
    };
    // Each key must both exist and match as a string. Ramdiskpath defaults to the Data directory,
    // and the screen maxima come from the options given to the start-up.
    for (const auto &e : expected) {
        const QString key = QString::fromLatin1(e.first);
        EXPECT_TRUE(file.contains(key)) << e.first;
        EXPECT_EQ(file.value(key).toString(), e.second) << e.first;
    }
    // Empty defaults are not written.
    EXPECT_FALSE(file.contains(QStringLiteral("PROGRAMM/Version")));
    EXPECT_FALSE(file.contains(QStringLiteral("PROGRAMM/OemLogo")));
    // Only these five directories and the shared VELKA_CLIENT folder are checked for creation.
    for (const QString &d : { QStringLiteral("Data"), QStringLiteral("Export"), QStringLiteral("Screenshots"),
             QStringLiteral("Temp"), QStringLiteral("Archiv") })
        EXPECT_TRUE(QFileInfo(app + QLatin1Char('/') + d).isDir()) << d.toStdString();
    EXPECT_TRUE(QFileInfo(parent + QStringLiteral("/Gemeinsame Dateien/VELKA_CLIENT")).isDir());

    // Process values and published variables.
    const ProcessEnv &env = Env();
    // The product info joins the product name and the build. csvExtension gains a leading dot,
    // although the file stores plain "csv".
    EXPECT_EQ(env.productInfo, QStringLiteral("Velka CLIENT (build 4.15.11.325 brenmar elektronik)"));
    EXPECT_EQ(env.buildInfo, QStringLiteral("build 4.15.11.325"));
    EXPECT_TRUE(env.project.isEmpty());
    EXPECT_EQ(env.csvExtension, QStringLiteral(".csv"));
    EXPECT_TRUE(env.localizedBoolean);
    EXPECT_EQ(GetVar(QStringLiteral("PATH.AppPath")).toString(), app);
    EXPECT_EQ(GetVar(QStringLiteral("PATH.Configpath")).toString(), app + QStringLiteral("/Config"));
    // PATH.TalvanePath is the parent of the application directory, the same directory that holds
    // "Gemeinsame Dateien".
    EXPECT_EQ(GetVar(QStringLiteral("PATH.TalvanePath")).toString(), parent);
    EXPECT_EQ(GetVar(QStringLiteral("PROGRAMM.Produkinfo")).toString(), env.productInfo);
    EXPECT_EQ(GetVar(QStringLiteral("USER.Profil")).toString(), QStringLiteral("STANDARD"));
    // Only presence is checked for the Windows path, because its value depends on the platform.
    EXPECT_TRUE(GetVar(QStringLiteral("SystemPath.Windows")).isValid());
    EXPECT_FALSE(GetVar(QStringLiteral("SystemPath.Current")).toString().isEmpty());
    // A path setting written with a token resolves to the application directory.
    EXPECT_EQ(ResolveVars(QStringLiteral("$APPPATH/Export2")), app + QStringLiteral("/Export2"));
}

// Answering Abort (false) fails the start with the question's text as the result message. Neither
// the INI nor the Data directory exists afterwards, so nothing is written before the answer.
TEST_F(StartupFixture, MissingSettingsFileAbortEndsWithoutWritingAnything)
{
    const QString app = mk(QStringLiteral("app"));
    prompt.abortIgnoreAnswers.push_back(false);
    const StartupResult r = RunLibraryStartup(options(app));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("INI-File nicht gefunden. Programm wird beendet."));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("/Config/BRENMAR.INI")));
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/Data")));
}

TEST_F(StartupFixture, ProjectCustomerHeaderAndExternalPrograms)
{
    const QString app = mk(QStringLiteral("app"));
    QDir().mkpath(app + QStringLiteral("/Config"));
    // CSV_Kommazeichen_Wert=46 yields '.' as the decimal separator checked below.
    // UseExterneProgramme=ja is taken as switched on, since four external programs are expected.
    writeFile(app + QStringLiteral("/Config/BRENMAR.INI"),
        "[PROGRAMM]\nProjekt=Pruefstand Alt\nKundenProgrammHeader=Kunde A\nUseExterneProgramme=ja\n"
        "CSV_Kommazeichen_Wert=46\n");
    // A pending maintenance file is applied before the library settings are read.
    writeFile(app + QStringLiteral("/Config/UPDATE.INI"), "[PROGRAMM]\nProjekt=Pruefstand Nord\n");
    const StartupResult r = RunLibraryStartup(options(app));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(QFile::exists(app + QStringLiteral("/Config/UPDATES/Update_001.INI")));
    EXPECT_EQ(Env().project, QStringLiteral("Pruefstand Nord"));
    EXPECT_EQ(Env().customerHeader, QStringLiteral("Kunde A"));
    EXPECT_EQ(DecimalSeparator(), QLatin1Char('.'));
    ASSERT_EQ(Env().externePrograms.size(), 4);
    EXPECT_TRUE(Env().externePrograms.first().startsWith(QStringLiteral("MS-Word=") + app))
        << Env().externePrograms.first().toStdString();
    // Puts the decimal separator back to ',', the value the default setting of 44 gives, so later
    // tests in the process do not inherit '.'.
    SetDecimalSeparator(QLatin1Char(','));
}

// Keys that moved reach their new names in the start-up, before any window, link or data module
// reads settings: the value of the file (also when only a maintenance file brings the old key)
// replaces what the new key held, and the old key is gone.
TEST_F(StartupFixture, MovedKeysReachTheirNewNamesBeforeAnythingReadsThem)
{
    // ini is the settings file, update is an optional maintenance file (nullptr for none), and
    // erwartet is the list expected under ED_Kuehlsystem_SPSValues. The cases cover an old key in
    // another section spelling, both keys present (the old value replaces the new), only the new
    // key, and the old key arriving only through UPDATE.INI.
    struct Fall {
        const char *ini, *update;
        const char *erwartet;
    };
    const Fall faelle[] = {
        { "[LISTEN]\r\nkuehlsystem_spsvalues=7,9\r\n", nullptr, "7,9" },
        // A new key written with its default by an earlier program is replaced by the plant's list.
        { "[Listen]\r\nED_Kuehlsystem_SPSValues=0,1,2,3,4,5,6,7,8,9\r\nKuehlsystem_SPSValues=7,9\r\n", nullptr,
            "7,9" },
        { "[Listen]\r\nED_Kuehlsystem_SPSValues=3,4\r\n", nullptr, "3,4" },
        { "[Programm]\r\nFullscreen=0\r\n", "[Listen]\r\nKuehlsystem_SPSValues=5,6\r\n", "5,6" },
    };
    // Each case gets its own application directory, app0, app1 and so on, so no case sees a file
    // left by the one before.
    int i = 0;
    for (const Fall &f : faelle) {
        const QString app = mk(QStringLiteral("app%1").arg(i++));
        writeFile(app + QStringLiteral("/Config/BRENMAR.INI"), f.ini);
        if (f.update)
            writeFile(app + QStringLiteral("/Config/UPDATE.INI"), f.update);
        ASSERT_TRUE(RunLibraryStartup(options(app)).ok) << f.ini;
        QFile ini(app + QStringLiteral("/Config/BRENMAR.INI"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(ini.readAll());
        // The leading "\n" means only a line that begins with the old key counts. This way
        // "ED_Kuehlsystem_SPSValues" cannot match, even case-insensitively.
        EXPECT_FALSE(text.contains(QStringLiteral("\nKuehlsystem_SPSValues"), Qt::CaseInsensitive)) << f.ini;
        EXPECT_TRUE(text.contains(QStringLiteral("ED_Kuehlsystem_SPSValues=") + QString::fromLatin1(f.erwartet)))
            << f.ini << "\n" << text.toStdString();
        // Reads the value back through the library as well, not only from the raw file text.
        EXPECT_EQ(ReadIniString(QStringLiteral("Listen"), QStringLiteral("ED_Kuehlsystem_SPSValues"), QString()),
            QString::fromLatin1(f.erwartet));
        LibraryFinalisation();
    }
}

/*
 * Registers one embedded Firebird root for the whole test process and points a test's directories
 * and settings at a given root. A global gtest environment creates a temporary directory and sets
 * the root up under it before any test runs. TestVerzeichnisseSetzen fills the process-wide Env()
 * paths, creates the directories, and redirects the settings file and the log.
 */
#include "testumgebung.h"

#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "processenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FirebirdRoot : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QString fehler;
        ASSERT_TRUE(
            FbDatabase::SetupEmbeddedRoot(root.filePath(QStringLiteral("firebird")), QString(), &fehler))
            << fehler.toStdString();
    }
    // A member, so the directory lives as long as the environment, which gtest keeps until the run
    // ends.
    QTemporaryDir root;
};

// Runs during static initialisation, so the environment is registered before RUN_ALL_TESTS; gtest
// takes ownership of the object.
[[maybe_unused]] const auto *const g_root = ::testing::AddGlobalTestEnvironment(new FirebirdRoot);

} // namespace

void TestVerzeichnisseSetzen(const QString &wurzel, const QString &programmName)
{
    ProcessEnv &e = Env();
    e.appDir = wurzel;
    e.configDir = wurzel + QStringLiteral("/Config");
    e.dataDir = wurzel + QStringLiteral("/Data");
    e.commonAppDir = wurzel + QStringLiteral("/Common");
    e.programName = programmName;
    e.iniPath = e.configDir + QStringLiteral("/BRENMAR.INI");
    e.terminating = false;
    for (const QString &d : { e.configDir, e.dataDir, e.commonAppDir })
        QDir().mkpath(d);
    // The loaded settings image is released first, so nothing read from a previous root is carried
    // over to the new file.
    FreeIni();
    SetIniPath(e.iniPath);
    SetLogDirectory(e.commonAppDir);
}

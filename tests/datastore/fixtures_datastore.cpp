#include "fixtures_datastore.h"

#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "processenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// One Firebird root for the whole test process: the engine reads it once, at its first use.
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
    QTemporaryDir root;
};

[[maybe_unused]] const auto *const g_root = ::testing::AddGlobalTestEnvironment(new FirebirdRoot);

} // namespace

void DatastoreFixture::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    umgebungSetzen(tmp.path());
}

void DatastoreFixture::umgebungSetzen(const QString &wurzel)
{
    TestUmgebungSetzen(wurzel);
    SetOperatorPrompt(&prompt);
}

void TestUmgebungSetzen(const QString &wurzel)
{
    ProcessEnv &e = Env();
    e.appDir = wurzel;
    e.configDir = wurzel + QStringLiteral("/Config");
    e.dataDir = wurzel + QStringLiteral("/Data");
    e.commonAppDir = wurzel + QStringLiteral("/Common");
    e.programName = QStringLiteral("VELKA_TEST");
    e.build = QStringLiteral("4.15.11.325");
    e.iniPath = e.configDir + QStringLiteral("/BRENMAR.INI");
    for (const QString &d : { e.configDir, e.dataDir, e.commonAppDir })
        QDir().mkpath(d);
    FreeIni();
    SetIniPath(e.iniPath);
    SetLogDirectory(e.commonAppDir);
}

void DatastoreFixture::TearDown()
{
    SetOperatorPrompt(nullptr);
    FreeIni();
}

std::unique_ptr<TDMVelka> DatastoreFixture::modul(bool starten)
{
    auto m = std::make_unique<TDMVelka>();
    m->VersionFehlerWarteMs = 0;
    if (starten) {
        EXPECT_TRUE(m->DataModuleCreate()) << fehler().join(QLatin1Char('|')).toStdString();
    }
    return m;
}

bool DatastoreFixture::zweiteVerbindung(FbDatabase &db)
{
    TDMVelka m;
    m.EinstellungenLesen();
    const bool ok = db.connect(m.VerbindungsParameter());
    EXPECT_TRUE(ok) << db.lastError().toStdString();
    return ok;
}

QVariant DatastoreFixture::wert(const QString &sql, const QVariantList &params)
{
    FbDatabase db;
    if (!zweiteVerbindung(db))
        return QVariant();
    FbQuery q(db, sql);
    if (!q.exec(params) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().toStdString();
        return QVariant();
    }
    return q.value(0);
}

bool DatastoreFixture::schreiben(const QString &pfad, const QByteArray &inhalt)
{
    QFile f(pfad);
    return f.open(QIODevice::WriteOnly) && f.write(inhalt) == inhalt.size();
}

QString DatastoreFixture::lesen(const QString &pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool WerkzeugAusfuehren(const QString &programm, const QStringList &argumente, QString *ausgabe)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programm, argumente); // inherits FIREBIRD and FIREBIRD_LOCK of this process
    if (!p.waitForFinished(60000))
        return false;
    if (ausgabe)
        *ausgabe = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

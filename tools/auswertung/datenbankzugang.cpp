#include "datenbankzugang.h"

#include "befehle.h"
#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Messages of the data module go to stderr; questions get the safe "no" (a missing file is never
// created here).
class KonsolenPrompt : public ScriptedPrompt
{
public:
    void showError(const QString &t, int, bool) override { melden("Fehler", t); }
    void showInfo(const QString &t, bool, int) override { melden("Info", t); }
    void startupMessage(const QString &t, bool) override { melden("Start", t); }
    static void melden(const char *art, const QString &t)
    {
        std::fprintf(stderr, "velka_auswertung: %s: %s\n", art, qPrintable(t));
    }
};

KonsolenPrompt &prompt()
{
    static KonsolenPrompt p;
    return p;
}

} // namespace

TDatenbankZugang::TDatenbankZugang() = default;

TDatenbankZugang::~TDatenbankZugang()
{
    if (m_dm) {
        m_dm->DataModuleDestroy();
        m_dm.reset();
        FbDatabase::EngineBeenden();
    }
}

bool TDatenbankZugang::Oeffnen(const QStringList &argumente, QString *fehler)
{
    const QString db = auswertung_tool::Option(argumente, QStringLiteral("--db"));
    if (db.isEmpty()) {
        *fehler = QStringLiteral("--db fehlt");
        return false;
    }
    // "host:/path" names a server; a plain path (no colon before the first slash) the local file.
    QString host, pfad = db;
    const int doppelpunkt = db.indexOf(QLatin1Char(':'));
    if (doppelpunkt > 0 && doppelpunkt < db.indexOf(QLatin1Char('/'))) {
        host = db.left(doppelpunkt);
        pfad = db.mid(doppelpunkt + 1);
    } else {
        pfad = QFileInfo(db).absoluteFilePath();
        if (!QFileInfo::exists(pfad)) {
            *fehler = QStringLiteral("Datenbank \"%1\" nicht gefunden").arg(db);
            return false;
        }
    }
    if (!m_umgebung.isValid()) {
        *fehler = QStringLiteral("kein temporäres Verzeichnis");
        return false;
    }
    SetOperatorPrompt(&prompt());
    ProcessEnv &e = Env();
    e.appDir = m_umgebung.path();
    e.parentDir = e.appDir;
    e.configDir = e.appDir + QStringLiteral("/Config");
    e.iniPath = e.configDir + QStringLiteral("/BRENMAR.INI");
    e.programName = QStringLiteral("VELKA_AUSWERTUNG");
    e.build = QStringLiteral(VELKA_BUILD);
    e.startDate = QDate::currentDate();
    // The embedded engine's root lies next to the file, as for the programs of that installation,
    // so that the tool and a running client share one lock directory and mode.
    e.dataDir = host.isEmpty() ? QFileInfo(pfad).absolutePath() : e.appDir + QStringLiteral("/Data");
    e.commonAppDir = e.appDir + QStringLiteral("/Log");
    for (const QString &d : { e.configDir, e.dataDir, e.commonAppDir })
        QDir().mkpath(d);
    // The settings of the installation the file belongs to (device numbering, options, password)
    // are used where they can be found: "--einstellungen FILE", else Config/BRENMAR.INI beside the
    // data directory of the file. They are copied: the command never writes an installation's file.
    QString quelle = auswertung_tool::Option(argumente, QStringLiteral("--einstellungen"));
    if (quelle.isEmpty() && host.isEmpty()) {
        const QString kandidat = QFileInfo(pfad).absoluteDir().absoluteFilePath(QStringLiteral("../Config/BRENMAR.INI"));
        if (QFileInfo::exists(kandidat))
            quelle = kandidat;
    }
    if (!quelle.isEmpty() && !QFile::copy(quelle, e.iniPath)) {
        *fehler = QStringLiteral("Einstellungen \"%1\" können nicht gelesen werden").arg(quelle);
        return false;
    }
    if (quelle.isEmpty()) {
        QFile ini(e.iniPath);
        if (!ini.open(QIODevice::WriteOnly)) {
            *fehler = QStringLiteral("Einstellungen können nicht angelegt werden");
            return false;
        }
    }
    QFile(e.iniPath).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The time base of the cooling curves: that of the installation, else the one shipped beside
    // this program.
    e.executablePath = QCoreApplication::applicationFilePath();
    if (!quelle.isEmpty()) {
        const QString zeitbasis = QFileInfo(quelle).absoluteDir().absoluteFilePath(QStringLiteral("../Abkuehlkurve_T.csv"));
        if (QFileInfo::exists(zeitbasis))
            QFile::copy(zeitbasis, e.appDir + QStringLiteral("/Abkuehlkurve_T.csv"));
    }
    SetIniPath(e.iniPath);
    SetLogDirectory(e.commonAppDir);
    WriteIniString(QStringLiteral("PATH"), QStringLiteral("DB_VelkaAK"), pfad);
    WriteIniString(QStringLiteral("PATH"), QStringLiteral("DB_HOST"), host);
    QString passwort = auswertung_tool::Option(argumente, QStringLiteral("--passwort"));
    if (passwort.isEmpty())
        passwort = qEnvironmentVariable("VELKA_DB_PASSWORT");
    if (!passwort.isEmpty())
        WriteIniCoded(QStringLiteral("PATH"), QStringLiteral("DB_Password"), passwort);
    BauteileAusEinstellungenLesen();
    ProgrammOptionenLesen();

    m_dm = std::make_unique<TDMVelka>();
    m_dm->DatenbankAnlegenErlaubt = false;
    m_dm->VersionFehlerWarteMs = 0;
    m_dm->SchemaAktualisierenErlaubt = false; // it only reads: a database of an earlier release stays as it is
    if (!m_dm->DataModuleCreate()) {
        *fehler = m_dm->StartFehler.isEmpty() ? QStringLiteral("Datenbank \"%1\" kann nicht geöffnet werden").arg(db)
                                              : m_dm->StartFehler;
        m_dm.reset();
        return false;
    }
    return true;
}

qint32 TDatenbankZugang::VersuchsKey(const QString &versuchsnr)
{
    FbQuery q(m_dm->Db(), QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = ?"));
    qint32 key = 0;
    if (q.exec({ versuchsnr }) && q.next())
        key = q.value(0).toInt();
    q.close();
    return key;
}

/*
 * Runs the program's database module. It reads the connection settings and connects to a Firebird
 * database, or, after asking, creates one from the built-in schema. It then brings the schema up
 * to date, runs the plant's update scripts, checks the database version and loads the test list.
 * Measurement, event, curve and counter rows go to a TMessdatenSpeicher created on first use,
 * while comments are written directly under a row lock. DataModuleCreate fixes the start-up order;
 * each start-up failure returns false, and before step 11 it also stops the start-up trace. Every
 * statement can be traced to a file through traceSchreiben, which is guarded by a mutex and capped
 * in entries.
 */
#include "tdmvelka.h"
#include "versuchdb.h"

#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "messdatenspeicher.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "schemastand.h"
#include "speicherspool.h"
#include "sqlskript.h"
#include "warten.h"
#include "wartung.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTextStream>
#include <ibase.h>

static void initSqlResources()
{
    // Registers the datastore_sql resources so that ":/datastore/sql/..." paths resolve. Qt does
    // not allow Q_INIT_RESOURCE inside a namespace, so it sits in this file-level function.
    Q_INIT_RESOURCE(datastore_sql);
}

namespace {

// Functions rather than constants: the module may be used before static constructors have run.
QString sektionPfad()
{
    return QStringLiteral("Path");
}
// Default of the database password setting; the code only ever uses the setting.
QString passwortVorgabe()
{
    return QStringLiteral("zebrafolk");
}
QString fehlerOeffnen()
{
    return QStringLiteral("Kann Datenbank nicht öffnen");
}
// Upper bound of entries one trace file receives after SqlTraceStarten; later statements are not
// written.
const qint64 kMaxTraceEintraege = 10000000;

QString dbVersionText()
{
    // Major.minor of the build, written into DBVERSION of a newly created database.
    return QStringLiteral("%1.%2").arg(VELKA_VERSION_MAJOR).arg(VELKA_VERSION_MINOR);
}

QString passwortMaskiert(QString sql)
{
    static const QRegularExpression re(
        QStringLiteral("(PASSWORD\\s+)'(?:[^']|'')*'"), QRegularExpression::CaseInsensitiveOption);
    return sql.replace(re, QStringLiteral("\\1'****'"));
}

const char *const kUpdKommentar = "EXECUTE PROCEDURE UPD_KOMMENTAR(?,?)";

} // namespace

QString DBVersionAusProgrammversion(const QString &programmVersion)
{
    QString out;
    int punkte = 0;
    // Copies characters up to the second dot, at most 20 of them: "3.12.7" gives "3.12", and "3"
    // gives "3".
    for (int i = 0; i < programmVersion.size() && i < 20; ++i) {
        const QChar c = programmVersion.at(i);
        if (c == QLatin1Char('.') && ++punkte == 2)
            break;
        out += c;
    }
    return out;
}

bool DBVersionPasst(const QStringList &versionen, const QString &erforderlich)
{
    for (const QString &v : versionen) {
        // Prefix match ignoring case: stored "3.12a" or "3.125" both satisfy a required "3.12".
        if (v.left(erforderlich.size()).compare(erforderlich, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString WerteListeText(const TChartValues &werte, int anzahl, QChar dezimal, QChar trenner)
{
    QString out;
    for (int i = 0; i < anzahl; ++i) {
        // Indexes beyond werte count as 0.0, so the text always has anzahl entries, each with one
        // decimal and a separator after it. For example, {1.26, -0.04} with anzahl 3, decimal ","
        // and separator ";" gives "1,3;0,0;0,0;".
        QString t = QString::number(i < werte.size() ? werte.at(i) : 0.0, 'f', 1);
        if (t == QLatin1String("-0.0"))
            t = QStringLiteral("0.0");
        if (dezimal != QLatin1Char('.'))
            t.replace(QLatin1Char('.'), dezimal);
        out += t;
        out += trenner;
    }
    return out;
}

TChartValues WerteListeLesen(const QString &text, QChar dezimal, QChar trenner)
{
    TChartValues out;
    const QStringList parts = text.split(trenner);
    for (int i = 0; i < parts.size(); ++i) {
        QString p = parts.at(i).trimmed();
        // Only an empty last field is ignored; an empty field in the middle becomes 0.0.
        if (p.isEmpty() && i == parts.size() - 1)
            break; // after the last separator
        if (dezimal != QLatin1Char('.'))
            p.replace(dezimal, QLatin1Char('.'));
        out.append(p.toDouble());
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

TDMVelka::TDMVelka(QObject *parent)
    : QObject(parent)
{
    initSqlResources();
    // Every statement of m_db passes through the trace hook; the hook writes only while a trace
    // file is set.
    m_db.setTrace([this](const QString &sql) { traceSchreiben(sql); });
}

TDMVelka::~TDMVelka()
{
    DataModuleDestroy();
}

void TDMVelka::EinstellungenLesen()
{
    ShowDS = ReadIniBool(QStringLiteral("Statistik"), QStringLiteral("Show_DS"), false);
    ClientBibliothek
        = ReadIniString(sektionPfad(), QStringLiteral("Firebird_DLL"), FbDatabase::DefaultClientLibrary());
    DbPfad = ReadIniString(
        sektionPfad(), QStringLiteral("DB_VelkaAK"), Env().dataDir + QStringLiteral("/DB_VelkaAK.FDB"));
    // Empty host: the embedded engine opens the file; otherwise "host[/port]" of a server.
    DbHost = ReadIniString(sektionPfad(), QStringLiteral("DB_HOST"), QString()).trimmed();
    SqlLogging = ReadIniBool(QStringLiteral("Programm"), QStringLiteral("SQL_Logging"), false);
    bool vorhanden = false;
    // The key is looked up ignoring case. When it is absent, the default is written in coded form,
    // so after the first start the INI always holds a password entry.
    for (const QString &k : IniSectionKeys(sektionPfad())) {
        if (k.compare(QLatin1String("DB_Password"), Qt::CaseInsensitive) == 0)
            vorhanden = true;
    }
    if (!vorhanden)
        WriteIniCoded(sektionPfad(), QStringLiteral("DB_Password"), passwortVorgabe());
    m_passwort = ReadIniCoded(sektionPfad(), QStringLiteral("DB_Password"), passwortVorgabe());
}

FbConnectionParams TDMVelka::VerbindungsParameter() const
{
    FbConnectionParams p;
    p.host = DbHost;
    p.database = DbPfad;
    p.user = DatenbankBenutzer();
    p.password = m_passwort;
    // A fixed character set for this module's connections and for the storage object, which gets
    // the same parameters.
    p.charset = QStringLiteral("WIN1252");
    p.clientLibrary = ClientBibliothek;
    return p;
}

void TDMVelka::SqlTraceStarten(const QString &datei)
{
    QMutexLocker l(&m_traceSperre);
    // Starting again resets the entry count, so each trace file gets its own cap.
    m_traceDatei = datei;
    m_traceEintraege = 0;
}

void TDMVelka::SqlTraceStoppen()
{
    QMutexLocker l(&m_traceSperre);
    m_traceDatei.clear();
}

void TDMVelka::traceSchreiben(const QString &sql)
{
    QMutexLocker l(&m_traceSperre);
    if (m_traceDatei.isEmpty() || m_traceEintraege >= kMaxTraceEintraege)
        return;
    // Written at once: the trace must hold the last statement even when the process dies.
    QFile f(m_traceDatei);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return; // the directory does not exist: nothing is traced, nothing is created
    // Counted only after the file has opened, so failed opens do not use up the cap.
    ++m_traceEintraege;
    QTextStream out(&f);
    out.setCodec("UTF-8");
    // simplified() folds the statement onto one line, so each trace entry is exactly one line.
    out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
        << QLatin1Char(' ') << passwortMaskiert(sql).simplified() << QLatin1Char('\n');
}

// ---- Start-up -------------------------------------------------------------------------------

bool TDMVelka::DataModuleCreate()
{
    // 1. The on-screen mirror of the program log is detached until a window attaches it again.
    SetLogListHook(nullptr);
    SetLogListShown(false);
    // 2. Trace of the start-up statements and update scripts.
    SqlTraceStarten(Env().configDir + QStringLiteral("/UPDATES/Updates.log"));
    // 3.
    m_db.disconnect();
    VersuchslisteNeuLaden = true;
    Versuchsliste.clear();
    DatenmengenSchliessen(true);
    // 4. / 5.
    EinstellungenLesen();
    // The backup fields start as the configured connection values.
    BackupServer = DbHost;
    BackupDatenbank = DbPfad;
    BackupClientBibliothek = ClientBibliothek;
    // 6.
    StartFehler.clear();
    StartFehlerGezeigt = false;
    SchemaBackupDatei.clear();
    // When the local file is missing, verbinden may create a new database, after asking.
    if (!verbinden()) {
        StartFehler = fehlerOeffnen();
        ShowError(StartFehler, 0, true);
        SqlTraceStoppen();
        return false;
    }
    // 7.
    Verdichtungsfaktor = 1;
    ZeitpunktFormat = Env().myDateTimeFormat;
    CloseIni();
    // The program's own schema steps, before the plant's update scripts.
    if (!SchemaAktualisieren()) {
        SqlTraceStoppen();
        return false;
    }
    // 8.
    UpdateSkripteAnwenden();
    // 9.
    if (!m_db.reconnect()) {
        // The log keeps the database's reason, while the user sees the general message.
        WriteProgramLog(4, QStringLiteral("Verbinden: ") + m_db.lastError());
        StartFehler = fehlerOeffnen();
        ShowError(StartFehler, 0, true);
        SqlTraceStoppen();
        return false;
    }
    // 10.
    if (!DBVersionPruefen()) {
        SqlTraceStoppen();
        return false;
    }
    // 11.
    SqlTraceStoppen();
    if (SqlLogging)
        SqlTraceStarten(Env().commonAppDir + QLatin1Char('/') + Env().programName + QStringLiteral(".log"));
    // 12.
    return DatenbankVerbinden();
}

void TDMVelka::DataModuleDestroy()
{
    MessdatenspeicherSchliessen();
    ZumEndeTrennen();
}

void TDMVelka::ZumEndeTrennen()
{
    // The statements go with the attachment (on the helper thread): closing one here could wait
    // for the server as well.
    const bool schonAufgegeben = FbDatabase::HaengendeVerbindungen() > 0 && !m_db.isConnected();
    if (!m_db.disconnectBounded(kTrennenMs) && !schonAufgegeben)
        WriteProgramLog(4, QStringLiteral("Datenbank antwortet nicht: Verbindung beim Beenden aufgegeben"));
    // The prepared comment statement is dropped after the attachment it was prepared on.
    m_updKommentar.reset();
}

void TDMVelka::DatenmengenSchliessen(bool trennen)
{
    // Without trennen, only the comment statement is closed and it stays for reuse. With trennen,
    // it is destroyed before the connection goes.
    if (m_updKommentar)
        m_updKommentar->close();
    if (trennen) {
        m_updKommentar.reset();
        m_db.disconnect();
    }
}

bool TDMVelka::datenbankAnlegen(const FbConnectionParams &p)
{
    WriteProgramLog(4, QStringLiteral("Neue Datenbank ") + p.connectString());
    // Only for a local file is the directory created first; a path on a server is left alone.
    if (p.host.isEmpty())
        QDir().mkpath(QFileInfo(p.database).absolutePath());
    if (!m_db.createDatabase(p)) {
        WriteProgramLog(4, QStringLiteral("Anlegen: ") + m_db.lastError());
        return false;
    }
    QFile f(QStringLiteral(":/datastore/sql/schema.sql"));
    if (!f.open(QIODevice::ReadOnly)) {
        WriteProgramLog(4, QStringLiteral("Schema nicht lesbar"));
        return false;
    }
    QString fehler;
    // SkriptAusfuehren already logs and shows the statement that failed.
    if (!SkriptAusfuehren(QString::fromUtf8(f.readAll()), &fehler))
        return false;
    // The new database suits this program's version and has every schema step.
    if (!m_db.execute(QStringLiteral("INSERT INTO DBVERSION (VERSIONSNR) VALUES (?)"), { dbVersionText() })) {
        WriteProgramLog(4, QStringLiteral("DBVERSION: ") + m_db.lastError());
        return false;
    }
    // Every step is marked present, so SchemaAktualisieren finds nothing to do on this database.
    if (!SchemaAlleEintragen(m_db, programmKennung(), &fehler)) {
        WriteProgramLog(4, QStringLiteral("SCHEMASTAND: ") + fehler);
        return false;
    }
    return true;
}

QString TDMVelka::programmKennung() const
{
    // The build from the environment, or the compiled VELKA_BUILD when that one is empty.
    return Env().programName + QLatin1Char(' ') + (Env().build.isEmpty() ? QStringLiteral(VELKA_BUILD) : Env().build);
}

QString TDMVelka::schemaBackupPfad(int stand) const
{
    // Beside the database (for a server: in its directory on the server, written by the server).
    const QString zeit = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString basis = DbPfad;
    const int punkt = basis.lastIndexOf(QLatin1Char('.'));
    // The extension is cut only when the last dot comes after the last slash or backslash, so a
    // dot in a directory name is kept. For example, "/data/DB.FDB" with stand 2 gives
    // "/data/DB_vor_Schemastand_3_<time>.fbk".
    if (punkt > basis.lastIndexOf(QLatin1Char('/')) && punkt > basis.lastIndexOf(QLatin1Char('\\')))
        basis.truncate(punkt);
    return basis + QStringLiteral("_vor_Schemastand_%1_%2.fbk").arg(stand + 1).arg(zeit);
}

bool TDMVelka::SchemaAktualisieren()
{
    QString fehler;
    const int soll = SchemaStandDesProgramms();
    int stand = SchemaStandLesen(m_db, &fehler);
    // An unreadable state is shown, but start-up goes on and no step is tried.
    if (stand < 0) {
        WriteProgramLog(4, QStringLiteral("Schemastand nicht lesbar: ") + fehler);
        ShowError(QStringLiteral("Schemastand der Datenbank nicht lesbar:\r") + fehler);
        return true;
    }
    if (stand > soll) {
        // Its tables or procedures may differ from what this program reads and writes.
        StartFehler = QStringLiteral("Die Datenbank hat den Schemastand %1, dieses Programm kennt nur "
                                     "Stand %2.\rBitte eine neuere Programmversion verwenden.")
                          .arg(stand)
                          .arg(soll);
        ShowError(StartFehler, 0, true);
        StartFehlerGezeigt = true;
        DatenmengenSchliessen(true);
        WaitMs(VersionFehlerWarteMs);
        return false;
    }
    if (stand == soll)
        return true;
    WriteProgramLog(4, QStringLiteral("Schemastand %1, Programm %2").arg(stand).arg(soll));
    // Without this flag, the outdated state is only logged.
    if (!SchemaAktualisierenErlaubt)
        return true;
    // Schema changes need SYSDBA, the owner or RDB$ADMIN. Anyone else gets a message, and start-up
    // continues on the old state.
    if (!SchemaAenderungErlaubt(m_db)) {
        const QString text = QStringLiteral("Die Datenbank hat den Schemastand %1, dieses Programm braucht Stand "
                                            "%2.\rDer Benutzer %3 darf das Schema nicht ändern: bitte das "
                                            "Programm einmal als Besitzer der Datenbank starten.")
                                 .arg(stand)
                                 .arg(soll)
                                 .arg(DatenbankBenutzer());
        WriteProgramLog(4, text);
        ShowError(text);
        return true;
    }
    // Nothing is changed without a backup of the state before.
    const QString backup = schemaBackupPfad(stand);
    StartupActivity(QStringLiteral("Datensicherung vor Schemaänderung"));
    WriteProgramLog(4, QStringLiteral("Datensicherung vor Schemaänderung: ") + backup);
    // The backup goes through the service access with the same host, user, password and client
    // library as the connection.
    TServiceZugang zugang;
    zugang.host = DbHost;
    zugang.user = DatenbankBenutzer();
    zugang.password = m_passwort;
    zugang.clientLibrary = ClientBibliothek;
    QString letzteZeile;
    // The callback keeps only the last progress line of the backup, which is logged on success.
    if (!DatenbankBackup(zugang, DbPfad, { backup }, [&letzteZeile](const QString &z) { letzteZeile = z; },
            &fehler)) {
        const QString text = QStringLiteral("Datensicherung vor der Schemaänderung fehlgeschlagen; die Datenbank "
                                            "bleibt auf Schemastand %1.\r%2")
                                 .arg(stand)
                                 .arg(fehler);
        WriteProgramLog(4, text);
        ShowError(text);
        return true;
    }
    SchemaBackupDatei = backup;
    WriteProgramLog(4, QStringLiteral("Datensicherung fertig: ") + letzteZeile);
    // Steps above the current state run in order. Each success raises stand, so a later failure
    // message names the state actually reached.
    for (const TSchemaSchritt &s : SchemaSchritte()) {
        if (s.stand <= stand)
            continue;
        StartupActivity(QStringLiteral("Schemaänderung %1: %2").arg(s.stand).arg(s.name));
        fehler.clear();
        if (SchemaSchrittAnwenden(m_db, s, programmKennung(), &fehler)) {
            WriteProgramLog(4, QStringLiteral("Schemastand %1: %2").arg(s.stand).arg(s.name));
            stand = s.stand;
            continue;
        }
        // Another program starting at the same time may have applied it meanwhile.
        const int jetzt = SchemaStandLesen(m_db);
        // jetzt is -1 on a read error, so the step then counts as failed.
        if (jetzt >= s.stand) {
            stand = jetzt;
            continue;
        }
        const QString text = QStringLiteral("Schemaänderung %1 (%2) nicht angewendet, die Datenbank bleibt auf "
                                            "Schemastand %3:\r%4")
                                 .arg(s.stand)
                                 .arg(s.name)
                                 .arg(stand)
                                 .arg(fehler);
        WriteProgramLog(4, text);
        traceSchreiben(QStringLiteral("-- FEHLER ") + text);
        ShowError(text);
        // Later steps are not tried after a failure; start-up still continues with true.
        break;
    }
    return true;
}

bool TDMVelka::anlegenWennGewuenscht(const FbConnectionParams &p)
{
    // A missing file is more often a typing error or an absent share than a wish for a new
    // database: the bench's rows must not go into an empty one nobody asked for.
    if (!DatenbankAnlegenErlaubt
        && !AskYesNoDefaultNo(QStringLiteral("Datenbank %1 existiert nicht. Neue leere Datenbank anlegen?")
                         .arg(p.connectString()))) {
        WriteProgramLog(4, QStringLiteral("Datenbank fehlt, keine neue angelegt: ") + p.connectString());
        return false;
    }
    if (p.host.isEmpty())
        firebirdWurzelEinrichten(); // a server connection has set it up already
    return datenbankAnlegen(p);
}

void TDMVelka::firebirdWurzelEinrichten()
{
    // The Firebird root of the programs lies in the data directory; when that cannot be written,
    // one in the temporary directory serves as well (both programs then find the same one).
    QString fehler;
    const QString tempRoot = QDir::tempPath() + QStringLiteral("/velka_firebird_root");
    // Tries the data directory first (the temporary root when no data directory is set), then the
    // temporary root; the error is logged only when both fail.
    if (!FbDatabase::SetupEmbeddedRoot(
            Env().dataDir.isEmpty() ? tempRoot : Env().dataDir + QStringLiteral("/firebird"), QString(),
            &fehler)
        && !FbDatabase::SetupEmbeddedRoot(tempRoot, QString(), &fehler))
        WriteProgramLog(4, QStringLiteral("Firebird-Verzeichnis: ") + fehler);
}

bool TDMVelka::verbinden()
{
    const FbConnectionParams p = VerbindungsParameter();
    // A missing local file is asked about first: on "Nein" nothing at all is created.
    if (p.host.isEmpty() && !QFileInfo::exists(p.database))
        return anlegenWennGewuenscht(p);
    // Set up before every connect, both local and server.
    firebirdWurzelEinrichten();
    if (m_db.connect(p))
        return true;
    WriteProgramLog(4, QStringLiteral("Verbinden: ") + m_db.lastError());
    // A server reports a missing file only through the error text of the open call.
    if (!p.host.isEmpty() && m_db.lastErrorCode() == isc_io_error
        && m_db.lastError().contains(QLatin1String("No such file or directory")))
        return anlegenWennGewuenscht(p);
    return false;
}

bool TDMVelka::DBVersionPruefen()
{
    // The required version is the first two dot-separated parts of the build. For example, build
    // "3.12.40" requires a DBVERSION row that starts with "3.12".
    const QString erforderlich
        = DBVersionAusProgrammversion(Env().build.isEmpty() ? QStringLiteral(VELKA_BUILD) : Env().build);
    QStringList versionen;
    {
        // The braces end the query before DatenmengenSchliessen may disconnect below.
        FbQuery q(m_db, QStringLiteral("SELECT VERSIONSNR FROM DBVERSION"));
        if (q.exec()) {
            while (q.next())
                versionen << q.value(0).toString();
        } else {
            // A failed query leaves the list empty, so the check below fails and the version
            // message is shown.
            WriteProgramLog(4, QStringLiteral("DBVERSION: ") + q.lastError());
        }
    }
    if (DBVersionPasst(versionen, erforderlich))
        return true;
    StartFehler = QStringLiteral("DB Version ") + erforderlich + QStringLiteral(" wird benötigt.");
    ShowError(StartFehler, 0, true);
    StartFehlerGezeigt = true;
    DatenmengenSchliessen(true);
    // The message stays for VersionFehlerWarteMs before start-up returns false.
    WaitMs(VersionFehlerWarteMs);
    return false;
}

bool TDMVelka::DatenbankVerbinden()
{
    // Connects only when not already connected; VersuchslisteLaden then connects anew anyway if a
    // reload is due.
    if (!m_db.isConnected() && !m_db.connect(VerbindungsParameter())) {
        WriteProgramLog(4, QStringLiteral("Verbinden: ") + m_db.lastError());
        StartFehler = fehlerOeffnen();
        ShowError(StartFehler);
        return false;
    }
    VersuchslisteLaden();
    return true;
}

void TDMVelka::VersuchslisteLaden()
{
    // Runs only when flagged; DataModuleCreate sets the flag, so the first start loads the list.
    if (!VersuchslisteNeuLaden)
        return;
    // The connection is dropped and opened afresh before the query.
    DatenmengenSchliessen(true);
    if (!m_db.connect(VerbindungsParameter())) {
        WriteProgramLog(4, QStringLiteral("Verbinden: ") + m_db.lastError());
        ShowError(fehlerOeffnen());
        return;
    }
    FbQuery q(
        m_db, QStringLiteral("SELECT AUFTRAGKEY, VERSUCHSNR FROM AUFTRAEGE ORDER BY UPPER(VERSUCHSNR)"));
    if (!q.exec()) {
        WriteProgramLog(4, QStringLiteral("Versuchsliste: ") + q.lastError());
        ShowError(q.lastError());
        return;
    }
    QVector<TAuftragsKeyID> liste;
    while (q.next())
        liste.append({ q.value(0).toInt(), q.value(1).toString() });
    // The list and the flag change only after a complete read. On a failed query the old list
    // stays and the next call tries again.
    Versuchsliste = liste;
    VersuchslisteNeuLaden = false;
}

// ---- Update scripts -------------------------------------------------------------------------

bool TDMVelka::SkriptAusfuehren(const QString &skript, QString *fehler)
{
    const QVector<TSqlAnweisung> anweisungen = SqlSkriptZerlegen(skript);
    for (int i = 0; i < anweisungen.size(); ++i) {
        const TSqlAnweisung &a = anweisungen.at(i);
        // Client directives are traced but not sent to the database.
        if (IstClientAnweisung(a.text)) {
            traceSchreiben(a.text);
            continue;
        }
        // No parameter parsing: ":name" inside procedure bodies belongs to the procedure.
        FbQuery q(m_db);
        bool ok = q.prepare(a.text);
        if (!ok)
            traceSchreiben(a.text); // a statement the database refused to prepare is traced as well
        // When prepare fails, exec is skipped and the error text comes from the prepare.
        if (ok) {
            ok = q.exec();
            q.close();
        }
        if (!ok) {
            const QString text
                = QStringLiteral("Anweisung %1 (Zeile %2): %3").arg(i + 1).arg(a.zeile).arg(q.lastError());
            WriteProgramLog(4, QStringLiteral("Update-Fehler ") + text);
            traceSchreiben(QStringLiteral("-- FEHLER ") + text);
            ShowError(text, 0, true);
            // Stops at the first failing statement; the statements before it have already run.
            if (fehler)
                *fehler = text;
            return false;
        }
    }
    return true;
}

void TDMVelka::UpdateSkripteAnwenden()
{
    const QDir conf(Env().configDir);
    // Names match ignoring letter case, as they do on the bench PCs ("update.sql" counts too).
    QStringList dateien = conf.entryList({ QStringLiteral("UPDATE.SQL") }, QDir::Files, QDir::Name);
    dateien += conf.entryList({ QStringLiteral("UPDATE_*.SQL") }, QDir::Files, QDir::Name);
    for (const QString &name : dateien) {
        const QString quelle = conf.filePath(name);
        QFile f(quelle);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Scripts written on the bench PCs are ANSI (Windows-1252); UTF-8 is taken as well.
        const QByteArray bytes = f.readAll();
        QString skript = QString::fromUtf8(bytes);
        // A replacement character after the UTF-8 decode means the bytes were not valid UTF-8, so
        // they are read as Windows-1252 instead.
        if (skript.contains(QChar::ReplacementCharacter))
            skript = FbFromWin1252(bytes);
        f.close();
        conf.mkpath(QStringLiteral("UPDATES"));
        WriteProgramLog(4, QStringLiteral("Update ") + name);
        // Each script runs on a fresh connection, which is closed afterwards.
        bool ok = m_db.reconnect();
        if (!ok) {
            WriteProgramLog(4, QStringLiteral("Verbinden: ") + m_db.lastError());
            ShowError(m_db.lastError(), 0, true);
        } else {
            ok = SkriptAusfuehren(skript);
        }
        m_db.disconnect();
        // The script is moved to UPDATES, with "_ERR" appended on failure, for example
        // UPDATES/UPDATE_07.SQL_ERR. Because the source is removed after the copy, the next start
        // does not run it again.
        const QString ziel
            = conf.filePath(QStringLiteral("UPDATES/") + name + (ok ? QString() : QStringLiteral("_ERR")));
        // An older file of the same name is removed first, because QFile::copy does not overwrite
        // an existing file.
        QFile::remove(ziel);
        QFile::copy(quelle, ziel);
        QFile::remove(quelle);
    }
}

// ---- Storage --------------------------------------------------------------------------------

QString TDMVelka::JournalPfad() const
{
    if (m_speicher)
        return m_speicher->journalPfad();
    // Without a storage object, the path is derived the same way Messdatenspeicher builds it: the
    // data directory, or else the database's directory.
    const QString dir = Env().dataDir.isEmpty() ? QFileInfo(DbPfad).absolutePath() : Env().dataDir;
    return TMessdatenSpeicher::JournalPfad(dir, Env().firstArgument());
}

int TDMVelka::JournalOffen() const
{
    // Returns 0 while no storage object exists.
    return m_speicher ? m_speicher->offeneZeilen() : 0;
}

TMessdatenSpeicher *TDMVelka::Messdatenspeicher()
{
    if (!m_speicher) {
        const QString dir = Env().dataDir.isEmpty() ? QFileInfo(DbPfad).absolutePath() : Env().dataDir;
        // Created on first use with the connection parameters of that moment; later changes to the
        // settings do not reach it.
        m_speicher = std::make_unique<TMessdatenSpeicher>(VerbindungsParameter(), dir,
            [this](const QString &sql) { traceSchreiben(sql); }, nullptr, Env().firstArgument());
        m_speicher->setWiederverbindenAbstand(WiederverbindenAbstandMs);
    }
    return m_speicher.get();
}

void TDMVelka::MessdatenspeicherSchliessen()
{
    if (!m_speicher)
        return;
    if (!m_speicher->schliessen()) {
        // Its thread hangs inside a statement: it is left to the end of the process (destroying
        // it would wait for the statement). Everything acknowledged is in the journal.
        (void)m_speicher.release();
        return;
    }
    m_speicher.reset();
}

QVariantList TDMVelka::messdatenWerte(const TMessdatensatz &m) const
{
    // EREIGNISTEXT is cut to 80 characters, WT and KLIMA_AKTIV go as 1 or 0, and FUNKTION goes as
    // int.
    return { m.AUFTRAGKEY, m.ZYKLUSNR, m.ZEITPUNKT, m.EREIGNIS, m.EREIGNISTEXT.left(80), m.STRANG,
        m.BAUTEILNR, m.TEMP_MAX_A, m.TEMP_MIN_A, m.TEMP_MAX_B, m.TEMP_MIN_B, m.TEMP_MAX_C, m.TEMP_MIN_C,
        m.TEMP_MAX_D, m.TEMP_MIN_D, m.TEMP_MAX_KK, m.TEMP_MIN_KK, m.VF_ANFANG, m.VF_ENDE, m.VD_ANFANG,
        m.VD_ENDE, m.TVD_ANFANG, m.TVD_ENDE, m.DELTA_TVD, m.TVD_0, m.VM_ANFANG, m.VM_ENDE, m.TVM_ANFANG,
        m.TVM_ENDE, m.DELTA_TVM, m.TVM_0, m.WT ? 1 : 0, m.IG, m.VG, m.VGETH, int(m.FUNKTION), m.SUMMENSTROM,
        m.SPANNUNG, m.TEMP_KUEHLWASSER, m.TEMP_VORLAUF, m.TEMP_STRANG, m.DURCHFLUSS_STRANG,
        m.DURCHFLUSS_BAUTEIL, m.PV, m.RTH_A, m.RTH_B, m.RTH_C, m.RTH_D, m.EXPOL_STEIGUNG,
        m.KLIMA_AKTIV ? 1 : 0, m.KLIMA_TEMPERATUR, m.KLIMA_FEUCHTE, m.DRUCK_STRANG, m.VM_0, m.VD_0 };
}

QVariantList TDMVelka::ereignisWerte(const TMessdatensatz &m) const
{
    // Only the columns of an event row; the measured values stay out.
    return { m.AUFTRAGKEY, m.ZYKLUSNR, m.ZEITPUNKT, m.EREIGNIS, m.EREIGNISTEXT.left(80), m.STRANG,
        m.BAUTEILNR, m.SUMMENSTROM, m.SPANNUNG };
}

QVariantList TDMVelka::kurvenWerte(const TAbkuehlkurve &a) const
{
    const QChar dez = DecimalSeparator();
    const QChar tr = ListSeparator();
    // Both value lists are written with exactly ANZAHLWERTE entries, padded with 0.0, using the
    // locale's decimal and list separators.
    return { a.AUFTRAGKEY, a.ZYKLUSNR, a.ZEITPUNKT, a.BAUTEILNR, a.WURZEL_T ? 1 : 0, a.ZTH ? 1 : 0,
        a.TD ? 1 : 0, a.ANZAHLWERTE, a.PV, a.STROM, a.DIFF_TJ, a.MAX_FEHLER, a.MAX_FEHLER_TEMP,
        WerteListeText(a.WERTE_MV, a.ANZAHLWERTE, dez, tr),
        WerteListeText(a.WERTE_TEMP, a.ANZAHLWERTE, dez, tr), a.P1_MUES, a.P2_MUES };
}

bool TDMVelka::wiederVerbinden(bool erzwingen)
{
    if (m_db.isConnected())
        return true;
    const qint64 jetzt = QDateTime::currentMSecsSinceEpoch();
    // Without erzwingen, attempts are spaced by WiederverbindenAbstandMs. For example, with 5000
    // ms, a call 2 s after the last attempt returns false at once.
    if (!erzwingen && jetzt - m_letzterVerbindungsversuch < WiederverbindenAbstandMs)
        return false;
    // Stamped before connecting, so a slow failing connect also counts as an attempt.
    m_letzterVerbindungsversuch = jetzt;
    DatenmengenSchliessen(true);
    if (m_db.connect(VerbindungsParameter())) {
        WriteProgramLog(4, QStringLiteral("Datenbank wieder verbunden"));
        return true;
    }
    return false;
}

// The database answers a trivial statement; a connection that broke is closed so that the next
// attempt connects anew.
bool TDMVelka::dbErreichbar()
{
    if (!m_db.isConnected())
        return false;
    if (m_db.ping())
        return true;
    DatenmengenSchliessen(true);
    // Stamps the failure as an attempt, so an unforced wiederVerbinden then waits the full
    // interval.
    m_letzterVerbindungsversuch = QDateTime::currentMSecsSinceEpoch();
    return false;
}

int TDMVelka::MessdatensatzSpeichern(const TMessdatensatz &md)
{
    WriteProgramLog(4, QStringLiteral("INS MD"));
    // A record without a test key is not stored; SpeichernNichts tells the caller that nothing was
    // handed over.
    if (md.AUFTRAGKEY == 0)
        return SpeichernNichts;
    // SpeichernUebergeben reflects only that Messdatensatz accepted the row.
    return Messdatenspeicher()->Messdatensatz(md, messdatenWerte(md)) ? SpeichernUebergeben : SpeichernNichts;
}

int TDMVelka::EreignisSpeichern(const TMessdatensatz &md)
{
    WriteProgramLog(4, QStringLiteral("INS Doku"));
    if (md.AUFTRAGKEY == 0)
        return SpeichernNichts;
    return Messdatenspeicher()->Ereignis(md, ereignisWerte(md)) ? SpeichernUebergeben : SpeichernNichts;
}

int TDMVelka::AbkuehlkurveSpeichern(const TAbkuehlkurve &akk)
{
    WriteProgramLog(4, QStringLiteral("INS AKK"));
    if (akk.AUFTRAGKEY == 0)
        return SpeichernNichts;
    return Messdatenspeicher()->Abkuehlkurve(kurvenWerte(akk)) ? SpeichernUebergeben : SpeichernNichts;
}

void TDMVelka::ZaehlerSpeichern(const TVersuchskopfDaten &rec)
{
    WriteProgramLog(4, QStringLiteral("UPD Zähler"));
    // Gate voltages and target VCE are encoded only for the active devices.
    const QVector<int> &aktive = AktiveBauteile();
    const QVariantList werte = { rec.AUFTRAGKEY, rec.ANZAHLDATENSAETZE, rec.ANZAHLZYKLENBISHER,
        ListeKodieren(rec.GATESPANNUNGEN_BT, aktive), ListeKodieren(rec.VCE_SOLL_BT, aktive) };
    Messdatenspeicher()->Zaehler(werte);
}

bool TDMVelka::KommentarSpeichern(const TVersuchskopfDaten &rec)
{
    WriteProgramLog(4, QStringLiteral("UPD Komm"));
    // Cutting the comment would drop its newest lines (the latest change notes) unseen.
    if (rec.KOMMENTAR.size() > KommentarMaxZeichen) {
        WriteProgramLog(4, QStringLiteral("UPD Komm: zu lang ") + QString::number(rec.KOMMENTAR.size()));
        ShowError(KommentarZuLangText(rec.KOMMENTAR.size()));
        return false;
    }
    // The update needs a live connection, so a forced reconnect is tried at once.
    if (m_db.isConnected() || wiederVerbinden(true)) {
        // The procedure call is prepared once and kept until the connection is dropped.
        if (!m_updKommentar)
            m_updKommentar.reset(new FbQuery(m_db, QString::fromLatin1(kUpdKommentar)));
        // The row is locked from the check on: a comment of a test deleted meanwhile is not
        // "saved" into nothing.
        QString fehler;
        bool gefunden = false;
        if (m_db.startTransaction()) {
            FbQuery such(m_db,
                QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where AUFTRAGKEY = ? for update with lock"));
            if (such.exec({ rec.AUFTRAGKEY })) {
                gefunden = such.next();
                fehler = such.lastError();
            } else {
                fehler = such.lastError();
            }
            such.close();
            // The procedure runs only when the lock query succeeded and found the row.
            if (fehler.isEmpty() && gefunden && !m_updKommentar->exec({ rec.AUFTRAGKEY, rec.KOMMENTAR }))
                fehler = m_updKommentar->lastError();
            m_updKommentar->close();
            // Commits only on success. Every other path rolls back, which also releases the row
            // lock.
            if (fehler.isEmpty() && gefunden) {
                if (m_db.commit())
                    return true;
                fehler = m_db.lastError();
            }
            m_db.rollback();
        } else {
            fehler = m_db.lastError();
        }
        // A missing test without any database error gets its own message; other failures fall
        // through to the generic message.
        if (fehler.isEmpty() && !gefunden) {
            WriteProgramLog(4,
                QStringLiteral("UPD Komm: Versuch ") + QString::number(rec.AUFTRAGKEY)
                    + QStringLiteral(" fehlt"));
            ShowError(
                QStringLiteral("Kommentar nicht gespeichert:\rder Versuch ist nicht mehr in der Datenbank."));
            return false;
        }
        WriteProgramLog(4, QStringLiteral("UPD Komm: ") + fehler);
        // Checks the connection and closes it if it is broken, so the next call reconnects.
        dbErreichbar();
    }
    ShowError(QStringLiteral("Fehler bei Speichern (Kommentar)"));
    return false;
}

bool TDMVelka::KommentarLesen(TVersuchskopfDaten &rec)
{
    WriteProgramLog(4, QStringLiteral("Sel Komm"));
    // A forced reconnect is tried first when the connection is down.
    if (!m_db.isConnected())
        wiederVerbinden(true);
    FbQuery q(m_db, QStringLiteral("select kommentar from Auftraege where auftragkey = ?"));
    q.bind(0, rec.AUFTRAGKEY);
    if (!q.exec()) {
        WriteProgramLog(4, QStringLiteral("Sel Komm: ") + q.lastError());
        ShowError(QStringLiteral("Fehler beim Lesen (Kommentar)\r") + q.lastError());
        return false;
    }
    // When no row is found, rec.KOMMENTAR stays unchanged and the call still returns true.
    if (q.next())
        rec.KOMMENTAR = q.value(0).toString();
    q.close();
    return true;
}

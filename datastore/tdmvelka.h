#pragma once
// The data module of both programs: the one database connection, its settings, the start-up with
// creation of a missing database, update scripts and the version check, the test list, the SQL
// trace and the storage of the measurement stream. Operations report through the message window
// and the program log and return results; nothing is thrown to the callers.
#include "chartdaten.h"
#include "fbdatabase.h"
#include "kalibrierung.h"
#include "messdaten.h"
#include "versuchskopf.h"

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <functional>
#include <memory>

class TMessdatenSpeicher;

// Storage results
constexpr int SpeichernNichts = 0; // nothing done (no test key, or the journal belongs to another storage)
constexpr int SpeichernOk = 1; // stored
constexpr int SpeichernUebergeben = 2; // handed to the storage thread; the result follows as a signal
constexpr int SpeichernDbFehler = 3; // the database reported an error (already shown)

// The required database version: the program version cut before its second "." (at most 20
// characters examined): "4.15.9.320" gives "4.15".
QString DBVersionAusProgrammversion(const QString &programmVersion);
// True when one of the DBVERSION values matches: its first n characters (n = length of the
// required version) equal the required version, letter case ignored.
bool DBVersionPasst(const QStringList &versionen, const QString &erforderlich);

class TChartNachlauf;

class TDMVelka : public QObject
{
    Q_OBJECT
public:
    explicit TDMVelka(QObject *parent = nullptr);
    ~TDMVelka() override;

    // ---- Start-up and connection -----------------------------------------------------------
    // The start-up sequence. false: the message has been shown and the program must end.
    bool DataModuleCreate();
    // Why the last start-up failed (the text shown), empty after a good start.
    QString StartFehler;
    // A missing database file is created only on request: false (the programs) asks the operator
    // first (default "Nein"); tools and tests that want a new database set it.
    bool DatenbankAnlegenErlaubt = false;
    void DataModuleDestroy();
    // Closes the open statements; with trennen also disconnects.
    void DatenmengenSchliessen(bool trennen);
    // At the end of the program: datasets closed and the attachment detached on a helper thread,
    // waited for at most kTrennenMs (a server that does not answer never holds up the end).
    void ZumEndeTrennen();
    static constexpr int kTrennenMs = 1500;
    // Connects and loads the test list.
    bool DatenbankVerbinden();
    bool DBVersionPruefen();
    // The schema steps this program ships (schemastand.h): a database in an older state is backed
    // up through the backup service and then brought up step by step, one transaction per step; a
    // database in a newer state than this program knows is refused (false: shown, the program must
    // end). A backup or step that fails is shown and the start goes on with the database as it is
    // (the next start tries again).
    bool SchemaAktualisieren();
    // The backup written before the last schema change (empty when none was needed).
    QString SchemaBackupDatei;
    // Off for tools that only read (the evaluation on the command line): an older database is
    // used as it is, never backed up or changed; a newer one is still refused.
    bool SchemaAktualisierenErlaubt = true;
    // The start failed with a message that was shown and waited for already (the version check,
    // a database newer than the program): the program ends without asking for OK.
    bool StartFehlerGezeigt = false;
    // Reloads Versuchsliste when VersuchslisteNeuLaden is set.
    void VersuchslisteLaden();
    // The update scripts UPDATE.SQL and UPDATE_*.SQL of the configuration directory.
    void UpdateSkripteAnwenden();
    // Runs one script statement by statement (each committed on its own). false at the first
    // failing statement (shown and logged, the rest skipped); *fehler gets its message.
    bool SkriptAusfuehren(const QString &skript, QString *fehler = nullptr);

    // ---- Measurement storage -----------------------------------------------------------------
    // The three inserts and the counters are handed to the measurement storage thread (started
    // by the first of them or by Messdatenspeicher()); the inserts return SpeichernNichts for
    // AUFTRAGKEY 0, else SpeichernUebergeben, and the result follows with
    // TMessdatenSpeicher::gespeichert.
    int MessdatensatzSpeichern(const TMessdatensatz &md);
    int EreignisSpeichern(const TMessdatensatz &md);
    int AbkuehlkurveSpeichern(const TAbkuehlkurve &akk);
    void ZaehlerSpeichern(const TVersuchskopfDaten &rec);
    // true when stored; a failure is shown ("Fehler bei Speichern (Kommentar)").
    bool KommentarSpeichern(const TVersuchskopfDaten &rec);
    // Reads the stored comment into rec (unchanged when the test has no row). false on a database
    // error (shown): nothing may then be written on top of the unread comment.
    bool KommentarLesen(TVersuchskopfDaten &rec);
    // The storage thread of the program that stores measurements (the client); created and
    // started (with its own attachment, storing what the journal holds) at the first call. The
    // admin never calls it, so it never touches the journal.
    TMessdatenSpeicher *Messdatenspeicher();
    bool MessdatenspeicherLaeuft() const { return bool(m_speicher); }
    // Commits what it can within a bounded wait and ends the thread; the rest stays in the journal.
    void MessdatenspeicherSchliessen();
    // Rows in the journal not yet in the database; the journal of this program.
    int JournalOffen() const;
    QString JournalPfad() const;

    // ---- State --------------------------------------------------------------------------------
    FbDatabase &Db() { return m_db; }
    QVector<TAuftragsKeyID> Versuchsliste;
    bool VersuchslisteNeuLaden = true;
    int Verdichtungsfaktor = 1; // chart compaction factor
    bool ShowDS = false; // "Statistik"/"Show_DS"
    bool SqlLogging = false; // "Programm"/"SQL_Logging"
    QString ZeitpunktFormat; // display format of ZEITPUNKT
    QString DbHost, DbPfad, ClientBibliothek;
    // Server, database and client library for the backup and restore services.
    QString BackupServer, BackupDatenbank, BackupClientBibliothek;
    // The database password (setting "PATH"/"DB_Password"); also the access code of guarded actions.
    QString DatenbankPasswort() const { return m_passwort; }
    QString DatenbankBenutzer() const { return QStringLiteral("SYSDBA"); }
    // Milliseconds waited after a failed version check before the program ends.
    int VersionFehlerWarteMs = 5000;
    // While the database is away, a new connection is tried at most this often (ms), so that the
    // record stream is not slowed down by connection attempts.
    int WiederverbindenAbstandMs = 5000;
    // Settings read at start-up (step 4); public so that the programs and tests can apply them again.
    void EinstellungenLesen();
    FbConnectionParams VerbindungsParameter() const;

    // SQL trace: every statement to a file, written at once.
    void SqlTraceStarten(const QString &datei);
    void SqlTraceStoppen();
    QString SqlTraceDatei() const { return m_traceDatei; }

    // ======== Test load/save, calibration and profile files, reference values ===================
    // (declarations of the operations implemented in the test, calibration and reference sources)
    // Loads the test of the key into rec; true when found and read completely. A missing test
    // resets rec; a database error is shown, sets *dbFehler and leaves rec as it was.
    bool VersuchLaden(qint32 auftragKey, TVersuchskopfDaten &rec, bool *dbFehler = nullptr);
    // Inserts (neuerVersuch) or updates the test; true when the row was written.
    bool VersuchSpeichern(TVersuchskopfDaten &rec, bool neuerVersuch);
    // Calibration and profile files of the test directory.
    bool KalibrierdatenLesen(const QString &pfad, QStringList &zeilen, TKaliParameter &par);
    bool KalibrierdatenSchreiben(
        const QString &versuchsnr, const QStringList &zeilen, const TKaliParameter &par, bool tD);
    bool ProfilLesen(const QString &pfad, QStringList &zeilen);
    bool ProfilSchreiben(const QString &versuchsnr, const QStringList &zeilen);
    // Reference values from the first regular cycle row of each device; statistics of a test.
    bool ReferenzwerteLaden(TVersuchskopfDaten &rec);
    bool ReferenzwerteErmitteln(TVersuchskopfDaten &rec);
    void StatistikErstellen(qint32 auftragKey, QStringList &zeilen);
    // ======== end of test load/save section ========================================================

    // ======== Chart data ==========================================================================
    // Builds the value history of the test in one pass over its MESSDATEN rows (regular cycles and
    // the errors 110..119), one point per row and device or, with faktor >= 2, one point per group
    // of faktor rows holding their running means. When the arrays would pass the memory budget the
    // factor is multiplied by 10 and the pass starts again; faktor returns the factor used.
    // References that are not set yet are taken into rec. true when at least one row was read.
    // nachlauf (optional): keeps the pass open after a load that read to the end, so that rows
    // stored later are added on top (a running test); emptied otherwise.
    bool ChartdatenAufbereiten(
        TVersuchskopfDaten &rec, int &faktor, TChartDaten &cd, TChartNachlauf *nachlauf = nullptr);
    // Memory the chart arrays may take (bytes); 0: half of the machine's memory. Setting
    // "Programm"/"Chartdaten_Speicher_MB" (0 = automatic).
    qint64 ChartSpeicherBudget = 0;
    // Pause after the "not enough memory" message before the pass restarts (ms).
    int SpeicherWarteMs = 2000;
    // Called with the rows read so far every 10000 rows while chart data load; false cancels the
    // load (the record is emptied and the load returns false).
    std::function<bool(int zeilen)> ChartFortschritt;

    // Running extremes of loaded cooling curves (voltages mV, temperatures °C).
    struct TAkkExtreme {
        double uMin = 0, uMax = 0, tMin = 0, tMax = 0;
    };
    // For every configured device the first and the last pair (measured and extrapolated curve of
    // one cycle) of the kind (tD, zth) among the first / last ten stored curves. maxAnzahl and ext
    // are widened by every curve read. false when a stored value text cannot be read (shown).
    bool AbkuehlkurvenLaden(qint32 auftragKey, bool tD, int zth, TAKKurven &ersteGemessen,
        TAKKurven &ersteExtrapoliert, TAKKurven &letzteGemessen, TAKKurven &letzteExtrapoliert,
        int &maxAnzahl, TAkkExtreme &ext);
    // The current row of a select on AKKURVEN as a curve. false: a value text is not a number
    // (*fehler names it).
    static bool AbkuehlkurveLesen(const FbQuery &q, TAbkuehlkurve &a, QString *fehler = nullptr);
    // ======== end of chart data section =============================================================

private:
    bool verbinden(); // connect, creating a missing database
    bool datenbankAnlegen(const FbConnectionParams &p);
    bool anlegenWennGewuenscht(const FbConnectionParams &p);
    QString programmKennung() const; // program name and version, recorded with schema steps
    QString schemaBackupPfad(int stand) const;
    // The Firebird root in the data directory ("firebird"), else one in the temporary directory.
    void firebirdWurzelEinrichten();
    void traceSchreiben(const QString &sql);
    bool dbErreichbar();
    bool wiederVerbinden(bool erzwingen);
    QVariantList messdatenWerte(const TMessdatensatz &md) const;
    QVariantList ereignisWerte(const TMessdatensatz &md) const;
    QVariantList kurvenWerte(const TAbkuehlkurve &akk) const;

    FbDatabase m_db;
    QString m_passwort;
    QString m_traceDatei;
    qint64 m_traceEintraege = 0;
    QMutex m_traceSperre; // the storage thread traces as well
    std::unique_ptr<FbQuery> m_updKommentar;
    std::unique_ptr<TMessdatenSpeicher> m_speicher;
    qint64 m_letzterVerbindungsversuch = 0; // ms since epoch
};

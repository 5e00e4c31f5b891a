#pragma once
// Measurement storage of the client: measurement and event rows, cooling curves and the test
// counters go first into the write-ahead journal of the data directory (TMessJournal) and are made
// durable there before the bench is acknowledged; a thread with its own attachment commits them
// to the database in arrival order (several rows per transaction when it is behind) and advances
// the journal's committed mark. Nothing in memory is ever the only copy of an acknowledged row.
//
// The journal belongs to one running client: "Messjournal.txt", or "Messjournal_<argument>.txt"
// for a client started with an argument; a lock file keeps every other process off it. A journal
// with rows not yet in the database is stored at the next start of its client.
//
// While the database cannot take rows (away, disk full, I/O error, lock conflict, shutdown) they
// wait in the journal and follow, in order, as soon as it takes statements again. Rows the
// database refuses for their content (conversion, truncation, overflow, constraint violations) go
// to "<journal>.abgelehnt"; AbgelehnteErneutSpeichern() tries them again. Records the bench link
// cannot store at all go as raw text to "Abgelehnte_Datensaetze.txt".
//
// The writes are idempotent on each row's natural key (the stored procedures skip a row that is
// already there), so a replay after a crash stores nothing twice.
#include "fbdatabase.h"
#include "messdaten.h"

#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

Q_DECLARE_METATYPE(TMessdatensatz)

class QLockFile;
class QThread;
class TMessJournal;
struct TSpoolZeile;
struct TJournalEintrag;

// How a failed statement is to be treated, from the database's own error code.
enum class TFehlerArt {
    Inhalt, // the row's content: conversion, truncation, overflow, constraint or key violation
    Voruebergehend // everything else (I/O, disk full, lock conflict, shutdown, connection, unknown)
};
TFehlerArt FehlerArtAusCode(long gdsCode);
// All codes of one error (a general code comes first, the specific cause after it): about the
// content when one of them is.
TFehlerArt FehlerArtAusCodes(const QVector<long> &gdsCodes);

class TMessdatenSpeicher : public QObject
{
    Q_OBJECT
public:
    // Default bounded wait at the end (ms).
    static constexpr int kSchliessenWarteMs = 10000;
    // Rows committed in one transaction at most (group commit when the database is behind).
    static constexpr int kGruppe = 200;
    // After the close began the thread commits for at most this long (ms).
    static constexpr int kStopArbeitMs = 1000;
    // A statement that has run this long when the close waits for it is taken as hung: the close
    // waits no longer than kHaengtWarteMs for it then (ms).
    static constexpr int kHaengtBeimSchliessenMs = 2000;
    static constexpr int kHaengtWarteMs = 500;
    // Default of the time after which a statement that has not returned is reported (s).
    static constexpr int kAntwortFristS = 15;

    // The journal of a client started with this argument (empty: none) in datenverzeichnis.
    static QString JournalPfad(const QString &datenverzeichnis, const QString &argument);
    // Journals of the data directory other than eigenes that hold rows not yet in the database
    // and that no running client holds: "<file name>: <n> Zeilen" each.
    static QStringList VerwaisteJournale(const QString &datenverzeichnis, const QString &eigenes);

    // Opens the journal of this client (argument: the program's first argument) and starts the
    // storage thread on the connection; the thread stores what the journal still holds at once.
    // trace (may be empty) gets every statement text (any thread).
    TMessdatenSpeicher(const FbConnectionParams &verbindung, const QString &datenverzeichnis,
        std::function<void(const QString &)> trace = {}, QObject *parent = nullptr,
        const QString &argument = QString());
    ~TMessdatenSpeicher() override;

    // Another running client holds this journal: nothing is stored by this instance.
    bool gesperrt() const { return m_gesperrt; }
    // What the start found (torn tail cut off, mark refused, rows of an older spool taken over).
    QStringList startMeldungen() const { return m_startMeldungen; }

    // Hand-over of one row: appended to the journal (returns at once; false when the journal
    // belongs to another storage and the row is not taken). Durable after sichern();
    // the result follows with gespeichert().
    bool Messdatensatz(const TMessdatensatz &md, const QVariantList &werte);
    bool Ereignis(const TMessdatensatz &md, const QVariantList &werte);
    bool Abkuehlkurve(const QVariantList &werte);
    bool Zaehler(const QVariantList &werte);
    // Makes every row handed over durable. false: the journal cannot be written; nothing may be
    // acknowledged to the bench (journalZustand() tells the reason).
    bool sichern();
    // The journal can take the next record (space reserved ahead, everything before durable).
    // false: do not fetch records now.
    bool aufnahmebereit();
    bool journalInOrdnung() const { return m_journalOk; }
    QString journalFehler() const;
    // A record the bench link refuses (raw text as received, and why): appended to
    // "Abgelehnte_Datensaetze.txt".
    void DatensatzAblehnen(const QString &rohtext, const QString &grund);
    // Tries the rows set aside for their content again (on the storage thread). Stored rows leave
    // the file, refused ones stay; abgelehntErneutVersucht() reports the outcome.
    void AbgelehnteErneutSpeichern();

    // Makes the journal durable, lets the thread commit for at most maxMs and ends it. false: the
    // thread is still inside a statement (it stops after it; everything is in the journal).
    bool schliessen(int maxMs = kSchliessenWarteMs);
    // Waits (processing events) until every row has its result, or waits for the database.
    bool leerlaufAbwarten(int maxMs);
    // How often the thread tries again while the database is away (default 5 s).
    void setPruefIntervall(int ms);
    // While the database is away a new attachment is tried at most this often (default 5 s).
    void setWiederverbindenAbstand(int ms) { m_wiederverbindenMs = ms; }
    // A statement (or attachment) running longer than this is reported: antwortetNichtSeit(),
    // the log (once per hang) and zaehlerGeaendert() every second while it lasts.
    void setAntwortFrist(int sekunden) { m_antwortFristS = qMax(1, sekunden); }
    // Seconds the database has not answered the running statement, 0 while below the limit.
    int antwortetNichtSeit() const;
    // Milliseconds the storage thread has been inside the running database call (0: none).
    qint64 anweisungLaeuftMs() const;
    // Rows per transaction at most (1: one commit per row).
    void setGruppe(int n) { m_gruppe = qMax(1, n); }

    QString journalPfad() const { return m_journalPfad; }
    QString abgelehntPfad() const; // rows set aside for their content
    QString datensatzAblehnungPfad() const; // raw records the link refused
    int offeneZeilen() const; // rows in the journal, not yet in the database
    // The database cannot be reached (or refuses every row): rows wait in the journal.
    bool datenbankWeg() const { return m_datenbankWeg; }
    int abgelehntAnzahl() const; // rows set aside for their content
    int datensaetzeAbgelehnt() const { return m_rohAbgelehnt; } // raw records refused since start

signals:
    // Result of a measurement or event row: 1 stored, 3 not stored now (waiting in the journal
    // for the database, or set aside; already reported). A waiting row reports 1 once stored.
    void gespeichert(const TMessdatensatz &md, int ergebnis);
    // Journal, refused rows or refused records changed (counts for the status line).
    void zaehlerGeaendert();
    // Something the operator must see on the error label (refused rows, refused records).
    void hinweis(const QString &text);
    void abgelehntErneutVersucht(int gespeichert, int weiterAbgelehnt);
    // The journal became unwritable (ok false, with the reason) or writable again.
    void journalZustand(bool ok, const QString &text);

private:
    enum class Schritt { Fortschritt, Nichts, DatenbankWartet };

    bool uebergeben(const QString &art, const QVariantList &werte);
    void wecken(); // the storage thread looks at the journal again now
    void zustand(bool ok);
    void arbeiten(); // the thread
    Schritt schritt();
    bool gruppeAusfuehren(const QVector<TJournalEintrag> &e, int bis, int *fehlerBei, QString *grund,
        TFehlerArt *art);
    void ergebnisse(const QVector<TJournalEintrag> &e, int von, int bis, int ergebnis);
    bool ausfuehren(const QString &art, const QVariantList &werte, QString *grund, TFehlerArt *fehlerArt);
    // The summary pyramid of the tests and cycles of rows e[0..bis) recomputed inside the open
    // transaction (nothing when the database has no pyramid yet). false with *grund on failure.
    bool pyramideFortschreiben(const QVector<TJournalEintrag> &e, int bis, QString *grund);
    // The pyramid of those tests marked incomplete instead (the build completes it again).
    bool pyramideVerwerfen(const QVector<TJournalEintrag> &e, int bis, QString *grund);
    bool pyramideVorhanden();
    bool verbunden();
    bool erreichbar();
    void zeileAbgelehnt(const TSpoolZeile &z, const QString &grund);
    void abgelehnteVersuchen();
    void melden(const QString &text); // error window, once per failure burst
    void altenSpoolUebernehmen();
    void haengenPruefen(); // main thread, every second
    static QString fehlerText(const QString &art);

    FbConnectionParams m_params;
    QString m_verzeichnis, m_journalPfad;
    std::function<void(const QString &)> m_trace;
    QThread *m_thread = nullptr;
    std::unique_ptr<TMessJournal> m_journal;
    std::unique_ptr<QLockFile> m_sperre;
    bool m_gesperrt = false;
    QStringList m_startMeldungen;
    std::atomic<int> m_pruefIntervallMs { 5000 };
    std::atomic<int> m_wiederverbindenMs { 5000 };
    std::atomic<int> m_gruppe { kGruppe };
    std::atomic<int> m_rohAbgelehnt { 0 };
    std::atomic<int> m_abgelehnt { 0 };
    std::atomic<bool> m_datenbankWeg { false };
    std::atomic<bool> m_journalOk { true };
    std::atomic<qint64> m_anweisungSeit { 0 }; // start of the running database call (ms), 0: none
    std::atomic<int> m_antwortFristS { kAntwortFristS };
    bool m_geschlossen = false;
    bool m_haengtGemeldet = false;
    int m_haengtAngezeigt = 0;

    // Shared, guarded by m_mutex.
    mutable QMutex m_mutex;
    QWaitCondition m_arbeit;
    bool m_stop = false, m_aufgeben = false, m_retry = false;
    bool m_ruhend = false; // the thread waits (nothing to do, or the database is away)
    bool m_neu = false; // rows handed over since the thread last looked

    // Storage thread only.
    std::unique_ptr<FbDatabase> m_db;
    std::map<QString, std::unique_ptr<FbQuery>> m_anweisungen;
    qint64 m_letzterVerbindungsversuch = 0;
    qint64 m_gemeldetBis = 0; // rows before this journal offset have reported "waiting"
    bool m_warVerbunden = false;
    int m_pyramide = -1; // the database keeps the summary pyramid: 1 yes, 0 no, -1 not asked yet
    bool m_pyramideFehlerGemeldet = false;
    bool m_fehlerGemeldet = false;
    bool m_abgelehntGemeldet = false;
};

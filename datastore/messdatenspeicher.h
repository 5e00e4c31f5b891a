#pragma once
// Measurement storage of the client on its own thread with its own attachment: measurement and
// event rows, cooling curves and the test counters are handed over by the poll cycle and stored
// in strict arrival order, one commit per row. Results come back as queued signals.
//
// Rows the database cannot take now (away, disk full, I/O error, lock conflict, shutdown, any
// error that is not about the row's content) wait in the spool "Speicher_Spool.txt" of the data
// directory and are stored again, in order, as soon as the database takes statements (at the next
// row and at least every minute). Only this thread writes and replays the spool; a lock file keeps
// a second process off it for the thread's whole life.
//
// Rows the database refuses for their content (conversion, truncation, overflow, constraint and
// key violations) go to "Speicher_Spool.txt.abgelehnt"; AbgelehnteErneutSpeichern() tries them
// again. Records the bench link cannot store at all go as raw text to "Abgelehnte_Datensaetze.txt".
//
// The queue holds at most kMaxWarteschlange rows; when it is full, the rows waiting in it go to
// the spool (nothing is dropped). At the end the queue is worked off for a bounded time and what
// is left goes to the spool.
//
// A crash while the spool is replayed loses nothing; the row whose commit was the last thing the
// process did may be stored a second time at the next start.
#include "fbdatabase.h"
#include "messdaten.h"

#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>

Q_DECLARE_METATYPE(TMessdatensatz)

class QLockFile;
class QThread;
class TSpeicherSpool;
struct TSpoolZeile;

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
    // Rows the queue holds before it falls back to the spool.
    static constexpr int kMaxWarteschlange = 10000;
    // Default bounded wait at the end (ms).
    static constexpr int kSchliessenWarteMs = 10000;

    // Starts the storage thread on the connection; the spool and the files of refused rows lie
    // in datenverzeichnis. The thread stores what the spool holds at once. trace (may be empty)
    // gets every statement text (any thread).
    TMessdatenSpeicher(const FbConnectionParams &verbindung, const QString &datenverzeichnis,
        std::function<void(const QString &)> trace = {}, QObject *parent = nullptr);
    ~TMessdatenSpeicher() override;

    // Hand-over of one row (returns at once). The result follows with gespeichert().
    void Messdatensatz(const TMessdatensatz &md, const QVariantList &werte);
    void Ereignis(const TMessdatensatz &md, const QVariantList &werte);
    void Abkuehlkurve(const QVariantList &werte);
    void Zaehler(const QVariantList &werte);
    // A record the bench link refuses (raw text as received, and why): appended to
    // "Abgelehnte_Datensaetze.txt".
    void DatensatzAblehnen(const QString &rohtext, const QString &grund);
    // Tries the rows set aside for their content again (on the storage thread). Stored rows leave
    // the file, refused ones stay; abgelehntErneutVersucht() reports the outcome.
    void AbgelehnteErneutSpeichern();

    // Works off the queue and ends the thread; waits at most maxMs, then puts what is still
    // queued into the spool. Safe to repeat.
    void schliessen(int maxMs = kSchliessenWarteMs);
    // Waits (processing events) until every handed-over row has its result (tests, close).
    bool leerlaufAbwarten(int maxMs);
    // Interval of the periodic spool check (default one minute).
    void setPruefIntervall(int ms);
    // While the database is away a new attachment is tried at most this often (default 5 s).
    void setWiederverbindenAbstand(int ms) { m_wiederverbindenMs = ms; }
    // Bound of the queue (default kMaxWarteschlange).
    void setMaxWarteschlange(int n) { m_maxWarteschlange = n; }
    int maxWarteschlange() const { return m_maxWarteschlange; }

    QString spoolPfad() const { return m_spoolPfad; }
    QString abgelehntPfad() const; // rows set aside for their content
    QString datensatzAblehnungPfad() const; // raw records the link refused
    int spoolAnzahl() const; // rows waiting in the spool
    int abgelehntAnzahl() const; // rows set aside for their content
    int datensaetzeAbgelehnt() const { return m_rohAbgelehnt; } // raw records refused since start
    int warteschlange() const; // rows handed over, not yet processed

signals:
    // Result of a measurement or event row: 1 stored, 3 not stored now (in the spool, or set
    // aside; already reported).
    void gespeichert(const TMessdatensatz &md, int ergebnis);
    // Spool, refused rows or refused records changed (counts for the status line).
    void zaehlerGeaendert();
    // Something the operator must see on the error label (refused rows, refused records).
    void hinweis(const QString &text);
    void abgelehntErneutVersucht(int gespeichert, int weiterAbgelehnt);

private:
    struct Auftrag {
        qint64 nr = 0;
        QString art; // "MD", "EV", "AKK", "ZAE", "ROH", "RETRY"
        QVariantList werte;
    };
    enum class Ausgang { Gespeichert, Gespoolt, Abgelehnt };

    void einreihen(Auftrag a, const TMessdatensatz *md);
    void ueberlaufen(); // m_mutex held
    void arbeiten(); // the thread
    Ausgang verarbeiten(const Auftrag &a);
    void nachholen();
    bool ausfuehren(const QString &art, const QVariantList &werte, QString *grund, TFehlerArt *fehlerArt);
    bool verbunden();
    bool erreichbar();
    void zeileAbgelehnt(const TSpoolZeile &z, const QString &grund);
    void zaehlerSpeichern(const QVariantList &werte);
    void abgelehnteVersuchen();
    void rohAblehnen(const QString &text);
    void melden(const QString &text); // error window, once per failure burst
    void ergebnisMelden(qint64 nr, int ergebnis);
    static QString fehlerText(const QString &art);

    FbConnectionParams m_params;
    QString m_verzeichnis, m_spoolPfad;
    std::function<void(const QString &)> m_trace;
    QThread *m_thread = nullptr;
    std::atomic<int> m_pruefIntervallMs { 60000 };
    std::atomic<int> m_wiederverbindenMs { 5000 };
    std::atomic<int> m_rohAbgelehnt { 0 };
    std::atomic<int> m_abgelehnt { 0 };
    bool m_geschlossen = false;
    int m_maxWarteschlange = kMaxWarteschlange;

    // Main thread: records waiting for their result.
    std::map<qint64, TMessdatensatz> m_offen;
    qint64 m_naechsteNr = 1;

    // Shared, guarded by m_mutex.
    mutable QMutex m_mutex;
    QWaitCondition m_arbeit, m_leer;
    std::deque<Auftrag> m_queue;
    bool m_kopfInArbeit = false;
    bool m_kopfGespoolt = false; // the row the thread works on is in the spool
    bool m_kopfEntnommen = false; // ... and no longer in the queue (the queue overflowed)
    bool m_kopfFertig = false; // the thread is done with the row (stored, spooled or set aside)
    bool m_stop = false;
    int m_spoolOffen = 0;
    QVariantList m_offenerZaehler; // the last counter update that failed
    std::unique_ptr<TSpeicherSpool> m_spool;

    // Storage thread only.
    std::unique_ptr<FbDatabase> m_db;
    std::map<QString, std::unique_ptr<FbQuery>> m_anweisungen;
    std::unique_ptr<QLockFile> m_sperre;
    qint64 m_letzterVerbindungsversuch = 0;
    bool m_warVerbunden = false;
    bool m_fehlerGemeldet = false;
    bool m_abgelehntGemeldet = false;
};

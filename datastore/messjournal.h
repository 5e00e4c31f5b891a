#pragma once
// Write-ahead journal of the measurement storage: every row (measurement, event, cooling curve,
// counters) is appended here and made durable (fdatasync) before the bench is acknowledged; the
// storage thread commits the rows to the database in order and then advances the committed mark.
//
// File "<name>.txt" in the data directory:
//   header line  "VELKA-MESSJOURNAL 1 <id>"          (id: 16 hex digits, new for every file)
//   one entry    "<length>;<crc32 8 hex>;<row>\n"    (row: the typed text form of TSpeicherSpool,
//                                                     length in bytes, CRC-32 of the row's bytes)
// Space is reserved ahead of the end (zero bytes), so a full disk or a file-size limit shows at
// the reservation, before a record is fetched, not in the middle of an entry.
//
// "<name>.txt.stand" holds "<id> <offset>": everything before offset of the journal with that id
// is in the database. A mark of another journal, or one beyond the end, is refused (with a
// message), never applied. Damaged bytes (a torn tail, a corrupt entry, garbage behind the
// reserved zeros) are found at the start: only they are set aside, with their offsets, in
// "<name>.txt.defekt" (never replayed); every intact entry behind them is kept, in order, and the
// file is rewritten without them (the mark follows). Replaying from an older mark is harmless: the
// writes are idempotent on each row's natural key.
//
// Thread safety: anhaengen/sichern/reservieren (the link's thread) and lesen/markieren/rotieren
// (the storage thread) may run at the same time; an internal mutex guards the shared state.
#include "journalscan.h"
#include "speicherspool.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

struct TJournalEintrag {
    qint64 beginn = 0, ende = 0; // byte offsets in the file
    TSpoolZeile zeile;
};

class TMessJournal
{
public:
    // Reserved space ahead of the end: at least this much must be free before a record is fetched.
    static constexpr qint64 kMindestReserve = 256 * 1024;
    static constexpr qint64 kReserveSchritt = 1024 * 1024;
    // A journal whose rows are all committed is started anew once it is this large.
    static constexpr qint64 kRotierenAb = 4 * 1024 * 1024;

    explicit TMessJournal(const QString &pfad);
    ~TMessJournal();
    TMessJournal(const TMessJournal &) = delete;
    TMessJournal &operator=(const TMessJournal &) = delete;

    // Opens (or creates) the file, cuts a torn tail into the .defekt file and checks the mark.
    // false: the file cannot be opened or created (fehler() says why; rows are then only held
    // until it can, and nothing is acknowledged). meldungen() lists what the operator must know.
    bool oeffnen();
    bool offen() const;
    QString pfad() const { return m_pfad; }
    QString markenPfad() const { return m_pfad + QStringLiteral(".stand"); }
    QString defektPfad() const { return m_pfad + QStringLiteral(".defekt"); }
    QStringList meldungen() const { return m_meldungen; }
    QString fehler() const;

    // Appends one row (not yet durable). The bytes stay in memory only while the file cannot be
    // written; sichern() writes them.
    void anhaengen(const TSpoolZeile &zeile);
    // Writes what is held and makes everything appended so far durable. false: something is not
    // on disk (fehler() says why); nothing may be acknowledged then.
    bool sichern();
    // Ensures the reserved space for the next record (at least kMindestReserve). When the disk
    // refuses it and every row is committed, the file starts anew at once (whatever its size).
    // false: the disk or the file refuses more; do not fetch records now.
    bool reservieren();
    // True when everything appended is durable.
    bool gesichert() const;

    // Storage thread: entries between the committed offset and the durable end (at most max).
    QVector<TJournalEintrag> lesen(int max);
    // Storage thread: the next anzahl entries, up to offset, are in the database (the mark is
    // written at most every markenAbstandMs, and always with sofort).
    void festschreiben(qint64 offset, int anzahl, bool sofort = false);
    qint64 festgeschrieben() const;
    // Entries not yet in the database (counted at open, kept up to date).
    int anzahlOffen() const;
    // Starts a new file when every row is committed and the file is large (or with immer).
    void rotieren(bool immer = false);
    void schliessen();

    int markenAbstandMs = 200;

    // Formats (public for tests).
    static QByteArray eintragText(const TSpoolZeile &zeile);
    // Reads journals for the list of orphans: entries after the mark (no repairs).
    static int offeneEintraege(const QString &pfad);

private:
    // Sets the damaged pieces aside and rewrites the file with the intact entries only; the
    // committed mark (*marke, an offset of the old file) moves with them. m_mutex held.
    bool schadenAussondern(const QByteArray &daten, const TJournalScan &s, qint64 *marke, bool *umgeschrieben);
    static bool markeLesen(const QString &pfad, QString *id, qint64 *offset);
    bool neueDatei(); // m_mutex held
    bool markeSchreiben(const QString &id, qint64 offset);
    bool schreibenLocked(); // m_mutex held
    void fehlerSetzen(const QString &text); // m_mutex held
    bool leerenLocked(); // m_mutex held
    qint64 kopfLaenge() const;

    QString m_pfad;
    mutable QMutex m_mutex;
    int m_fd = -1;
    QString m_id;
    qint64 m_ende = 0; // end of the entries in the file
    qint64 m_gesichert = 0; // durable up to here
    qint64 m_reserviert = 0; // file size (zeros beyond m_ende)
    qint64 m_fest = 0; // committed mark
    qint64 m_markeGeschrieben = -1;
    qint64 m_markeZeit = 0;
    int m_offen = 0;
    QByteArray m_wartend; // appended bytes the file has not taken yet
    QString m_fehler;
    QString m_geloggt; // the failure last logged, when, and how often it came since
    qint64 m_geloggtZeit = 0;
    int m_wiederholt = 0;
    QStringList m_meldungen;
};

#pragma once
// Reads the MESSDATEN rows of one test for the charts in one pass, straight from the database's
// result buffer: only the columns the charts use, in the order key, ZYKLUSNR, ZEITPUNKT,
// BAUTEILNR, every value delivered as the type the charts need (no per-value conversion objects).
// Runs in a read-only transaction of its own on the connection it is given.
//
// The rows are fetched on a thread of the reader's own while the caller works on the rows before
// them: the database's part of the work and the caller's overlap. At most a few blocks of rows
// wait between the two, so the memory stays small whatever the size of the test.
#include "chartdaten.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FbDatabase;
namespace Firebird {
class IResultSet;
class IStatement;
class ITransaction;
class IMessageMetadata;
} // namespace Firebird

// The select the reader runs (one "?" for AUFTRAGKEY; abZyklus: a second "?", the first cycle read,
// which bounds the index range from below).
QString ChartMessdatenSql(bool abZyklus = false);

class TMessdatenLeser
{
public:
    explicit TMessdatenLeser(FbDatabase &db);
    ~TMessdatenLeser();
    TMessdatenLeser(const TMessdatenLeser &) = delete;
    TMessdatenLeser &operator=(const TMessdatenLeser &) = delete;

    // Opens (or reopens from the first row) the rows of the test. false: fehler() says why.
    bool oeffnen(qint32 auftragKey);
    // The rows of the test from cycle abZyklus on (a running test's new rows).
    bool oeffnenAb(qint32 auftragKey, qint32 abZyklus);
    // The next row; false at the end or on an error (fehler() not empty then).
    bool naechste(TChartZeile &z);
    void schliessen();
    QString fehler() const { return m_fehler; }

private:
    using Block = std::vector<TChartZeile>;
    QString fehlerText(const void *status) const;
    void zeileLesen(const char *b, TChartZeile &z) const;
    void holen(); // the fetching thread
    void holenBeenden();
    bool oeffnenMit(qint32 auftragKey, const qint32 *abZyklus);

    std::thread m_holer;
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::deque<Block> m_voll; // fetched, waiting for the caller
    std::vector<Block> m_frei; // handed back for the next fetch
    bool m_ende = false, m_stop = false;
    QString m_holFehler;
    Block m_aktuell;
    size_t m_pos = 0;

    FbDatabase &m_db;
    Firebird::ITransaction *m_tra = nullptr;
    Firebird::IStatement *m_stmt = nullptr;
    Firebird::IMessageMetadata *m_in = nullptr, *m_out = nullptr;
    Firebird::IResultSet *m_rs = nullptr;
    QByteArray m_inBuf, m_outBuf;
    QVector<unsigned> m_off, m_nullOff;
    QString m_fehler;
};

// Where a reader of a running test stands: the last cycle read and the rows of that cycle already
// read (more rows of it may still be stored), so that the next read starts at that cycle and takes
// only what is new. A row is known by its natural key (cycle, time, device, event, string).
class TZeilenPosition
{
public:
    // true when the row was not read before (it is recorded then); false for a row already read or
    // one of a cycle before the position.
    bool neu(const TChartZeile &z);
    bool gesetzt() const { return m_gesetzt; }
    qint32 zyklus() const { return m_zyklus; }
    void zuruecksetzen() { *this = TZeilenPosition(); }

private:
    struct Schluessel {
        double zeit;
        qint32 bauteil, ereignis, strang;
        bool operator==(const Schluessel &o) const
        {
            return zeit == o.zeit && bauteil == o.bauteil && ereignis == o.ereignis && strang == o.strang;
        }
    };
    bool m_gesetzt = false;
    qint32 m_zyklus = 0;
    std::vector<Schluessel> m_gelesen; // rows of m_zyklus read so far (one per device and event)
};

// Reads the rows of the test stored since the position (all rows when it is not set yet) in the
// read order, each new row handed to `zeile`; the position advances. One bounded index range:
// the cost does not grow with the rows read before. false: *fehler says why (the position then
// stands after the last row handed over).
bool NeueZeilenLesen(FbDatabase &db, qint32 auftragKey, TZeilenPosition &pos,
    const std::function<void(const TChartZeile &)> &zeile, QString *fehler);

// The value history of a running test kept up to date: the compaction pass of the last full load
// stays open, and rows stored since are read from where that load stopped and fed on top of it.
class TChartNachlauf
{
public:
    // Set by the full load (ChartdatenAufbereiten) when it read to the end.
    void setzen(std::unique_ptr<TChartVerdichter> verdichter, qint32 auftragKey, const TZeilenPosition &pos)
    {
        m_verdichter = std::move(verdichter);
        m_key = auftragKey;
        m_pos = pos;
    }
    void leeren() { setzen(nullptr, 0, TZeilenPosition()); }
    bool aktiv() const { return m_verdichter != nullptr; }
    // The rows stored since the last read (regular cycles, events: all of them). false: *fehler.
    bool lesen(FbDatabase &db, std::vector<TChartZeile> &neu, QString *fehler);
    // Feeds rows on top of the loaded points (the arrays must not be shared with anything that
    // would have to keep their old state, or every array is copied). false: the memory budget is
    // exhausted; the points are then incomplete and the continuation ends (load again).
    bool einarbeiten(const std::vector<TChartZeile> &neu);

private:
    std::unique_ptr<TChartVerdichter> m_verdichter;
    qint32 m_key = 0;
    TZeilenPosition m_pos;
};

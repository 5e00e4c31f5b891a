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

// The select the reader runs (one "?" for AUFTRAGKEY).
QString ChartMessdatenSql();

class TMessdatenLeser
{
public:
    explicit TMessdatenLeser(FbDatabase &db);
    ~TMessdatenLeser();
    TMessdatenLeser(const TMessdatenLeser &) = delete;
    TMessdatenLeser &operator=(const TMessdatenLeser &) = delete;

    // Opens (or reopens from the first row) the rows of the test. false: fehler() says why.
    bool oeffnen(qint32 auftragKey);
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

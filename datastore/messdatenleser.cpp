/*
 * Reads a test's MESSDATEN rows for the charts through a Firebird cursor, fetched on a background
 * thread and handed to the caller in blocks. oeffnen or oeffnenAb starts a read-only transaction,
 * prepares the select, builds the input and output layouts, opens the cursor and only then starts
 * holen. The caller pulls rows with naechste, which returns drained blocks to a free list for
 * reuse. schliessen stops the thread before freeing the cursor, statement and transaction.
 * TZeilenPosition remembers the last cycle and the rows seen in it, so NeueZeilenLesen passes on
 * only new rows, which TChartNachlauf collects and hands to its m_verdichter.
 */
#include "messdatenleser.h"

#include "fbdatabase.h"

#include <algorithm>
#include <cstring>
#include <firebird/Interface.h>

using namespace Firebird;

namespace {

// Column order of the select: 5 whole numbers, the time stamp, the device values, the string and
// cooling-system values.
enum : unsigned { cZyklus, cStrang, cBauteil, cEreignis, cZeit, cGeraet };
// The device values start at index 5, after the four whole numbers and the time stamp; the five
// string and cooling values follow them.
constexpr unsigned cStrangWerte = cGeraet + TChartZeile::GeraeteWerte;
constexpr unsigned cSpalten = cStrangWerte + 5;

// ISC dates count days from 17.11.1858; the charts count from 30.12.1899.
constexpr int IscTageBis1899 = 15018;

// Rows per block handed from the fetching thread to the caller, and blocks that may wait.
constexpr size_t BlockZeilen = 2048;
// The fetching thread waits while four full blocks are queued, so at most 4 × 2048 rows wait, plus
// the block being read and the one being filled.
constexpr size_t MaxWartendeBloecke = 4;

} // namespace

// The column order must match the enum above. The order by keeps cycles ascending, which
// TZeilenPosition relies on.
QString ChartMessdatenSql(bool abZyklus)
{
    QString s = QStringLiteral("select ZYKLUSNR, STRANG, BAUTEILNR, EREIGNIS, ZEITPUNKT");
    for (const char *c : ChartGeraeteSpalten)
        s += QStringLiteral(", ") + QLatin1String(c);
    s += QStringLiteral(", SUMMENSTROM, TEMP_STRANG, TEMP_VORLAUF, DURCHFLUSS_STRANG, TEMP_KUEHLWASSER"
                        " from MESSDATEN where AUFTRAGKEY = ?");
    if (abZyklus)
        s += QStringLiteral(" and ZYKLUSNR >= ?");
    s += QStringLiteral(" order by AUFTRAGKEY, ZYKLUSNR, ZEITPUNKT, BAUTEILNR");
    return s;
}

TMessdatenLeser::TMessdatenLeser(FbDatabase &db)
    : m_db(db)
{ }

TMessdatenLeser::~TMessdatenLeser()
{
    schliessen();
}

QString TMessdatenLeser::fehlerText(const void *status) const
{
    char text[1024];
    m_db.util()->formatStatus(text, sizeof text, static_cast<IStatus *>(const_cast<void *>(status)));
    return QString::fromLocal8Bit(text);
}

bool TMessdatenLeser::oeffnen(qint32 auftragKey)
{
    return oeffnenMit(auftragKey, nullptr);
}

bool TMessdatenLeser::oeffnenAb(qint32 auftragKey, qint32 abZyklus)
{
    return oeffnenMit(auftragKey, &abZyklus);
}

// Closes any earlier cursor first, so a second open restarts the reading. The read-committed
// record-version transaction sees rows committed while it reads, and nowait keeps it from blocking
// on locks.
bool TMessdatenLeser::oeffnenMit(qint32 auftragKey, const qint32 *abZyklus)
{
    schliessen();
    m_fehler.clear();
    m_holFehler.clear();
    if (!m_db.isConnected() || !m_db.attachment()) {
        m_fehler = QStringLiteral("Keine Verbindung zur Datenbank");
        return false;
    }
    IMaster *master = m_db.master();
    ThrowStatusWrapper st(master->getStatus());
    bool ok = false;
    try {
        static const unsigned char tpb[]
            = { isc_tpb_version3, isc_tpb_read, isc_tpb_nowait, isc_tpb_read_committed, isc_tpb_rec_version };
        m_tra = m_db.attachment()->startTransaction(&st, sizeof tpb, tpb);
        const QByteArray sql = ChartMessdatenSql(abZyklus != nullptr).toLatin1();
        m_stmt = m_db.attachment()->prepare(
            &st, m_tra, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);

        const unsigned parameter = abZyklus ? 2 : 1;
        IMetadataBuilder *ib = master->getMetadataBuilder(&st, parameter);
        for (unsigned i = 0; i < parameter; ++i) {
            ib->setType(&st, i, SQL_LONG);
            ib->setLength(&st, i, 4);
            ib->setScale(&st, i, 0);
        }
        m_in = ib->getMetadata(&st);
        ib->release();
        m_inBuf = QByteArray(int(m_in->getMessageLength(&st)), '\0');
        // The buffer is zero-filled, so the null indicators stay 0 and both parameters are passed
        // as not null.
        std::memcpy(m_inBuf.data() + m_in->getOffset(&st, 0), &auftragKey, 4);
        if (abZyklus)
            std::memcpy(m_inBuf.data() + m_in->getOffset(&st, 1), abZyklus, 4);

        // Output as whole numbers, one time stamp and doubles, whatever the columns' own types are.
        IMetadataBuilder *ob = master->getMetadataBuilder(&st, cSpalten);
        // The server converts each column to these types. Indexes 0..3 are whole numbers, 4 is the
        // time stamp and all the rest are doubles.
        for (unsigned i = 0; i < cSpalten; ++i) {
            if (i < cZeit) {
                ob->setType(&st, i, SQL_LONG);
                ob->setLength(&st, i, 4);
            } else if (i == cZeit) {
                ob->setType(&st, i, SQL_TIMESTAMP);
                ob->setLength(&st, i, sizeof(ISC_TIMESTAMP));
            } else {
                ob->setType(&st, i, SQL_DOUBLE);
                ob->setLength(&st, i, 8);
            }
            ob->setScale(&st, i, 0);
        }
        m_out = ob->getMetadata(&st);
        ob->release();
        m_outBuf = QByteArray(int(m_out->getMessageLength(&st)), '\0');
        // Offsets are taken once here, so zeileLesen needs no metadata calls per row.
        m_off.resize(int(cSpalten));
        m_nullOff.resize(int(cSpalten));
        for (unsigned i = 0; i < cSpalten; ++i) {
            m_off[int(i)] = m_out->getOffset(&st, i);
            m_nullOff[int(i)] = m_out->getNullOffset(&st, i);
        }
        m_rs = m_stmt->openCursor(&st, m_tra, m_in, m_inBuf.data(), m_out, 0);
        ok = true;
    } catch (const FbException &e) {
        m_fehler = fehlerText(e.getStatus());
    }
    st.dispose();
    // schliessen releases whatever was created before the failure; no thread has been started.
    if (!ok) {
        schliessen();
        return false;
    }
    m_ende = m_stop = false;
    m_holer = std::thread([this] { holen(); });
    return true;
}

// Runs on m_holer. Each pass waits for room in the queue and reuses a freed block when there is
// one. It fills up to 2048 rows outside the lock, so the caller keeps reading meanwhile. The end
// of the cursor or an error ends the loop, but a partly filled block is still queued. Setting
// m_ende at the end releases a caller waiting in naechste.
void TMessdatenLeser::holen()
{
    ThrowStatusWrapper st(m_db.master()->getStatus());
    bool weiter = true;
    while (weiter) {
        Block block;
        {
            std::unique_lock<std::mutex> lock(m_mx);
            m_cv.wait(lock, [this] { return m_stop || m_voll.size() < MaxWartendeBloecke; });
            if (m_stop)
                break;
            if (!m_frei.empty()) {
                block = std::move(m_frei.back());
                m_frei.pop_back();
            }
        }
        QString fehler;
        try {
            block.resize(BlockZeilen);
            size_t n = 0;
            while (n < BlockZeilen) {
                if (m_rs->fetchNext(&st, m_outBuf.data()) != IStatus::RESULT_OK) {
                    weiter = false;
                    break;
                }
                zeileLesen(m_outBuf.constData(), block[n++]);
            }
            block.resize(n);
        } catch (const FbException &e) {
            // The rows of a failed block are dropped, and the error is reported through
            // m_holFehler.
            fehler = fehlerText(e.getStatus());
            block.clear();
            weiter = false;
        } catch (const std::bad_alloc &) {
            fehler = QStringLiteral("Zu wenig Speicher");
            block.clear();
            weiter = false;
        }
        std::lock_guard<std::mutex> lock(m_mx);
        if (!block.empty())
            m_voll.push_back(std::move(block));
        if (!fehler.isEmpty())
            m_holFehler = fehler;
        m_cv.notify_all();
    }
    st.dispose();
    std::lock_guard<std::mutex> lock(m_mx);
    m_ende = true;
    m_cv.notify_all();
}

// m_stop wakes holen from its wait. A block being fetched is finished first, then the thread ends
// and every buffer is emptied.
void TMessdatenLeser::holenBeenden()
{
    if (!m_holer.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_stop = true;
        m_cv.notify_all();
    }
    m_holer.join();
    m_voll.clear();
    m_frei.clear();
    m_aktuell.clear();
    m_pos = 0;
}

// Serves rows from m_aktuell without locking. When m_aktuell is used up, it returns it to m_frei
// and waits for the next full block or the end. A false result with a non-empty fehler() means the
// fetching failed.
bool TMessdatenLeser::naechste(TChartZeile &z)
{
    if (m_pos < m_aktuell.size()) {
        z = m_aktuell[m_pos++];
        return true;
    }
    // After a failed open or holenBeenden there is no thread to wait for.
    if (!m_holer.joinable())
        return false;
    std::unique_lock<std::mutex> lock(m_mx);
    if (!m_aktuell.empty())
        m_frei.push_back(std::move(m_aktuell));
    m_aktuell.clear();
    m_pos = 0;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return !m_voll.empty() || m_ende; });
    if (m_voll.empty()) {
        if (!m_holFehler.isEmpty())
            m_fehler = m_holFehler;
        return false;
    }
    m_aktuell = std::move(m_voll.front());
    m_voll.pop_front();
    m_cv.notify_all();
    z = m_aktuell[m_pos++];
    return true;
}

// A null column gives 0, and a null time stamp gives 0.
void TMessdatenLeser::zeileLesen(const char *b, TChartZeile &z) const
{
    auto istNull = [&](unsigned i) {
        short n;
        std::memcpy(&n, b + m_nullOff[int(i)], 2);
        return n != 0;
    };
    auto ganz = [&](unsigned i) {
        qint32 v = 0;
        if (!istNull(i))
            std::memcpy(&v, b + m_off[int(i)], 4);
        return v;
    };
    auto real = [&](unsigned i) {
        double v = 0;
        if (!istNull(i))
            std::memcpy(&v, b + m_off[int(i)], 8);
        return v;
    };
    z.ZYKLUSNR = ganz(cZyklus);
    z.STRANG = ganz(cStrang);
    z.BAUTEILNR = ganz(cBauteil);
    z.EREIGNIS = ganz(cEreignis);
    if (istNull(cZeit)) {
        z.ZEITPUNKT = 0;
    } else {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, b + m_off[int(cZeit)], sizeof ts);
        // ISC time counts units of 1/10000 s, 864000000 to a day. Date 15019 with time 432000000
        // gives 1 + 0.5 = 1.5.
        z.ZEITPUNKT
            = double(int(ts.timestamp_date) - IscTageBis1899) + double(ts.timestamp_time) / 864000000.0;
    }
    for (unsigned i = 0; i < unsigned(TChartZeile::GeraeteWerte); ++i)
        z.Geraet[i] = real(cGeraet + i);
    z.SUMMENSTROM = real(cStrangWerte);
    z.TEMP_STRANG = real(cStrangWerte + 1);
    z.TEMP_VORLAUF = real(cStrangWerte + 2);
    z.DURCHFLUSS_STRANG = real(cStrangWerte + 3);
    z.TEMP_KUEHLWASSER = real(cStrangWerte + 4);
}

// The thread must stop before the cursor closes, since holen uses m_rs. Errors while closing are
// ignored, and each pointer is cleared, so repeated calls do nothing more.
void TMessdatenLeser::schliessen()
{
    holenBeenden();
    if (!m_db.master())
        return;
    ThrowStatusWrapper st(m_db.master()->getStatus());
    auto leise = [&](auto f) {
        try {
            f();
        } catch (const FbException &) { }
    };
    if (m_rs) {
        leise([&] { m_rs->close(&st); });
        m_rs = nullptr;
    }
    if (m_stmt) {
        leise([&] { m_stmt->free(&st); });
        m_stmt = nullptr;
    }
    if (m_tra) {
        leise([&] { m_tra->commit(&st); });
        m_tra = nullptr;
    }
    if (m_in) {
        m_in->release();
        m_in = nullptr;
    }
    if (m_out) {
        m_out->release();
        m_out = nullptr;
    }
    st.dispose();
}

// ---------------------------------------------------------------------------------------------

bool TZeilenPosition::neu(const TChartZeile &z)
{
    // Identifies a row within its cycle; ZYKLUSNR is compared separately.
    const Schluessel k { z.ZEITPUNKT, z.BAUTEILNR, z.EREIGNIS, z.STRANG };
    // The first row, or a row of a higher cycle, starts a new list of seen keys.
    if (!m_gesetzt || z.ZYKLUSNR > m_zyklus) {
        m_gesetzt = true;
        m_zyklus = z.ZYKLUSNR;
        m_gelesen.clear();
        m_gelesen.push_back(k);
        return true;
    }
    // A re-read starts again at the remembered cycle (ZYKLUSNR >= ?), so that cycle's rows come
    // again. They are rejected here by key, as are rows of lower cycles.
    if (z.ZYKLUSNR < m_zyklus || std::find(m_gelesen.begin(), m_gelesen.end(), k) != m_gelesen.end())
        return false;
    m_gelesen.push_back(k);
    return true;
}

// The first call reads the whole test; later calls read from the last cycle seen. Rows passed to
// zeile before a fetch error stay delivered, but the result is false.
bool NeueZeilenLesen(FbDatabase &db, qint32 auftragKey, TZeilenPosition &pos,
    const std::function<void(const TChartZeile &)> &zeile, QString *fehler)
{
    TMessdatenLeser leser(db);
    const bool offen = pos.gesetzt() ? leser.oeffnenAb(auftragKey, pos.zyklus()) : leser.oeffnen(auftragKey);
    if (!offen) {
        if (fehler)
            *fehler = leser.fehler();
        return false;
    }
    TChartZeile z;
    while (leser.naechste(z))
        if (pos.neu(z))
            zeile(z);
    const QString f = leser.fehler();
    leser.schliessen();
    if (fehler)
        *fehler = f;
    return f.isEmpty();
}

bool TChartNachlauf::lesen(FbDatabase &db, std::vector<TChartZeile> &neu, QString *fehler)
{
    // Without m_verdichter nothing is read, and the result counts as success.
    if (!m_verdichter)
        return true;
    return NeueZeilenLesen(
        db, m_key, m_pos, [&neu](const TChartZeile &z) { neu.push_back(z); }, fehler);
}

bool TChartNachlauf::einarbeiten(const std::vector<TChartZeile> &neu)
{
    if (!m_verdichter)
        return false;
    for (const TChartZeile &z : neu) {
        // On the first rejected row m_verdichter is told 0 rows and dropped, so later lesen calls
        // read nothing and einarbeiten returns false.
        if (!m_verdichter->zeileVerarbeiten(z)) {
            m_verdichter->fortsetzen(0);
            m_verdichter.reset();
            return false;
        }
    }
    m_verdichter->fortsetzen(int(neu.size()));
    return true;
}

// e2e_ingest: how many measurement records per second travel from the bench to the database.
//
//   ours:  the simulated bench (its own process, full acceleration) on a loopback port, the client's
//          bench link sending "D;" polls back to back through its SendCommand (which first makes the
//          rows of the previous record durable in the measurement journal), the parser, and the
//          storage thread committing the journal's rows (several per transaction when behind).
//          A slice of ours ends when every record handed over in it is stored.
//   plain: the honest floor of the same path: a plain loop speaking the same conversation with a
//          second simulator of the same kind through a raw socket: "D;", the answer read up to "#",
//          appended to a file and fdatasync'd, UPD_AUFTRAG and INS_MESSDATENSATZ in one transaction
//          through the raw Firebird API with prepared statements, the next "D;".
//          Ours and plain alternate in one-second slices, so both see the same load of the machine.
//   database only (information): the two procedure calls alone, each committed, on the raw API.
//   poll timer (information): the same path paced by the link's own poll cycle.
//   catch_up_s: a bench holding 10 000 records (its queue filled while no client was connected),
//          emptied by the link's own poll cycle at its default settings ("Nachholen_ms" 5): seconds
//          until all of them are stored.
//
// Usage: e2e_ingest [--seconds S] [--nur-nachholen]   (S seconds for each side, default 8;
//        --nur-nachholen measures catching up only)
// Last line: RESULT e2e_ingest records=... plain_records_per_s=... ours_records_per_s=...
//            db_only_records_per_s=... poll_timer_records_per_s=... catch_up_s=... ratio=ours/plain
#include "benchlink.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "messdatenspeicher.h"
#include "processenv.h"
#include "tdmvelka.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <unistd.h>
#include <firebird/Interface.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Firebird;

namespace {

constexpr int kStrings = 2, kPerString = 4;
// Records the link may hand over before the storage thread has stored them: as many as the storage
// takes in one transaction when it is behind (two rows each, measurement and counters), as the
// client does; the journal holds them durably meanwhile. Each slice still ends only when every
// record handed over in it is stored, so the figure is end to end.
constexpr int kVoraus = TMessdatenSpeicher::kGruppe / 2;

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

qint64 scalar(TDMVelka &dm, const QString &sql, const QVariantList &params = {})
{
    FbQuery q(dm.Db(), sql);
    qint64 v = -1;
    if (q.exec(params) && q.next())
        v = q.value(0).toLongLong();
    q.close();
    return v;
}

// Fills one input message of a prepared statement from values in parameter order.
void fillMessage(IMessageMetadata *meta, ThrowStatusWrapper &st, IUtil *util, unsigned char *buf,
    const QVariantList &values)
{
    const unsigned n = meta->getCount(&st);
    for (unsigned i = 0; i < n; ++i) {
        unsigned char *p = buf + meta->getOffset(&st, i);
        *reinterpret_cast<short *>(buf + meta->getNullOffset(&st, i)) = 0;
        const QVariant &v = values.at(int(i));
        const int scale = meta->getScale(&st, i);
        switch (meta->getType(&st, i) & ~1u) {
        case SQL_SHORT:
            *reinterpret_cast<short *>(p) = short(v.toInt());
            break;
        case SQL_LONG:
            *reinterpret_cast<int *>(p) = int(std::lround(v.toDouble() * std::pow(10.0, -scale)));
            break;
        case SQL_INT64:
            *reinterpret_cast<qint64 *>(p) = std::llround(v.toDouble() * std::pow(10.0, -scale));
            break;
        case SQL_DOUBLE:
            *reinterpret_cast<double *>(p) = v.toDouble();
            break;
        case SQL_FLOAT:
            *reinterpret_cast<float *>(p) = float(v.toDouble());
            break;
        case SQL_TIMESTAMP: {
            const QDateTime t = v.toDateTime();
            auto *ts = reinterpret_cast<ISC_TIMESTAMP *>(p);
            ts->timestamp_date = util->encodeDate(
                unsigned(t.date().year()), unsigned(t.date().month()), unsigned(t.date().day()));
            ts->timestamp_time = util->encodeTime(
                unsigned(t.time().hour()), unsigned(t.time().minute()), unsigned(t.time().second()), 0);
            break;
        }
        case SQL_VARYING: {
            const QByteArray text = v.toString().toLatin1().left(int(meta->getLength(&st, i)));
            *reinterpret_cast<unsigned short *>(p) = static_cast<unsigned short>(text.size());
            std::memcpy(p + 2, text.constData(), size_t(text.size()));
            break;
        }
        case SQL_TEXT: {
            const unsigned len = meta->getLength(&st, i);
            std::memset(p, ' ', len);
            const QByteArray text = v.toString().toLatin1().left(int(len));
            std::memcpy(p, text.constData(), size_t(text.size()));
            break;
        }
        default:
            *reinterpret_cast<short *>(buf + meta->getNullOffset(&st, i)) = -1; // not used by these calls
        }
    }
}

// The floor: UPD_AUFTRAG and INS_MESSDATENSATZ with a commit each, directly on the API, with the
// statements prepared once.
class PlainStore
{
public:
    PlainStore()
        : m_master(fb_get_master_interface())
        , m_st(m_master->getStatus())
    { }
    ~PlainStore() { close(); }

    bool open(const FbConnectionParams &params, qint32 key)
    {
        m_key = key;
        m_util = m_master->getUtilInterface();
        m_prov = m_master->getDispatcher();
        try {
            IXpbBuilder *dpb = m_util->getXpbBuilder(&m_st, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&m_st, isc_dpb_user_name, params.user.toLatin1().constData());
            dpb->insertString(&m_st, isc_dpb_password, params.password.toLatin1().constData());
            dpb->insertString(&m_st, isc_dpb_lc_ctype, "WIN1252");
            m_att = m_prov->attachDatabase(&m_st, params.database.toLocal8Bit().constData(),
                dpb->getBufferLength(&m_st), dpb->getBuffer(&m_st));
            dpb->dispose();
            ITransaction *tra = m_att->startTransaction(&m_st, sizeof kTpb, kTpb);
            m_upd = m_att->prepare(&m_st, tra, 0, "EXECUTE PROCEDURE UPD_AUFTRAG(?,?,?,?,?)", 3,
                IStatement::PREPARE_PREFETCH_METADATA);
            QByteArray ins = "EXECUTE PROCEDURE INS_MESSDATENSATZ(?";
            for (int i = 1; i < 55; ++i)
                ins += ",?";
            ins += ')';
            m_md = m_att->prepare(&m_st, tra, 0, ins.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
            tra->commit(&m_st);
            m_updMeta = m_upd->getInputMetadata(&m_st);
            m_mdMeta = m_md->getInputMetadata(&m_st);
            m_updBuf.resize(int(m_updMeta->getMessageLength(&m_st)));
            m_mdBuf.resize(int(m_mdMeta->getMessageLength(&m_st)));
            m_values = { key, 0, QDateTime::currentDateTime(), 4, QStringLiteral("DZyklus"), 1, 1 };
            while (m_values.size() < 55)
                m_values.append(40.0 + m_values.size() * 1.5); // plausible temperatures, voltages, ...
            return true;
        } catch (const FbException &e) {
            report(e);
            return false;
        }
    }

    // Stores records for the given time; returns how many.
    qint64 run(double seconds)
    {
        QElapsedTimer t;
        t.start();
        qint64 n = 0;
        auto *ub = reinterpret_cast<unsigned char *>(m_updBuf.data());
        auto *mb = reinterpret_cast<unsigned char *>(m_mdBuf.data());
        try {
            while (t.elapsed() < qint64(seconds * 1000)) {
                ++m_count;
                // The buffers are refilled per record as a client would (cycle and counter change).
                fillMessage(m_updMeta, m_st, m_util, ub,
                    { m_key, m_count, m_count, QStringLiteral("15000;15000;"), QStringLiteral("0;0;") });
                m_values[1] = m_count;
                fillMessage(m_mdMeta, m_st, m_util, mb, m_values);
                ITransaction *t1 = m_att->startTransaction(&m_st, sizeof kTpb, kTpb);
                m_upd->execute(&m_st, t1, m_updMeta, ub, nullptr, nullptr);
                t1->commit(&m_st);
                ITransaction *t2 = m_att->startTransaction(&m_st, sizeof kTpb, kTpb);
                m_md->execute(&m_st, t2, m_mdMeta, mb, nullptr, nullptr);
                t2->commit(&m_st);
                ++n;
            }
        } catch (const FbException &e) {
            report(e);
        }
        return n;
    }

    // One record: both calls in one transaction (the plain loop's commit).
    bool storeOne()
    {
        auto *ub = reinterpret_cast<unsigned char *>(m_updBuf.data());
        auto *mb = reinterpret_cast<unsigned char *>(m_mdBuf.data());
        try {
            ++m_count;
            fillMessage(m_updMeta, m_st, m_util, ub,
                { m_loopKey, m_count, m_count, QStringLiteral("15000;15000;"), QStringLiteral("0;0;") });
            QVariantList values = m_values;
            values[0] = m_loopKey;
            values[1] = m_count;
            fillMessage(m_mdMeta, m_st, m_util, mb, values);
            ITransaction *t1 = m_att->startTransaction(&m_st, sizeof kTpb, kTpb);
            m_upd->execute(&m_st, t1, m_updMeta, ub, nullptr, nullptr);
            m_md->execute(&m_st, t1, m_mdMeta, mb, nullptr, nullptr);
            t1->commit(&m_st);
            return true;
        } catch (const FbException &e) {
            report(e);
            return false;
        }
    }
    qint32 m_loopKey = 0;

    void close()
    {
        try {
            if (m_updMeta)
                m_updMeta->release();
            if (m_mdMeta)
                m_mdMeta->release();
            if (m_upd)
                m_upd->free(&m_st);
            if (m_md)
                m_md->free(&m_st);
            if (m_att)
                m_att->detach(&m_st);
        } catch (const FbException &e) {
            report(e);
        }
        m_updMeta = m_mdMeta = nullptr;
        m_upd = m_md = nullptr;
        m_att = nullptr;
        if (m_prov)
            m_prov->release();
        m_prov = nullptr;
    }

private:
    static constexpr unsigned char kTpb[]
        = { isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed, isc_tpb_rec_version };
    void report(const FbException &e)
    {
        char buf[1024];
        m_util->formatStatus(buf, sizeof buf, e.getStatus());
        std::fprintf(stderr, "plain: %s\n", buf);
    }

    IMaster *m_master;
    ThrowStatusWrapper m_st;
    IUtil *m_util = nullptr;
    IProvider *m_prov = nullptr;
    IAttachment *m_att = nullptr;
    IStatement *m_upd = nullptr, *m_md = nullptr;
    IMessageMetadata *m_updMeta = nullptr, *m_mdMeta = nullptr;
    QByteArray m_updBuf, m_mdBuf;
    QVariantList m_values;
    qint32 m_key = 0;
    qint64 m_count = 0;
};

qint32 newTest(TDMVelka &dm, const QString &nr)
{
    TVersuchskopfDaten k;
    k.VERSUCHSNR = nr;
    dm.VersuchSpeichern(k, true);
    return qint32(
        scalar(dm, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = ?"), { nr }));
}

void prepareTest(TVersuchskopfDaten &k, qint32 key)
{
    k.AUFTRAGKEY = key;
    k.BAUTEILART = 3;
    for (int nr : AktiveBauteile())
        k.BELEGUNG_AKTUELL[size_t(nr)] = true;
    k.KUEHLTEMPERATUR_STRANG1 = k.KUEHLTEMPERATUR_STRANG2 = 40;
    k.LASTSTROM = 250;
    k.LASTDAUER_STRANG1 = k.LASTDAUER_STRANG2 = 2.0;
    k.USE_WURZELT = true;
    k.WURZELT_P1 = 150;
    k.WURZELT_P2 = 500;
}

// The client's path: bench link and data module against the simulated bench. Unless pollTimerOnly,
// "D;" polls are sent one after the other through SendCommand, each as soon as the previous answer
// has been evaluated; the poll timer is parked once the
// link is up (its tick, which waits 2 x 10 ms by design, would otherwise run nested in every wait
// for an answer). With pollTimerOnly the poll timer alone drives the conversation.
// The link's settings from the settings file, pointed at the simulator on the loopback port.
void aufLoopback(BenchLink &link, quint16 port)
{
    link.einstellungenLesen();
    link.einstellungen.host = QStringLiteral("127.0.0.1");
    link.einstellungen.port = port;
}

// With a plain store given, the two alternate in slices of a second, so both see the same load of
// the machine; plainOut gets the plain rate.
double linkRate(TDMVelka &dm, quint16 port, qint32 key, bool pollTimerOnly, double seconds, qint64 &storedOut,
    const std::function<qint64(double)> &plain = {}, double *plainOut = nullptr, qint64 *plainCount = nullptr,
    double *oursSecondsOut = nullptr)
{
    TVersuchskopfDaten k;
    prepareTest(k, key);
    dm.VersuchSpeichern(k, false);
    BenchLink link;
    aufLoopback(link, port);
    link.einstellungen.connectionTimerMs = 1;
    link.einstellungen.frequenzZMs = 20;
    link.einstellungen.bestaetigungStromBeiA = 0;
    link.setDataModule(&dm);
    link.setKopf(&k);
    if (!pollTimerOnly)
        link.einstellungen.watchdogMs = 1000000000;
    qint64 stored = 0;
    const QMetaObject::Connection zaehlen = QObject::connect(
        dm.Messdatenspeicher(), &TMessdatenSpeicher::gespeichert, [&](const TMessdatensatz &md, int result) {
            if (result == SpeichernOk && md.EREIGNIS == 4)
                ++stored;
        });
    link.start();
    double rate = 0;
    if (waitFor([&] { return link.linkUp(); }, 5000)) {
        if (!pollTimerOnly)
            link.einstellungen.connectionTimerMs = 1000000000; // the next tick parks the timer
        link.ParameterSenden();
        link.AufzeichnungStarten();
        link.aufLinkWarten();
        waitFor([] { return false; }, 1000); // the bench fills its record buffer
        // Rows of the start are stored and reported before counting begins.
        TMessdatenSpeicher *speicher = dm.Messdatenspeicher();
        speicher->leerlaufAbwarten(600000);
        // Records still held from an earlier run carry that run's key: all rows count.
        const QString count = QStringLiteral("select count(*) from MESSDATEN where EREIGNIS = 4");
        const qint64 before = scalar(dm, count);
        stored = 0;
        qint64 oursNs = 0, plainRows = 0;
        QElapsedTimer plainClock;
        qint64 plainNs = 0;
        if (pollTimerOnly) {
            QElapsedTimer t;
            t.start();
            waitFor([] { return false; }, int(seconds * 1000));
            dm.Messdatenspeicher()->leerlaufAbwarten(600000);
            oursNs = t.nsecsElapsed();
        } else {
            const double slice = plain ? 1.0 : seconds;
            for (double done = 0; done < seconds - 1e-9 && link.linkUp(); done += slice) {
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < qint64(slice * 1000) && link.linkUp()) {
                    // The next record is fetched while the storage thread commits the previous
                    // ones; the link runs at most a few records ahead of the database.
                    while (speicher->offeneZeilen() > 2 * kVoraus && t.elapsed() < qint64(slice * 1000))
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                    link.SendCommand(QStringLiteral("D;"));
                    // Wait for the answer on the socket's events (SendCommand's own wait polls in
                    // 1 ms sleeps, which would measure the sleep granularity instead of the path).
                    while (link.awaitedLetter() && link.linkUp())
                        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                }
                dm.Messdatenspeicher()->leerlaufAbwarten(600000);
                oursNs += t.nsecsElapsed();
                if (plain) {
                    plainClock.start();
                    plainRows += plain(slice);
                    plainNs += plainClock.nsecsElapsed();
                }
            }
            link.aufLinkWarten();
        }
        rate = stored / (oursNs / 1e9);
        if (oursSecondsOut)
            *oursSecondsOut = oursNs / 1e9;
        if (plain && plainOut) {
            *plainOut = plainRows / (plainNs / 1e9);
            if (plainCount)
                *plainCount = plainRows;
        }
        const qint64 rows = scalar(dm, count) - before;
        if (rows < stored)
            std::fprintf(stderr, "e2e_ingest: %lld records reported stored, %lld rows found\n", stored, rows);
        link.SendCommand(QStringLiteral("A;"));
        link.aufLinkWarten();
    }
    link.shutdown();
    QObject::disconnect(zaehlen); // it counts into this call's variable
    storedOut = stored;
    return rate;
}


constexpr int kNachholen = 10000;

// Starts a simulator (full acceleration, 2 x 4 devices, a record per device and cycle) on a free
// loopback port.
bool benchStarten(QProcess &bench, quint16 &port, const QString &log, int queueLimit)
{
    bench.setProgram(QStringLiteral(BENCHSIM_PROGRAM));
    bench.setArguments({ QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--strings"),
        QString::number(kStrings), QStringLiteral("--devices"), QStringLiteral("%1,%1,0").arg(kPerString),
        QStringLiteral("--acceleration"), QStringLiteral("0"), QStringLiteral("--queue-limit"),
        QString::number(queueLimit), QStringLiteral("--curve-every"), QStringLiteral("1000000"),
        QStringLiteral("--record-every"), QStringLiteral("1") });
    bench.setProcessChannelMode(QProcess::SeparateChannels);
    bench.setStandardErrorFile(log);
    bench.start();
    port = 0;
    if (bench.waitForStarted(5000) && bench.waitForReadyRead(5000)) {
        const QByteArray line = bench.readLine();
        const int colon = line.lastIndexOf(':');
        port = quint16(line.mid(colon + 1).split(' ').value(0).toUInt());
    }
    if (port == 0)
        std::fprintf(stderr, "e2e_ingest: benchsim did not start\n");
    return port != 0;
}

// Sends the test to the bench and starts its recording (the link then leaves).
bool testStarten(TDMVelka &dm, quint16 port, qint32 key)
{
    TVersuchskopfDaten k;
    prepareTest(k, key);
    dm.VersuchSpeichern(k, false);
    BenchLink link;
    aufLoopback(link, port);
    link.einstellungen.bestaetigungStromBeiA = 0;
    link.setKopf(&k);
    link.start();
    if (!waitFor([&] { return link.linkUp(); }, 5000))
        return false;
    const bool ok = link.ParameterSenden();
    link.AufzeichnungStarten();
    link.aufLinkWarten();
    link.shutdown();
    return ok;
}

// The floor's loop: "D;" out, the answer read up to "#", appended to a file and made durable, then
// UPD_AUFTRAG and INS_MESSDATENSATZ in one transaction through the raw API, the next "D;".
class PlainLoop
{
public:
    bool open(quint16 port, const QString &datei, PlainStore &store)
    {
        m_store = &store;
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!m_socket.waitForConnected(5000))
            return false;
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_file.setFileName(datei);
        return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    qint64 run(double seconds)
    {
        QElapsedTimer t;
        t.start();
        qint64 n = 0;
        while (t.elapsed() < qint64(seconds * 1000)) {
            m_socket.write("D;");
            m_socket.flush();
            QByteArray answer;
            while (!answer.contains('#')) {
                if (!m_socket.bytesAvailable() && !m_socket.waitForReadyRead(5000))
                    return n;
                answer += m_socket.readAll();
            }
            if (!answer.startsWith('D') || answer.startsWith("DE"))
                continue;
            m_file.write(answer);
            m_file.write("\n");
            m_file.flush();
            ::fdatasync(m_file.handle());
            if (!m_store->storeOne())
                return n;
            ++n;
        }
        return n;
    }
    void close()
    {
        m_socket.abort();
        m_file.close();
    }

private:
    QTcpSocket m_socket;
    QFile m_file;
    PlainStore *m_store = nullptr;
};

// The client's own poll cycle at its default pace ("Connection_timer" 100 ms, "Frequenz_Z",
// "Nachholen_ms" 5) against a bench that holds n records: seconds until n records are stored.
double nachholen(TDMVelka &dm, quint16 port, qint32 key, int n)
{
    TVersuchskopfDaten k;
    prepareTest(k, key);
    dm.VersuchSpeichern(k, false);
    k.ANZAHLDATENSAETZE = 0;
    BenchLink link;
    aufLoopback(link, port);
    link.setDataModule(&dm);
    link.setKopf(&k);
    qint64 stored = 0;
    const auto c = QObject::connect(dm.Messdatenspeicher(), &TMessdatenSpeicher::gespeichert,
        [&](const TMessdatensatz &md, int result) {
            if (result == SpeichernOk && md.AUFTRAGKEY == key)
                ++stored;
        });
    QElapsedTimer t;
    t.start();
    link.start();
    // Progress every 10 s: records fetched by the link and rows stored by the storage thread.
    qint64 gemeldet = 0;
    const bool ok = waitFor([&] {
        if (t.elapsed() / 10000 > gemeldet) {
            gemeldet = t.elapsed() / 10000;
            std::fprintf(stderr, "catching up: %lld s, %d records fetched, %lld stored\n", gemeldet * 10,
                k.ANZAHLDATENSAETZE, stored);
        }
        return stored >= n;
    }, 600000);
    const double s = t.nsecsElapsed() / 1e9;
    link.shutdown();
    QObject::disconnect(c);
    return ok ? s : -1;
}

// Catching up: a bench that holds 10 000 records (its queue filled while no client was there),
// emptied by the client's own poll cycle at its default settings. Seconds, -1 when it failed.
double nachholenMessen(TDMVelka &dm, QTemporaryDir &tmp)
{
    QProcess fullBench;
    quint16 fullPort = 0;
    const QString log = tmp.filePath(QStringLiteral("benchsim_full.log"));
    if (!benchStarten(fullBench, fullPort, log, kNachholen))
        return -1;
    const qint32 fullKey = newTest(dm, QStringLiteral("INGEST-FULL"));
    if (!testStarten(dm, fullPort, fullKey))
        return -1;
    waitFor([&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("record buffer full");
    }, 120000);
    const double s = nachholen(dm, fullPort, fullKey, kNachholen);
    fullBench.kill();
    fullBench.waitForFinished(3000);
    return s;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 8;
    bool nurNachholen = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = std::max(1.0, args[++i].toDouble());
        else if (args[i] == QLatin1String("--nur-nachholen"))
            nurNachholen = true;
    }

    QTemporaryDir tmp;
    ProcessEnv &e = Env();
    e.appDir = tmp.path();
    e.configDir = tmp.path() + QStringLiteral("/Config");
    e.dataDir = tmp.path() + QStringLiteral("/Data");
    e.commonAppDir = tmp.path() + QStringLiteral("/Common");
    e.programName = QStringLiteral("E2E_INGEST");
    e.iniPath = e.configDir + QStringLiteral("/BRENMAR.INI");
    for (const QString &d : { e.configDir, e.dataDir, e.commonAppDir })
        QDir().mkpath(d);
    SetIniPath(e.iniPath);
    SetLogDirectory(e.commonAppDir);
    BauteileSetzen(kPerString, kPerString, 0);

    TDMVelka dm;
    dm.DatenbankAnlegenErlaubt = true;
    if (!dm.DataModuleCreate()) {
        std::fprintf(stderr, "e2e_ingest: database could not be created\n");
        return 1;
    }
    if (nurNachholen) {
        const double catchUp = nachholenMessen(dm, tmp);
        std::printf("RESULT e2e_ingest catch_up_s=%.1f\n", catchUp);
        return catchUp < 0 ? 1 : 0;
    }
    const qint32 plainKey = newTest(dm, QStringLiteral("INGEST-PLAIN"));
    const qint32 oursKey = newTest(dm, QStringLiteral("INGEST-OURS"));
    const qint32 timerKey = newTest(dm, QStringLiteral("INGEST-TIMER"));

    PlainStore plainStore;
    if (!plainStore.open(dm.VerbindungsParameter(), plainKey))
        return 1;

    // The simulated bench in its own process, as fast as it can, holding plenty of records.
    QProcess bench;
    bench.setProgram(QStringLiteral(BENCHSIM_PROGRAM));
    bench.setArguments({ QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--strings"),
        QString::number(kStrings), QStringLiteral("--devices"), QStringLiteral("%1,%1,0").arg(kPerString),
        QStringLiteral("--acceleration"), QStringLiteral("0"), QStringLiteral("--queue-limit"),
        QStringLiteral("20000"), QStringLiteral("--curve-every"), QStringLiteral("1000000"),
        QStringLiteral("--record-every"), QStringLiteral("1") });
    bench.setProcessChannelMode(QProcess::SeparateChannels);
    bench.setStandardErrorFile(tmp.filePath(QStringLiteral("benchsim.log")));
    bench.start();
    quint16 port = 0;
    if (bench.waitForStarted(5000) && bench.waitForReadyRead(5000)) {
        const QByteArray line = bench.readLine();
        const int colon = line.lastIndexOf(':');
        port = quint16(line.mid(colon + 1).split(' ').value(0).toUInt());
    }
    if (port == 0) {
        std::fprintf(stderr, "e2e_ingest: benchsim did not start\n");
        return 1;
    }

    qint64 oursRows = 0, timerRows = 0, plainRows = 0;
    double plain = 0;
    double oursSeconds = 0;
    // The honest floor of this path: the same conversation with a second simulator of the same
    // kind through a raw socket, each answer appended to a file and made durable, then stored with
    // its counters through the raw API in one transaction.
    quint16 plainPort = 0;
    QProcess plainBench;
    if (!benchStarten(plainBench, plainPort, tmp.filePath(QStringLiteral("benchsim_plain.log")), 20000))
        return 1;
    const qint32 loopKey = newTest(dm, QStringLiteral("INGEST-LOOP"));
    if (!testStarten(dm, plainPort, loopKey))
        return 1;
    plainStore.m_loopKey = loopKey;
    PlainLoop loop;
    if (!loop.open(plainPort, tmp.filePath(QStringLiteral("plain_journal.txt")), plainStore))
        return 1;
    const double ours = linkRate(dm, port, oursKey, false, seconds, oursRows,
        [&](double s) { return loop.run(s); }, &plain, &plainRows, &oursSeconds);
    loop.close();
    plainBench.kill();
    plainBench.waitForFinished(3000);
    // The database alone, for information: the same two procedure calls, each committed.
    const double dbOnlySeconds = std::min(seconds, 3.0);
    const qint64 dbOnlyRows = plainStore.run(dbOnlySeconds);
    const double dbOnly = dbOnlyRows / dbOnlySeconds;
    plainStore.close();
    std::printf("plain loop: %lld records (raw socket, answer appended and fdatasync'd, UPD_AUFTRAG + "
                "INS_MESSDATENSATZ in one transaction each) in %.0f s: %.0f records/s\n",
        plainRows, seconds, plain);
    std::printf("database only: %lld records (UPD_AUFTRAG + INS_MESSDATENSATZ, each committed) in %.0f s: "
                "%.0f records/s\n",
        dbOnlyRows, dbOnlySeconds, dbOnly);
    const double timerSeconds = std::min(seconds, 4.0);
    const double timer = linkRate(dm, port, timerKey, true, timerSeconds, timerRows);
    std::printf("ours: %lld records stored end to end in %.0f s (polling slices plus the storage thread "
                "finishing them): %.0f records/s\n",
        oursRows, oursSeconds, ours);
    std::printf("poll timer: %lld records in %.0f s: %.0f records/s (the link's own poll cycle, catching up "
                "at \"Nachholen_ms\")\n",
        timerRows, timerSeconds, timer);
    bench.kill();
    bench.waitForFinished(3000);

    const double catchUp = nachholenMessen(dm, tmp);
    std::printf("catching up: %d waiting records fetched and stored in %.1f s\n", kNachholen, catchUp);
    const double ratio = plain > 0 ? ours / plain : 0;
    std::printf("RESULT e2e_ingest records=%lld plain_records_per_s=%.0f ours_records_per_s=%.0f "
                "db_only_records_per_s=%.0f poll_timer_records_per_s=%.0f catch_up_s=%.1f ratio=%.2f\n",
        oursRows, plain, ours, dbOnly, timer, catchUp, ratio);
    std::fflush(stdout);
    return 0;
}

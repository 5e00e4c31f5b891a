// Ingest rate of measurement records into an embedded database: every record through
// MessdatensatzSpeichern, the measurement journal and the storage thread (one procedure call per
// row, several rows per commit when it is behind, forced writes on; a block ends when the thread has
// stored all of its rows), against
// the floor of the same procedure calls made with the plain Firebird API, also one commit per row.
//   ingest_db [--rows N]
// Last line: RESULT ingest_db rows=N plain_rows_per_s=... ours_rows_per_s=... ratio=<ours / plain>
#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "messdatenspeicher.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <firebird/Interface.h>

using namespace Firebird;

namespace {

// Builds record i of the test: cycle i, device 1 to 8 in turn, a time 250 ms per record after a
// fixed start, and a maximum temperature that varies with i modulo 7; for example i = 10 gives
// device 3, TEMP_MAX_A 128.5 and a time 2.5 s after the start.
TMessdatensatz satz(int i)
{
    TMessdatensatz md;
    md.AUFTRAGKEY = 1;
    md.ZYKLUSNR = i;
    md.ZEITPUNKT = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addMSecs(qint64(i) * 250);
    md.BAUTEILNR = 1 + i % 8;
    md.STRANG = 1;
    md.EREIGNIS = 4;
    md.EREIGNISTEXT = QStringLiteral("DZyklus");
    md.TEMP_MAX_A = 125.5 + i % 7;
    md.TEMP_MIN_A = 40.25;
    md.VF_ANFANG = 1650.5;
    md.VF_ENDE = 1702.25;
    md.TVM_ANFANG = 45.5;
    md.TVM_ENDE = 145.0;
    md.DELTA_TVM = 99.5;
    md.PV = 1234.5;
    md.SUMMENSTROM = 400;
    md.SPANNUNG = 12.5;
    md.RTH_A = 0.123;
    return md;
}

// The floor: the prepared procedure call with a message built once, one transaction per row.
class PlainInsert
{
public:
    // Attaches without a password, prepares the procedure call once and fills one message buffer
    // that every later insert reuses. Any Firebird error is thrown by the status wrapper and
    // caught below, which stores its text in fehler and returns false.
    bool open(const FbConnectionParams &p)
    {
        try {
            IXpbBuilder *dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
            dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
            att = prov->attachDatabase(&st, QFile::encodeName(p.database).constData(),
                dpb->getBufferLength(&st), dpb->getBuffer(&st));
            dpb->dispose();
            // This transaction exists only for the prepare and is committed at once; each row
            // later executes the prepared statement in a transaction of its own.
            ITransaction *tra = att->startTransaction(&st, sizeof tpb, tpb);
            QByteArray sql = "EXECUTE PROCEDURE INS_MESSDATENSATZ(";
            // Builds 55 placeholders, "?,?,...,?", one for each parameter of the procedure.
            for (int i = 0; i < 55; ++i)
                sql += i ? ",?" : "?";
            sql += ")";
            stmt = att->prepare(&st, tra, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
            tra->commit(&st);
            meta = stmt->getInputMetadata(&st);
            // The buffer starts zero-filled, so parameters of a type the switch below does not
            // handle keep all-zero bytes while still being marked not null.
            buf = QByteArray(int(meta->getMessageLength(&st)), '\0');
            // Every parameter once with a plausible value of its type.
            for (unsigned i = 0; i < meta->getCount(&st); ++i) {
                char *f = buf.data() + meta->getOffset(&st, i);
                const short notNull = 0;
                // Each null indicator is a 2-byte short, and 0 marks the value as present.
                std::memcpy(buf.data() + meta->getNullOffset(&st, i), &notNull, 2);
                switch (meta->getType(&st, i)) {
                case SQL_SHORT: {
                    const short v = 1;
                    std::memcpy(f, &v, 2);
                    break;
                }
                case SQL_LONG: {
                    const int v = 1;
                    std::memcpy(f, &v, 4);
                    break;
                }
                case SQL_DOUBLE: {
                    const double v = 123.25;
                    std::memcpy(f, &v, 8);
                    break;
                }
                case SQL_TIMESTAMP: {
                    ISC_TIMESTAMP ts { util->encodeDate(2025, 1, 1), util->encodeTime(12, 0, 0, 0) };
                    std::memcpy(f, &ts, sizeof ts);
                    break;
                }
                case SQL_VARYING: {
                    const char text[] = "DZyklus";
                    // A VARCHAR value is a 2-byte length followed by the bytes, here 7 for
                    // DZyklus.
                    const unsigned short len = sizeof text - 1;
                    std::memcpy(f, &len, 2);
                    std::memcpy(f + 2, text, len);
                    break;
                }
                default:
                    break;
                }
            }
            // insert writes the cycle number as a 4-byte int at the second parameter's offset, so
            // consecutive rows differ there.
            cycleOffset = meta->getOffset(&st, 1);
            return true;
        } catch (const FbException &e) {
            report(e);
        }
        return false;
    }
    // One transaction and one commit per row, the floor the header compares against; nothing is
    // batched.
    bool insert(int cycle)
    {
        try {
            ITransaction *tr = att->startTransaction(&st, sizeof tpb, tpb);
            std::memcpy(buf.data() + cycleOffset, &cycle, 4);
            stmt->execute(&st, tr, meta, buf.data(), nullptr, nullptr);
            tr->commit(&st);
            return true;
        } catch (const FbException &e) {
            report(e);
        }
        return false;
    }
    // The status object is disposed even when the release, free or detach calls throw.
    void close()
    {
        try {
            meta->release();
            stmt->free(&st);
            att->detach(&st);
        } catch (const FbException &e) {
            report(e);
        }
        st.dispose();
    }
    QString fehler;

private:
    // The status text is cut to the 1024-byte buffer; main prints fehler when a call fails.
    void report(const FbException &e)
    {
        char text[1024];
        util->formatStatus(text, sizeof text, e.getStatus());
        fehler = QString::fromLocal8Bit(text);
    }
    // Write access without waiting on locks, read committed with record versions.
    static constexpr unsigned char tpb[]
        = { isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed, isc_tpb_rec_version };
    // The members are initialised in declaration order, so master has to stay above st, prov and
    // util, which are taken from it.
    IMaster *master = fb_get_master_interface();
    ThrowStatusWrapper st { master->getStatus() };
    IProvider *prov = master->getDispatcher();
    IUtil *util = master->getUtilInterface();
    IAttachment *att = nullptr;
    IStatement *stmt = nullptr;
    IMessageMetadata *meta = nullptr;
    QByteArray buf;
    unsigned cycleOffset = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 1000;
    // The loop stops one short of argc, so a trailing --rows without a value is ignored; values
    // below 1 become 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    ProcessEnv &e = Env();
    e.configDir = tmp.filePath(QStringLiteral("Config"));
    e.dataDir = tmp.filePath(QStringLiteral("Data"));
    e.commonAppDir = tmp.filePath(QStringLiteral("Common"));
    e.programName = QStringLiteral("INGEST_DB");
    e.build = QStringLiteral(VELKA_BUILD);
    for (const QString &d : { e.configDir, e.dataDir, e.commonAppDir })
        QDir().mkpath(d);
    SetIniPath(e.configDir + QStringLiteral("/BRENMAR.INI"));
    SetLogDirectory(e.commonAppDir);
    ScriptedPrompt prompt;
    SetOperatorPrompt(&prompt);

    TDMVelka dm;
    dm.VersionFehlerWarteMs = 0;
    dm.DatenbankAnlegenErlaubt = true;
    if (!dm.DataModuleCreate()) {
        std::fprintf(stderr, "ingest_db: database start failed: %s\n",
            qPrintable(prompt.texts(QStringLiteral("error")).join(QLatin1Char('|'))));
        return 1;
    }
    std::printf("ingest_db: %d rows per side, embedded database in %s, forced writes on\n", rows,
        qPrintable(e.dataDir));

    // The plain side writes into its own copy of the new database, so the two connections never
    // wait for each other's pages; both run in alternating blocks, so that the disk's changing
    // load hits them alike.
    FbConnectionParams plainParams = dm.VerbindungsParameter();
    // The data module is closed before the copy so that the database file is complete on disk,
    // then opened again on the original.
    plainParams.database = e.dataDir + QStringLiteral("/plain.fdb");
    dm.DataModuleDestroy();
    if (!QFile::copy(dm.DbPfad, plainParams.database) || !dm.DataModuleCreate()) {
        std::fprintf(stderr, "ingest_db: copy of the database failed\n");
        return 1;
    }
    PlainInsert plain;
    if (!plain.open(plainParams)) {
        std::fprintf(stderr, "ingest_db: plain API failed: %s\n", qPrintable(plain.fehler));
        return 1;
    }
    // Rows go in blocks of 200 per side; for example 450 rows give blocks 0–200, 200–400 and
    // 400–450.
    const int block = 200;
    qint64 plainNs = 0, oursNs = 0;
    QElapsedTimer t;
    auto plainBlock = [&](int start, int ende) {
        t.start();
        for (int i = start; i < ende; ++i) {
            // The plain side numbers its cycles from 1000000 + i.
            if (!plain.insert(1000000 + i))
                return false;
        }
        plainNs += t.nsecsElapsed();
        return true;
    };
    TMessdatenSpeicher *speicher = dm.Messdatenspeicher();
    // Counts every gespeichert signal whose result is not SpeichernOk; each block of our side
    // fails if any has arrived so far.
    int nichtGespeichert = 0;
    QObject::connect(speicher, &TMessdatenSpeicher::gespeichert,
        [&nichtGespeichert](const TMessdatensatz &, int e) { nichtGespeichert += e != SpeichernOk; });
    auto oursBlock = [&](int start, int ende) {
        t.start();
        for (int i = start; i < ende; ++i) {
            // Any result other than SpeichernUebergeben ends the block at once.
            if (dm.MessdatensatzSpeichern(satz(i)) != SpeichernUebergeben)
                return false;
        }
        // The timing includes the wait until the storage thread is idle, so our rate counts stored
        // rows and not only rows handed over.
        speicher->leerlaufAbwarten(600000);
        oursNs += t.nsecsElapsed();
        return nichtGespeichert == 0;
    };
    // The side that goes first alternates as well.
    for (int start = 0, n = 0; start < rows; start += block, ++n) {
        const int ende = std::min(rows, start + block);
        // Because of &&, a failing first side skips the second one; even blocks start with the
        // plain side and odd blocks with ours.
        const bool ok = n % 2 ? oursBlock(start, ende) && plainBlock(start, ende)
                              : plainBlock(start, ende) && oursBlock(start, ende);
        if (!ok) {
            // plain.fehler holds text only if the plain side failed, so the message is empty after
            // a failure on our side.
            std::fprintf(stderr, "ingest_db: a row was not stored: %s\n", qPrintable(plain.fehler));
            return 1;
        }
    }
    plain.close();
    // Rows divided by summed seconds; for example 1000 rows in 2.5e9 ns give 400 rows/s.
    const double plainRate = rows / (plainNs / 1e9);
    const double ours = rows / (oursNs / 1e9);
    std::printf("plain API:              %10.0f rows/s\n", plainRate);
    std::printf("MessdatensatzSpeichern: %10.0f rows/s\n", ours);
    dm.DataModuleDestroy();
    ShutdownLog();
    // The prompt is unregistered before the local ScriptedPrompt goes out of scope at the end of
    // main.
    SetOperatorPrompt(nullptr);
    // A ratio above 1 means MessdatensatzSpeichern stored rows faster than the plain calls did.
    std::printf("RESULT ingest_db rows=%d plain_rows_per_s=%.0f ours_rows_per_s=%.0f ratio=%.3f\n", rows,
        plainRate, ours, ours / plainRate);
    return 0;
}

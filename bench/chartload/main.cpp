// Loading the value history of a long test: a test of 24 devices (values from the simulator's
// device model) is stored once in an embedded database kept under the build directory; then, in
// one process, the plain fetch of the columns the loader reads (Firebird API, the same select)
// and ChartdatenAufbereiten with factor 1 and factor 10 are timed. Then the admin's live refresh
// of a recording test (value history, end-of-life trend and table loaded; two new cycles stored
// before each refresh) at 24 000 rows (a second test in the same database) and at N rows.
//   chartload [--rows N] [--rounds R] [--live-rounds L]
//   (default 240000 rows, 3 rounds, 15 refreshes per size; 2400000 = 24 devices x 100000 cycles)
// Last line: RESULT chartload rows=N plain_rows_per_s=... ours_rows_per_s=... ratio=<ours / plain,
// factor 1> ratio_f10=... peak_mb=<memory growth while loading at factor 1> arrays_mb=...
// replot_ms=<one full replot, offscreen, of the temperature chart of the value history with 24
// devices and 100000 points per series> live_refresh_ms_24k=<median ms per refresh>
// live_refresh_ms_<N/1000>k=... live_ratio=<large ÷ small> live_cpu_ms_24k=<median process CPU ms
// per refresh> live_cpu_ms_<N/1000>k=... live_cpu_ratio=...
#include "chartdaten.h"
#include "charteinstellungen.h"
#include "chartreihe.h"
#include "devicemodel.h"
#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "lebensdauertrend.h"
#include "liveanzeige.h"
#include "messdatenleser.h"
#include "messtabelle.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "werteverlauf.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <firebird/Interface.h>
#include <memory>
#include <qwt_plot_canvas.h>
#include <vector>

using namespace Firebird;

namespace {

constexpr qint32 TestKey = 1;

QString fbFehler(IUtil *util, const FbException &e)
{
    char text[1024];
    util->formatStatus(text, sizeof text, e.getStatus());
    return QString::fromLocal8Bit(text);
}

qint64 statusKb(const char *feld)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &z : f.readAll().split('\n')) {
        if (z.startsWith(feld))
            return z.mid(int(std::strlen(feld))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void spitzeZuruecksetzen()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Stores the cycles von..bis of test `key`, 24 devices each, in transactions of 50000 rows.
bool datenbankFuellen(FbDatabase &db, qint32 key, int von, int bis, QString *fehler)
{
    IMaster *master = db.master();
    IUtil *util = db.util();
    ThrowStatusWrapper st(master->getStatus());
    const QVector<int> geraete = AktiveBauteile();
    std::vector<std::unique_ptr<benchsim::DeviceModel>> modelle;
    benchsim::RandomSource rng(20251213);
    benchsim::AgeingLaw law;
    law.nominalCycles = 400000; // the devices last the whole test
    for (int i = 0; i < geraete.size(); ++i) {
        modelle.emplace_back(new benchsim::DeviceModel(rng, law));
        modelle.back()->settle();
    }
    const char *spalten[] = { "AUFTRAGKEY", "ZEITPUNKT", "ZYKLUSNR", "STRANG", "BAUTEILNR", "EREIGNIS",
        "EREIGNISTEXT", "SUMMENSTROM", "VF_ANFANG", "VF_ENDE", "VM_ANFANG", "VM_ENDE", "TVM_ANFANG",
        "TVM_ENDE", "DELTA_TVM", "TVM_0", "IG", "VG", "TEMP_KUEHLWASSER", "TEMP_VORLAUF", "TEMP_STRANG",
        "TEMP_MAX_A", "TEMP_MIN_A", "TEMP_MAX_B", "TEMP_MIN_B", "TEMP_MAX_KK", "TEMP_MIN_KK",
        "DURCHFLUSS_STRANG", "PV", "RTH_A", "RTH_B", "VGETH" };
    const int n = int(sizeof spalten / sizeof *spalten);
    QByteArray sql = "insert into MESSDATEN (";
    for (int i = 0; i < n; ++i)
        sql += QByteArray(i ? "," : "") + spalten[i];
    sql += ") values (";
    for (int i = 0; i < n; ++i)
        sql += i ? ",?" : "?";
    sql += ")";
    try {
        ITransaction *tra = db.attachment()->startTransaction(&st, 0, nullptr);
        IStatement *stmt = db.attachment()->prepare(&st, tra, 0, sql.constData(), 3, 0);
        IMessageMetadata *meta = stmt->getInputMetadata(&st);
        QByteArray buf(int(meta->getMessageLength(&st)), '\0');
        std::vector<unsigned> off(static_cast<size_t>(n)), typ(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            off[size_t(i)] = meta->getOffset(&st, unsigned(i));
            typ[size_t(i)] = meta->getType(&st, unsigned(i));
            const short nn = 0;
            std::memcpy(buf.data() + meta->getNullOffset(&st, unsigned(i)), &nn, 2);
        }
        auto setze = [&](int i, double v) {
            char *p = buf.data() + off[size_t(i)];
            switch (typ[size_t(i)]) {
            case SQL_SHORT: {
                const short x = short(v);
                std::memcpy(p, &x, 2);
                break;
            }
            case SQL_LONG: {
                const int x = int(v);
                std::memcpy(p, &x, 4);
                break;
            }
            default:
                std::memcpy(p, &v, 8);
            }
        };
        {
            char *p = buf.data() + off[6];
            const char text[] = "DZyklus";
            const unsigned short len = sizeof text - 1;
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, text, len);
        }
        const ISC_DATE tag0 = util->encodeDate(2025, 1, 6);
        benchsim::MeasureWindow fenster;
        int imBlock = 0;
        for (int c = von; c <= bis; ++c) {
            const double kuehl = 25.0 + 2.0 * std::sin(c / 5000.0);
            for (int g = 0; g < geraete.size(); ++g) {
                const int nr = geraete.at(g);
                benchsim::DeviceModel &m = *modelle[size_t(g)];
                const double strom = 120.0;
                m.beginLoad(strom, kuehl);
                m.evolve(1.0, strom, kuehl);
                const benchsim::CycleResult r = m.endLoad(kuehl, fenster);
                m.evolve(2.0, 0, kuehl);
                m.age(r);
                // 3 s per cycle, the devices 0.1 s apart
                const qint64 zehntel = qint64(c) * 30 + g;
                ISC_TIMESTAMP ts;
                ts.timestamp_date = ISC_DATE(tag0 + zehntel / 864000);
                ts.timestamp_time = ISC_TIME((zehntel % 864000) * 1000);
                std::memcpy(buf.data() + off[1], &ts, sizeof ts);
                const double werte[] = { double(key), 0, double(c), double(StrangVonBauteil(nr)), double(nr),
                    4, 0, strom, r.vfStart, r.vfEnd, r.vmStart, r.vmEnd, r.tvmStart, r.tvmEnd, r.deltaTvm,
                    r.tvm0, 0.2, 15000, kuehl, kuehl + 0.5, kuehl + 1.5, r.tempMaxA, r.tempMinA, r.tempMaxB,
                    r.tempMinB, r.tempMaxKK, r.tempMinKK, 8.0, r.pv, r.rthA, r.rthB, 5800 };
                for (int i = 0; i < n; ++i)
                    if (i != 1 && i != 6)
                        setze(i, werte[i]);
                stmt->execute(&st, tra, meta, buf.data(), nullptr, nullptr);
                if (++imBlock == 50000) {
                    tra->commit(&st);
                    tra = db.attachment()->startTransaction(&st, 0, nullptr);
                    imBlock = 0;
                }
            }
            if (c % 10000 == 0)
                std::printf("  %d of %d cycles stored\n", c, bis), std::fflush(stdout);
        }
        tra->commit(&st);
        meta->release();
        stmt->free(&st);
    } catch (const FbException &e) {
        *fehler = fbFehler(util, e);
        st.dispose();
        return false;
    }
    st.dispose();
    return true;
}

// The floor: the same select through the API with the statement's own output message, every
// column of every row touched.
qint64 plainFetch(FbDatabase &db, double *pruefsumme, QString *fehler)
{
    IMaster *master = db.master();
    ThrowStatusWrapper st(master->getStatus());
    qint64 zeilen = 0;
    try {
        static const unsigned char tpb[]
            = { isc_tpb_version3, isc_tpb_read, isc_tpb_nowait, isc_tpb_read_committed, isc_tpb_rec_version };
        ITransaction *tra = db.attachment()->startTransaction(&st, sizeof tpb, tpb);
        const QByteArray sql = ChartMessdatenSql().toLatin1();
        IStatement *stmt = db.attachment()->prepare(
            &st, tra, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        IMetadataBuilder *ib = master->getMetadataBuilder(&st, 1);
        ib->setType(&st, 0, SQL_LONG);
        ib->setLength(&st, 0, 4);
        IMessageMetadata *in = ib->getMetadata(&st);
        ib->release();
        QByteArray inBuf(int(in->getMessageLength(&st)), '\0');
        std::memcpy(inBuf.data() + in->getOffset(&st, 0), &TestKey, 4);
        IMessageMetadata *out = stmt->getOutputMetadata(&st);
        const unsigned n = out->getCount(&st);
        std::vector<unsigned> off(n), typ(n);
        for (unsigned i = 0; i < n; ++i) {
            off[i] = out->getOffset(&st, i);
            typ[i] = out->getType(&st, i);
        }
        QByteArray outBuf(int(out->getMessageLength(&st)), '\0');
        IResultSet *rs = stmt->openCursor(&st, tra, in, inBuf.data(), out, 0);
        double summe = 0;
        while (rs->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK) {
            const char *b = outBuf.constData();
            for (unsigned i = 0; i < n; ++i) {
                if (typ[i] == SQL_DOUBLE) {
                    double v;
                    std::memcpy(&v, b + off[i], 8);
                    summe += v;
                } else if (typ[i] == SQL_LONG || typ[i] == SQL_SHORT) {
                    summe += typ[i] == SQL_LONG ? double(*reinterpret_cast<const qint32 *>(b + off[i]))
                                                : double(*reinterpret_cast<const qint16 *>(b + off[i]));
                }
            }
            ++zeilen;
        }
        rs->close(&st);
        stmt->free(&st);
        tra->commit(&st);
        in->release();
        out->release();
        *pruefsumme = summe;
    } catch (const FbException &e) {
        *fehler = fbFehler(db.util(), e);
        zeilen = -1;
    }
    st.dispose();
    return zeilen;
}

// One full replot of Chart1 (temperatures and Pv: 7 series per device) of the admin's value
// history, 24 devices with 100000 points each, drawn offscreen. The fastest of three.
double replotMs(double *cpu)
{
    const int n = 100000;
    TChartDaten cd;
    benchsim::RandomSource rng(7);
    for (int nr : AktiveBauteile()) {
        TKanaldaten &k = cd.Kanal[size_t(nr)];
        k.Anzahl = n;
        for (TChartValues &v : k.W)
            v.resize(n);
        double drift = 0;
        for (int i = 0; i < n; ++i) {
            drift += rng.normal(0, 0.05);
            k[KD::Zyklus][i] = i + 1;
            for (int q = KD::TempMaxA; q <= KD::TempMinKK; ++q)
                k[q][i] = 60 + 5 * q + nr + drift + rng.normal(0, 1.5);
            k[KD::Pv][i] = 300 + nr + rng.normal(0, 3);
        }
    }
    cd.ErsterZyklus = 1;
    cd.LetzterZyklus = n;
    TChartEinstellungen e;
    e.admin = true;
    for (int k = 2; k <= 6; ++k)
        e.chartFlag[size_t(k)] = false;
    TWerteverlauf w(true, e);
    w.resize(1900, 1000);
    w.show();
    w.ShowChartData(cd);
    w.ApplyChartDisplay();
    QCoreApplication::processEvents();
    QwtPlot *p = w.chart(1);
    auto *canvas = qobject_cast<QwtPlotCanvas *>(p->canvas());
    canvas->setPaintAttribute(QwtPlotCanvas::ImmediatePaint, true);
    double best = 1e9;
    auto cpuMs = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    };
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        const double c0 = cpuMs();
        t.start();
        p->replot();
        QCoreApplication::processEvents();
        best = std::min(best, t.nsecsElapsed() / 1e6);
        *cpu = std::min(*cpu, cpuMs() - c0);
    }
    return best;
}

// The admin's live refresh of a recording test: the value history (shown, offscreen, with the
// compaction the admin presets for its rows), the end-of-life trend and the table are loaded as the
// user opens them. Each round stores two new cycles (48 rows) and times one refresh
// (TLiveAnzeige::Aktualisieren and the paint it causes): wall time and the CPU time of the whole
// process (the reading thread and the database engine included).
struct LiveAufbau {
    qint32 key = 0;
    int rows = 0, zyklen = 0, letzter = 0, tabellenZeilen = 0;
    TVersuchskopfDaten rec;
    TChartEinstellungen e;
    std::unique_ptr<TWerteverlauf> w;
    std::unique_ptr<TLebensdauerTrend> trend;
    std::unique_ptr<TMesstabelle> tabelle;
    std::unique_ptr<TLiveAnzeige> live;
    std::vector<double> ms, cpu;
};

double prozessCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void liveAufraeumen(TDMVelka &dm, const LiveAufbau &a)
{
    dm.Db().execute(
        QStringLiteral("delete from MESSDATEN where AUFTRAGKEY = ? and ZYKLUSNR > ?"), { a.key, a.zyklen });
}

bool liveAufbauen(TDMVelka &dm, LiveAufbau &a, qint32 key, int rows, QString *fehler)
{
    a.key = key;
    a.rows = rows;
    a.zyklen = a.letzter = rows / AktiveBauteile().size();
    liveAufraeumen(dm, a); // rows of an interrupted earlier run
    VersuchskopfLeeren(a.rec);
    a.rec.AUFTRAGKEY = key;
    a.rec.VERSUCHSNR = QStringLiteral("LIVE%1").arg(key);
    a.rec.ANZAHLDATENSAETZE = rows;
    a.rec.ANZAHLZYKLENBISHER = a.zyklen;
    a.e.admin = true;
    a.w = std::make_unique<TWerteverlauf>(true, a.e);
    a.w->resize(1900, 1000);
    a.w->show();
    a.w->setKopf(&a.rec);
    a.w->setDatenmodul(&dm);
    a.w->VersuchGeladen();
    a.w->SeiteGezeigt();
    a.trend = std::make_unique<TLebensdauerTrend>();
    a.trend->setDatenmodul(&dm);
    a.trend->setKopf(&a.rec);
    a.trend->NeuLaden();
    a.tabelle = std::make_unique<TMesstabelle>();
    if (!a.tabelle->modell()->oeffnen(dm.VerbindungsParameter(), key)) {
        *fehler = a.tabelle->modell()->lastError();
        return false;
    }
    a.tabelle->modell()->bisZumEnde();
    a.tabellenZeilen = a.tabelle->modell()->rowCount();
    a.live = std::make_unique<TLiveAnzeige>(&dm, &a.rec);
    a.live->setTeile(a.w.get(), a.trend.get(), a.tabelle.get());
    a.live->VersuchGeladen();
    a.live->setAn(true);
    a.live->timer()->stop(); // the refreshes are called one per round
    QCoreApplication::processEvents();
    std::printf("live %d rows: compaction %d, %d points per device curve, %d table rows\n", rows,
        dm.Verdichtungsfaktor, a.w->chartDaten().Kanal[1].Anzahl, a.tabellenZeilen);
    return true;
}

bool liveRunde(TDMVelka &dm, LiveAufbau &a, QString *fehler)
{
    if (!datenbankFuellen(dm.Db(), a.key, a.letzter + 1, a.letzter + 2, fehler))
        return false;
    a.letzter += 2;
    QElapsedTimer t;
    const double c0 = prozessCpuMs();
    t.start();
    a.live->Aktualisieren();
    QCoreApplication::processEvents();
    a.ms.push_back(t.nsecsElapsed() / 1e6);
    a.cpu.push_back(prozessCpuMs() - c0);
    if (a.live->letzteNeue() != 2 * AktiveBauteile().size()) {
        *fehler
            = QStringLiteral("%1 rows: a refresh found %2 new rows").arg(a.rows).arg(a.live->letzteNeue());
        return false;
    }
    return true;
}

// Where the time of a refresh goes: one more round with the parts called one by one.
bool liveAufschluesseln(TDMVelka &dm, LiveAufbau &a, QString *fehler)
{
    if (!datenbankFuellen(dm.Db(), a.key, a.letzter + 1, a.letzter + 2, fehler))
        return false;
    a.letzter += 2;
    QElapsedTimer t;
    QString f;
    double teil[5];
    t.start();
    a.w->LiveNachladen(&f);
    teil[0] = t.nsecsElapsed() / 1e6;
    t.start();
    QCoreApplication::processEvents();
    teil[1] = t.nsecsElapsed() / 1e6;
    t.start();
    a.trend->LiveNachladen(&f);
    teil[2] = t.nsecsElapsed() / 1e6;
    t.start();
    a.tabelle->modell()->nachladen();
    teil[3] = t.nsecsElapsed() / 1e6;
    t.start();
    QCoreApplication::processEvents();
    teil[4] = t.nsecsElapsed() / 1e6;
    std::printf("live %d rows: value history %.1f ms, its paint %.1f ms, end-of-life trend %.1f ms, "
                "table %.1f ms, paint of the rest %.1f ms\n",
        a.rows, teil[0], teil[1], teil[2], teil[3], teil[4]);
    // Everything stored reached the parts exactly once.
    const int erwartet = a.tabellenZeilen + (a.letzter - a.zyklen) * AktiveBauteile().size();
    if (a.tabelle->modell()->rowCount() != erwartet || a.w->chartDaten().LetzterZyklus != a.letzter) {
        *fehler = QStringLiteral("%1 rows: %2 table rows (expected %3), last cycle %4 (expected %5)")
                      .arg(a.rows)
                      .arg(a.tabelle->modell()->rowCount())
                      .arg(erwartet)
                      .arg(a.w->chartDaten().LetzterZyklus)
                      .arg(a.letzter);
        return false;
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void liveZeigen(const LiveAufbau &a)
{
    std::vector<double> ms = a.ms;
    std::sort(ms.begin(), ms.end());
    std::printf("live %d rows: refresh median %.1f ms (min %.1f, max %.1f), process CPU median %.1f ms "
                "(%zu refreshes)\n",
        a.rows, median(a.ms), ms.front(), ms.back(), median(a.cpu), ms.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 240000;
    int runden = 3;
    int liveRunden = 15;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::max(24, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0)
            runden = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--live-rounds") == 0)
            liveRunden = std::max(1, std::atoi(argv[i + 1]));
    }
    BauteileSetzen(8, 8, 8);
    rows = rows / AktiveBauteile().size() * AktiveBauteile().size();
    const QString wurzel = QStringLiteral(CHARTLOAD_CACHE "/chartload-%1").arg(rows);
    ProcessEnv &e = Env();
    e.configDir = wurzel + QStringLiteral("/Config");
    e.dataDir = wurzel + QStringLiteral("/Data");
    e.commonAppDir = wurzel + QStringLiteral("/Common");
    e.programName = QStringLiteral("CHARTLOAD");
    e.build = QStringLiteral(VELKA_BUILD);
    const QString fertig = wurzel + QStringLiteral("/gespeichert");
    if (!QFile::exists(fertig))
        QDir(wurzel).removeRecursively(); // a build that did not finish starts again
    for (const QString &d : { e.configDir, e.dataDir, e.commonAppDir })
        QDir().mkpath(d);
    SetIniPath(e.configDir + QStringLiteral("/BRENMAR.INI"));
    SetLogDirectory(e.commonAppDir);
    ScriptedPrompt prompt;
    SetOperatorPrompt(&prompt);
    // The database of this cache directory, also when the directory was copied or moved.
    WriteIniString(
        QStringLiteral("PATH"), QStringLiteral("DB_VelkaAK"), e.dataDir + QStringLiteral("/DB_VelkaAK.FDB"));
    // A cached database of an earlier build gets the schema steps since at the start (after a backup).

    TDMVelka dm;
    dm.VersionFehlerWarteMs = 0;
    dm.DatenbankAnlegenErlaubt = true;
    if (!dm.DataModuleCreate()) {
        std::fprintf(stderr, "chartload: database start failed: %s\n",
            qPrintable(prompt.texts(QStringLiteral("error")).join(QLatin1Char('|'))));
        return 1;
    }
    QString fehler;
    if (!QFile::exists(fertig)) {
        std::printf("chartload: storing %d rows (once; kept in the build directory)\n", rows);
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        if (!datenbankFuellen(dm.Db(), TestKey, 1, rows / AktiveBauteile().size(), &fehler)) {
            std::fprintf(stderr, "chartload: storing failed: %s\n", qPrintable(fehler));
            return 1;
        }
        QFile f(fertig);
        f.open(QIODevice::WriteOnly);
        std::printf("chartload: stored in %.1f s\n", t.elapsed() / 1000.0);
    }

    // Warm the page cache once, so both sides read from memory.
    double summe = 0;
    if (plainFetch(dm.Db(), &summe, &fehler) < 0) {
        std::fprintf(stderr, "chartload: plain fetch failed: %s\n", qPrintable(fehler));
        return 1;
    }
    // The machine is shared: both sides run in alternating rounds and the fastest round of each
    // counts. Memory is measured in the first factor-1 round.
    TVersuchskopfDaten rec;
    auto kopf = [&] {
        VersuchskopfLeeren(rec);
        rec.AUFTRAGKEY = TestKey;
        rec.VERSUCHSNR = QStringLiteral("BENCH");
        rec.ANZAHLDATENSAETZE = rows; // the stored-record counter a real test header carries
    };
    TChartDaten cd;
    QElapsedTimer t;
    qint64 plainRows = 0;
    double plainS = 1e9, f1S = 1e9, f10S = 1e9;
    qint64 rssVorher = 0, spitze = 0;
    bool ok = true;
    int f1 = 1;
    for (int runde = 0; runde < runden; ++runde) {
        t.start();
        plainRows = plainFetch(dm.Db(), &summe, &fehler);
        plainS = std::min(plainS, t.nsecsElapsed() / 1e9);
        cd = TChartDaten();
        kopf();
        if (runde == 0) {
            rssVorher = statusKb("VmRSS:");
            spitzeZuruecksetzen();
        }
        f1 = 1;
        t.start();
        ok = dm.ChartdatenAufbereiten(rec, f1, cd) && ok;
        f1S = std::min(f1S, t.nsecsElapsed() / 1e9);
        if (runde == 0)
            spitze = statusKb("VmHWM:");
    }
    {
        TChartDaten cd10;
        kopf();
        int f10 = 10;
        t.start();
        dm.ChartdatenAufbereiten(rec, f10, cd10);
        f10S = t.nsecsElapsed() / 1e9;
    }
    const double arraysMb = ChartDatenBytes(cd) / 1048576.0;
    const double peakMb = (spitze - rssVorher) / 1024.0;
    if (!ok || cd.AnzahlZyklen != plainRows) {
        std::fprintf(stderr, "chartload: loader read %d rows, plain fetch %lld\n", cd.AnzahlZyklen,
            static_cast<long long>(plainRows));
        return 1;
    }
    std::printf("plain fetch:                 %10.0f rows/s (%.2f s, checksum %.6g)\n", plainRows / plainS,
        plainS, summe);
    std::printf(
        "ChartdatenAufbereiten F=1:   %10.0f rows/s (%.2f s, factor used %d)\n", plainRows / f1S, f1S, f1);
    std::printf("ChartdatenAufbereiten F=10:  %10.0f rows/s (%.2f s)\n", plainRows / f10S, f10S);
    std::printf("memory growth while loading %.0f MB for %.0f MB of arrays\n", peakMb, arraysMb);

    // Live refresh: a small test of 24 000 rows beside the large one in the same database.
    constexpr qint32 KleinKey = 2;
    constexpr int KleinRows = 24000;
    const QString kleinFertig = wurzel + QStringLiteral("/gespeichert-klein");
    if (!QFile::exists(kleinFertig)) {
        dm.Db().execute(QStringLiteral("delete from MESSDATEN where AUFTRAGKEY = ?"), { KleinKey });
        if (!datenbankFuellen(dm.Db(), KleinKey, 1, KleinRows / AktiveBauteile().size(), &fehler)) {
            std::fprintf(stderr, "chartload: storing the small test failed: %s\n", qPrintable(fehler));
            return 1;
        }
        QFile f(kleinFertig);
        f.open(QIODevice::WriteOnly);
    }
    cd = TChartDaten();
    // Both sizes loaded side by side and refreshed in alternating rounds, so that both meet the
    // same load of this shared machine.
    double liveKlein = -1, liveGross = -1, cpuKlein = -1, cpuGross = -1;
    {
        LiveAufbau klein, gross;
        bool liveOk = liveAufbauen(dm, klein, KleinKey, KleinRows, &fehler)
            && liveAufbauen(dm, gross, TestKey, rows, &fehler);
        for (int r = 0; liveOk && r < liveRunden; ++r)
            liveOk = liveRunde(dm, klein, &fehler) && liveRunde(dm, gross, &fehler);
        liveOk = liveOk && liveAufschluesseln(dm, klein, &fehler) && liveAufschluesseln(dm, gross, &fehler);
        for (LiveAufbau *a : { &klein, &gross }) {
            if (a->live)
                a->live->setAn(false);
            if (a->tabelle)
                a->tabelle->modell()->schliessen();
            if (a->key)
                liveAufraeumen(dm, *a);
        }
        if (!liveOk) {
            std::fprintf(stderr, "chartload: live refresh: %s\n", qPrintable(fehler));
            return 1;
        }
        liveZeigen(klein);
        liveZeigen(gross);
        liveKlein = median(klein.ms);
        liveGross = median(gross.ms);
        cpuKlein = median(klein.cpu);
        cpuGross = median(gross.cpu);
    }
    dm.DataModuleDestroy();
    cd = TChartDaten();
    double replotCpu = 1e9;
    const double replot = replotMs(&replotCpu);
    std::printf(
        "replot of a 24-device chart with 100000 points per series: %.0f ms (%.0f ms CPU of this thread)\n",
        replot, replotCpu);
    ShutdownLog();
    SetOperatorPrompt(nullptr);
    std::printf(
        "RESULT chartload rows=%lld plain_rows_per_s=%.0f ours_rows_per_s=%.0f ratio=%.2f ratio_f10=%.2f "
        "peak_mb=%.0f arrays_mb=%.0f replot_ms=%.0f replot_cpu_ms=%.0f live_refresh_ms_24k=%.1f "
        "live_refresh_ms_%dk=%.1f live_ratio=%.2f live_cpu_ms_24k=%.1f live_cpu_ms_%dk=%.1f "
        "live_cpu_ratio=%.2f\n",
        static_cast<long long>(plainRows), plainRows / plainS, plainRows / f1S, f1S / plainS, f10S / plainS,
        peakMb, arraysMb, replot, replotCpu, liveKlein, rows / 1000, liveGross, liveGross / liveKlein,
        cpuKlein, rows / 1000, cpuGross, cpuGross / cpuKlein);
    return 0;
}

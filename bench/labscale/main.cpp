// A week-long test at full size: a test of --cycles cycles (default 1 000 000) x 24 devices, one row
// per device and cycle with the simulator's device model and a cooling curve every 50 cycles for 6
// devices, is stored once in an embedded database under the build directory, as a test recorded
// before the summary pyramid existed; its pyramid is then built (the build rate is measured). Beside
// it the same at --small cycles (default 10 000). For both, measured on the admin's value history
// (offscreen, shown):
//   open_s / open_mb   the page opened on the whole test to its first complete picture, and the
//                      growth of the peak resident memory meanwhile
//   zoom_ms            a zoom to 1 000 cycles in the middle until its picture (every stored value of
//                      the range a point) is shown
//   pan_ms             a move of that zoom by half a window until its picture is shown
//   live_ms            the "Live" refresh after 2 new cycles (48 rows) were stored (median)
//   eol_s              the end-of-life trend of all devices ("Lebensdauer") loaded
//   export_mb          the growth of the peak resident memory while the CSV export writes the test
// Last line: RESULT labscale cycles= rows= open_s= open_mb= zoom_ms= pan_ms= live_ms= eol_s=
// rth_zyklen_s= export_mb= open_ratio= live_ratio= pyramid_rows_per_s= (ratios large / small;
// rth_zyklen_s is not measured by this program and printed as "-"; pyramid_rows_per_s: the small
// test's summary dropped and built again by this run, rows per second).
//   labscale [--cycles N] [--small S] [--live-rounds L] [--no-export] [--check] [--cache-dir D]
// --check: every block of the summary of both tests and the zoomed-in points are compared with the
// rows; exit code 2 on a difference.
#include "chartdaten.h"
#include "charteinstellungen.h"
#include "chartreihe.h"
#include "devicemodel.h"
#include "export.h"
#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "lebensdauertrend.h"
#include "messdatenpyramide.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "werteverlauf.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <firebird/Interface.h>
#include <memory>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_zoomer.h>
#include <vector>

using namespace Firebird;

namespace {

// Turns a Firebird exception's status vector into readable text through IUtil::formatStatus; text
// longer than the 1024-byte buffer is cut off.
QString fbFehler(IUtil *util, const FbException &e)
{
    char text[1024];
    util->formatStatus(text, sizeof text, e.getStatus());
    return QString::fromLocal8Bit(text);
}

// Returns a kB figure from /proc/self/status: the line starting with `feld` has the field name cut
// off, is trimmed and its first space-separated token is parsed, so "VmRSS:\t  123456 kB" gives
// 123456. An unreadable file, a missing field or a non-number gives 0.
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

// On Linux, writing 5 to clear_refs resets the process's peak resident size (VmHWM) to the current
// one, so a later VmHWM reading covers only the step measured after this call.
void spitzeZuruecksetzen()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Stores the cycles von..bis of test `key`, 24 devices each, in transactions of 50000 rows.
bool datenbankFuellen(FbDatabase &db, qint32 key, int von, int bis, QString *fehler)
{
    // All rows go through one prepared statement with a raw input buffer instead of FbQuery,
    // filled in place per row. Throwing status: any Firebird error jumps to the catch below.
    IMaster *master = db.master();
    IUtil *util = db.util();
    ThrowStatusWrapper st(master->getStatus());
    // One model per active device; every call starts fresh models from the same seed, so the
    // values are reproducible from run to run.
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
    // Number of columns; spalten, the SQL text, the offset tables and werte below must stay in the
    // same order.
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
        // Dialect 3. The statement text is "insert into MESSDATEN (AUFTRAGKEY,ZEITPUNKT,...)
        // values (?,?,...)" with one marker per column.
        IStatement *stmt = db.attachment()->prepare(&st, tra, 0, sql.constData(), 3, 0);
        IMessageMetadata *meta = stmt->getInputMetadata(&st);
        QByteArray buf(int(meta->getMessageLength(&st)), '\0');
        std::vector<unsigned> off(static_cast<size_t>(n)), typ(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            off[size_t(i)] = meta->getOffset(&st, unsigned(i));
            typ[size_t(i)] = meta->getType(&st, unsigned(i));
            // A zero null indicator is written once for every parameter, so every column is sent
            // as non-null for every row.
            const short nn = 0;
            std::memcpy(buf.data() + meta->getNullOffset(&st, unsigned(i)), &nn, 2);
        }
        // Writes a number at column i's offset in the type the metadata reports: SQL_SHORT as 2
        // bytes, SQL_LONG as 4, any other type as an 8-byte double. Columns 1 (timestamp) and 6
        // (text) must not go through here.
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
            // The event text is the same for every row, so its VARCHAR slot (2-byte length, then
            // the bytes) is filled once before the loop and never touched again.
            char *p = buf.data() + off[6];
            const char text[] = "DZyklus";
            const unsigned short len = sizeof text - 1;
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, text, len);
        }
        const ISC_DATE tag0 = util->encodeDate(2025, 1, 6);
        benchsim::MeasureWindow fenster;
        QElapsedTimer uhr;
        uhr.start();
        int imBlock = 0;
        // Each device's model keeps its state across cycles: per cycle it is loaded for 1 s at 120
        // A, its result read, cooled 2 s without current, then aged by that result, so values
        // drift with the cycle number.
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
                // Firebird ISC_TIME counts 1/10000 s, hence tenths × 1000.
                ts.timestamp_time = ISC_TIME((zehntel % 864000) * 1000);
                std::memcpy(buf.data() + off[1], &ts, sizeof ts);
                // Parallel to spalten; the zeros at indexes 1 and 6 are placeholders. EREIGNIS is
                // 4, the value the --check query in messen filters on.
                const double werte[] = { double(key), 0, double(c), double(StrangVonBauteil(nr)), double(nr),
                    4, 0, strom, r.vfStart, r.vfEnd, r.vmStart, r.vmEnd, r.tvmStart, r.tvmEnd, r.deltaTvm,
                    r.tvm0, 0.2, 15000, kuehl, kuehl + 0.5, kuehl + 1.5, r.tempMaxA, r.tempMinA, r.tempMaxB,
                    r.tempMinB, r.tempMaxKK, r.tempMinKK, 8.0, r.pv, r.rthA, r.rthB, 5800 };
                for (int i = 0; i < n; ++i)
                    if (i != 1 && i != 6)
                        setze(i, werte[i]);
                stmt->execute(&st, tra, meta, buf.data(), nullptr, nullptr);
                // Commits every 50000 rows, across cycle boundaries, so no single transaction
                // holds the whole test; the rest is committed after the loop.
                if (++imBlock == 50000) {
                    tra->commit(&st);
                    tra = db.attachment()->startTransaction(&st, 0, nullptr);
                    imBlock = 0;
                }
            }
            // Progress every 50000 cycles; the live rounds store 2 cycles and print only when
            // their first or second cycle number is a multiple of 50000.
            if (c % 50000 == 0)
                std::printf("  %d of %d cycles stored (%.0f s)\n", c, bis, uhr.elapsed() / 1000.0), std::fflush(stdout);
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


// Cooling curves every 50 cycles for the first six devices (100 points each), as AKKURVEN rows.
bool kurvenSpeichern(FbDatabase &db, qint32 key, int zyklen, QString *fehler)
{
    // Everything runs in transactions of at most 20000 curves; with 1 000 000 cycles that is 20000
    // × 6 curves = 120000 rows, so 6 commits.
    if (!db.startTransaction()) {
        *fehler = db.lastError();
        return false;
    }
    FbQuery q(db,
        QStringLiteral("INSERT INTO AKKURVEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, ZYKLUSNR_INV, BAUTEILNR, ANZAHLWERTE, "
                       "WURZEL_T, ZTH, TD, PV, STROM, WERTE_TEMP, WERTE_MV) VALUES (?, ?, ?, ?, ?, 100, 0, 1, 0, ?, 120, ?, ?)"));
    const QDateTime t0(QDate(2025, 1, 6), QTime(0, 0));
    int n = 0;
    // A curve every 50 cycles for the first 6 active devices; ZYKLUSNR_INV holds the negated cycle
    // number.
    for (int c = 50; c <= zyklen; c += 50) {
        for (int i = 0; i < 6; ++i) {
            const int nr = AktiveBauteile().at(i);
            TChartValues temp(100), mv(100);
            for (int j = 0; j < 100; ++j) {
                // Decay from 105 °C towards 25 °C, scaled slightly with the cycle: c = 50, j = 0
                // gives 25 + 80 × 1.000005; at c = 1 000 000 the factor is 1.1.
                temp[j] = 25.0 + 80.0 * std::exp(-j / 20.0) * (1.0 + c * 1e-7);
                mv[j] = 600.0 - 2.0 * temp[j];
            }
            // Time is the fixed start plus 3 s per cycle, matching the row timestamps of device 0
            // in datenbankFuellen.
            if (!q.exec({ key, t0.addSecs(qint64(c) * 3), c, -c, nr, 300.0, WerteListeText(temp, 100, QLatin1Char(','), QLatin1Char(';')),
                    WerteListeText(mv, 100, QLatin1Char(','), QLatin1Char(';')) })) {
                *fehler = q.lastError();
                db.rollback();
                return false;
            }
            // Closed after each insert so the same query can be run again in the next pass.
            q.close();
            if (++n % 20000 == 0 && (!db.commit() || !db.startTransaction())) {
                *fehler = db.lastError();
                return false;
            }
        }
    }
    if (!db.commit()) {
        *fehler = db.lastError();
        return false;
    }
    return true;
}

// Takes a copy, so the caller's vector is left unsorted. For an even count the upper of the two
// middle values is returned (4 values: index 2); an empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Waits until the page's background fetch has shown its range, then paints.
bool abwarten(TWerteverlauf &w, int maxMs = 600000)
{
    // Polls instead of blocking: events are handled in 5 ms slices so the background fetch's
    // results reach the page, with a 200 µs pause between polls. After maxMs (10 minutes by
    // default) it gives up with false.
    QElapsedTimer t;
    t.start();
    while (w.holtGerade()) {
        if (t.elapsed() > maxMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    // Replots the visible charts and handles events once more, so the picture is painted before
    // the caller reads its timer.
    for (int k = 1; k <= 6; ++k)
        if (w.chart(k)->isVisible())
            w.chart(k)->replot();
    QCoreApplication::processEvents();
    return true;
}

// Results for one test. exportMb stays -1 when no export ran; the level fields stay -1 when not
// set, and zoomStufe is 0 when the zoomed picture came from the rows.
struct Messung {
    qint32 key = 0;
    int zyklen = 0;
    qint64 rows = 0;
    double openS = 0, openMb = 0, zoomMs = 0, panMs = 0, liveMs = 0, eolS = 0, exportMb = -1, pyramidRate = 0;
    int zoomStufe = -1, zoomPunkte = 0, uebersichtStufe = -1;
};

bool messen(TDMVelka &dm, Messung &m, int liveRunden, bool exportieren, bool pruefen, int *abweichungen,
    QString *fehler)
{
    // A test header is built by hand from the Messung so the page sees the stored key, row count
    // and cycle count without loading a test.
    TVersuchskopfDaten rec;
    VersuchskopfLeeren(rec);
    rec.AUFTRAGKEY = m.key;
    rec.VERSUCHSNR = QStringLiteral("LABSCALE%1").arg(m.key);
    rec.ANZAHLDATENSAETZE = int(m.rows);
    rec.ANZAHLZYKLENBISHER = m.zyklen;
    TChartEinstellungen e;
    e.admin = true;
    auto w = std::make_unique<TWerteverlauf>(true, e);
    w->resize(1900, 1000);
    w->show();
    w->setKopf(&rec);
    w->setDatenmodul(&dm);
    QCoreApplication::processEvents();

    // Open on the whole test.
    const qint64 rssVorher = statusKb("VmRSS:");
    spitzeZuruecksetzen();
    QElapsedTimer t;
    t.start();
    w->VersuchGeladen();
    w->check(QStringLiteral("Ch_Zyklenbereich"))->setChecked(false);
    w->SeiteGezeigt();
    if (!abwarten(*w)) {
        *fehler = QStringLiteral("open: no picture");
        return false;
    }
    // The time includes the background fetch and the painting, because abwarten returns only after
    // the replot.
    m.openS = t.nsecsElapsed() / 1e9;
    m.openMb = (statusKb("VmHWM:") - rssVorher) / 1024.0;
    m.uebersichtStufe = w->uebersichtAktiv() ? w->gezeigteStufe() : -1;
    std::printf("key %d: open %.2f s, %.0f MB, %s (level %d), %d points per device curve\n", m.key, m.openS, m.openMb,
        w->uebersichtAktiv() ? "from the summary" : "from the rows", m.uebersichtStufe, w->chartDaten().Kanal[1].Anzahl);
    std::fflush(stdout);

    // Zoom to 1000 cycles in the middle, then a pan by half a window.
    QwtPlot *chart = w->chart(1);
    // The zoom is driven through the chart's own QwtPlotZoomer, i.e. the same path a mouse zoom
    // takes; its current rect supplies the y range kept unchanged.
    QwtPlotZoomer *zoomer = chart->canvas()->findChild<QwtPlotZoomer *>();
    const QRectF basis = zoomer->zoomRect();
    const int mitte = m.zyklen / 2;
    t.start();
    // A window from mitte − 500 of width 1000; with 10000 cycles that is 4500..5500.
    zoomer->zoom(QRectF(mitte - 500, basis.top(), 1000, basis.height()));
    QCoreApplication::processEvents();
    if (!abwarten(*w)) {
        *fehler = QStringLiteral("zoom: no picture");
        return false;
    }
    m.zoomMs = t.nsecsElapsed() / 1e6;
    const QString titel = QStringLiteral("Temp_Max_") + BauteilText(1) + QStringLiteral("_A");
    TChartKurve *kurve = w->serie(titel);
    m.zoomStufe = w->uebersichtAktiv() ? w->gezeigteStufe() : 0;
    int imFenster = 0;
    // Counts the points of device 1's Temp_Max_A curve whose cycle lies in the window, bounds
    // included.
    for (size_t i = 0; i < kurve->dataSize(); ++i)
        if (kurve->sample(i).x() >= mitte - 500 && kurve->sample(i).x() <= mitte + 500)
            ++imFenster;
    m.zoomPunkte = imFenster;
    if (pruefen) {
        // Every row of device 1 in the fetched range is a point, with its value.
        FbQuery q(dm.Db(),
            QStringLiteral("select ZYKLUSNR, TEMP_MAX_A from MESSDATEN where AUFTRAGKEY = ? and BAUTEILNR = ? "
                           "and EREIGNIS = 4 and ZYKLUSNR between ? and ? order by ZYKLUSNR"));
        // With the summary in use, only the range the page actually fetched is compared; otherwise
        // the whole test.
        const qint32 von = w->uebersichtAktiv() ? w->geholtVon() : 0;
        const qint32 bis = w->uebersichtAktiv() ? w->geholtBis() : m.zyklen;
        q.exec({ m.key, AktiveBauteile().at(0), von, bis });
        size_t i = 0;
        int falsch = 0;
        while (q.next()) {
            // Points and rows are compared in cycle order with exact equality; rows beyond the
            // curve's end and every differing pair are counted as wrong.
            if (i >= kurve->dataSize() || kurve->sample(i).x() != q.value(0).toDouble()
                || kurve->sample(i).y() != q.value(1).toDouble())
                ++falsch;
            ++i;
        }
        if (i != kurve->dataSize() || falsch > 0) {
            std::printf("key %d: zoomed-in points differ from the rows: %zu rows, %zu points, %d differ\n", m.key, i,
                kurve->dataSize(), falsch);
            ++*abweichungen;
        }
    }
    t.start();
    // Shifts the window's left edge to mitte, i.e. by half a window: 5000..6000 for 10000 cycles.
    zoomer->zoom(QRectF(mitte, basis.top(), 1000, basis.height()));
    QCoreApplication::processEvents();
    if (!abwarten(*w)) {
        *fehler = QStringLiteral("pan: no picture");
        return false;
    }
    m.panMs = t.nsecsElapsed() / 1e6;
    std::printf("key %d: zoom to 1000 cycles %.0f ms (level %d, %d points of device 1 in the window), pan %.0f ms\n",
        m.key, m.zoomMs, m.zoomStufe, m.zoomPunkte, m.panMs);
    std::fflush(stdout);
    // Back to the zoomer's base rect, and waits for that picture so the live rounds start from the
    // whole test.
    zoomer->zoom(0);
    abwarten(*w);

    // Live: two new cycles of 24 devices stored (and summarised, as the client's storage does),
    // then one refresh of the page.
    std::vector<double> live;
    int letzter = m.zyklen;
    for (int r = 0; r < liveRunden; ++r) {
        // Appends cycles letzter+1 and letzter+2 and writes their summary with PYRAMIDE_SPEICHERN
        // before the refresh, so the page can find them in both the rows and the summary.
        if (!datenbankFuellen(dm.Db(), m.key, letzter + 1, letzter + 2, fehler))
            return false;
        if (!dm.Db().execute(QStringLiteral("EXECUTE PROCEDURE PYRAMIDE_SPEICHERN(?, ?, ?)"), { m.key, letzter + 1, letzter + 2 })) {
            *fehler = dm.Db().lastError();
            return false;
        }
        letzter += 2;
        QString f;
        t.start();
        // The timed span covers the refresh call, the background fetch and the replot. A result of
        // 0 or less means the refresh found nothing new and ends the measurement.
        const int neu = w->LiveNachladen(&f);
        QCoreApplication::processEvents();
        abwarten(*w);
        live.push_back(t.nsecsElapsed() / 1e6);
        if (neu <= 0) {
            *fehler = QStringLiteral("live: nothing new (%1) %2").arg(neu).arg(f);
            return false;
        }
    }
    // The live rows are removed again and the summary over zyklen..letzter rebuilt, so the cached
    // database keeps exactly zyklen cycles for the next run; with 10000 cycles and 5 rounds,
    // cycles 10001..10010 go.
    m.liveMs = median(live);
    dm.Db().execute(QStringLiteral("delete from MESSDATEN where AUFTRAGKEY = ? and ZYKLUSNR > ?"), { m.key, m.zyklen });
    dm.Db().execute(QStringLiteral("EXECUTE PROCEDURE PYRAMIDE_BEREICH(?, ?, ?)"), { m.key, m.zyklen, letzter });
    std::printf("key %d: live refresh median %.1f ms (%d refreshes)\n", m.key, m.liveMs, liveRunden);
    // The page is destroyed before the trend and the export, so its memory does not count in the
    // export's peak.
    w.reset();

    // End-of-life trend of all devices.
    {
        TLebensdauerTrend trend;
        trend.setDatenmodul(&dm);
        trend.setKopf(&rec);
        t.start();
        trend.NeuLaden();
        m.eolS = t.nsecsElapsed() / 1e9;
        std::printf("key %d: end-of-life trend %.2f s (%zu devices)\n", m.key, m.eolS, trend.geraete().size());
    }
    if (exportieren) {
        // The export goes to a temporary directory that QTemporaryDir removes when it goes out of
        // scope, so only memory and line count remain.
        QTemporaryDir dir;
        TMessexportAuftrag a;
        a.auftragKey = m.key;
        // Only columns marked visible are exported, all devices into one file.
        for (const TMessspalte &s : Messspalten())
            if (s.sichtbar)
                a.spalten << s;
        a.dateiProBauteil = false;
        a.bauteile = AktiveBauteile();
        a.verzeichnis = dir.path();
        a.basisname = QStringLiteral("export");
        a.anzahl = m.rows;
        const qint64 vorher = statusKb("VmRSS:");
        spitzeZuruecksetzen();
        t.start();
        const TMessexportErgebnis r = MessdatenExportieren(dm.Db(), a);
        m.exportMb = (statusKb("VmHWM:") - vorher) / 1024.0;
        std::printf("key %d: export %lld lines in %.1f s, %.0f MB%s\n", m.key, static_cast<long long>(r.zeilen),
            t.nsecsElapsed() / 1e9, m.exportMb, r.ok ? "" : " (failed)");
    }
    if (pruefen) {
        qint64 bloecke = 0;
        const QStringList d = PyramidePruefen(dm.Db(), m.key, &bloecke);
        std::printf("key %d: %lld blocks of the summary compared with the rows, %d differ\n", m.key,
            static_cast<long long>(bloecke), int(d.size()));
        for (const QString &s : d)
            std::printf("  %s\n", qPrintable(s));
        // Zero compared blocks also counts as a difference, so an empty summary cannot pass the
        // check.
        if (!d.isEmpty() || bloecke == 0)
            ++*abweichungen;
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen by default so the program runs without a display; a platform set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int zyklen = 1000000, klein = 10000, liveRunden = 5;
    bool exportieren = true, pruefen = false;
    QString cache;
    // An option missing its value, or unknown, is ignored. Numbers are clamped from below (cycles
    // and small at least 100, rounds at least 1), which also catches non-numbers, for which atoi
    // gives 0.
    for (int i = 1; i < argc; ++i) {
        const bool wert = i + 1 < argc;
        if (std::strcmp(argv[i], "--cycles") == 0 && wert)
            zyklen = std::max(100, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--small") == 0 && wert)
            klein = std::max(100, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--live-rounds") == 0 && wert)
            liveRunden = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache-dir") == 0 && wert)
            cache = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--no-export") == 0)
            exportieren = false;
        else if (std::strcmp(argv[i], "--check") == 0)
            pruefen = true;
    }
    BauteileSetzen(8, 8, 8);
    const int geraete = AktiveBauteile().size();
    // Both sizes are part of the directory name, so each pair of sizes gets its own cached
    // database: the defaults use .../labscale-1000000-10000.
    const QString wurzel = (cache.isEmpty() ? QStringLiteral(LABSCALE_CACHE) : cache)
        + QStringLiteral("/labscale-%1-%2").arg(zyklen).arg(klein);
    ProcessEnv &e = Env();
    e.configDir = wurzel + QStringLiteral("/Config");
    e.dataDir = wurzel + QStringLiteral("/Data");
    e.commonAppDir = wurzel + QStringLiteral("/Common");
    e.programName = QStringLiteral("LABSCALE");
    e.build = QStringLiteral(VELKA_BUILD);
    for (const QString &d : { e.configDir, e.dataDir, e.commonAppDir })
        QDir().mkpath(d);
    // The INI, log directory and database path are set before the data module is created, which
    // reads the path DB_VelkaAK from the INI.
    SetIniPath(e.configDir + QStringLiteral("/BRENMAR.INI"));
    SetLogDirectory(e.commonAppDir);
    // A scripted prompt answers operator questions; its "error" texts are what is reported when
    // the database start fails.
    ScriptedPrompt prompt;
    SetOperatorPrompt(&prompt);
    WriteIniString(
        QStringLiteral("PATH"), QStringLiteral("DB_VelkaAK"), e.dataDir + QStringLiteral("/DB_VelkaAK.FDB"));
    TDMVelka dm;
    // No wait on a version error, and creating the database is allowed, so a first run in an empty
    // directory sets it up.
    dm.VersionFehlerWarteMs = 0;
    dm.DatenbankAnlegenErlaubt = true;
    if (!dm.DataModuleCreate()) {
        std::fprintf(stderr, "labscale: database start failed: %s\n",
            qPrintable(prompt.texts(QStringLiteral("error")).join(QLatin1Char('|'))));
        return 1;
    }
    QString fehler;
    Messung gross, kleinM;
    gross.key = 1;
    gross.zyklen = zyklen;
    kleinM.key = 2;
    kleinM.zyklen = klein;
    // The small test is handled first, in both this loop and the measuring loop.
    for (Messung *m : { &kleinM, &gross }) {
        m->rows = qint64(m->zyklen) * geraete;
        // Three marker files per key: zeilen-K after rows and curves are stored, pyramide-K
        // holding the measured build rate, gespeichert-K once the summary is built too. Only
        // gespeichert-K makes a later run skip the whole build.
        const QString fertig = wurzel + QStringLiteral("/gespeichert-%1").arg(m->key);
        const QString rate = wurzel + QStringLiteral("/pyramide-%1").arg(m->key);
        const QString gespeichert = wurzel + QStringLiteral("/zeilen-%1").arg(m->key);
        if (!QFile::exists(fertig)) {
            // Built once: the rows as a test recorded before the summary existed, its curves, then
            // the summary's build as the admin runs it for such a test (a build interrupted after
            // the rows goes on with the summary).
            QElapsedTimer t;
            if (!QFile::exists(gespeichert)) {
                std::printf("labscale: storing %d cycles x %d devices (once; kept in %s)\n", m->zyklen, geraete,
                    qPrintable(wurzel));
                std::fflush(stdout);
                // Partial rows of an interrupted earlier store are removed from all four tables
                // before storing again.
                for (const char *tab : { "MESSDATEN", "AKKURVEN", "MESSDATEN_PYRAMIDE", "PYRAMIDE_STAND" })
                    dm.Db().execute(
                        QStringLiteral("delete from %1 where AUFTRAGKEY = ?").arg(QLatin1String(tab)), { m->key });
                t.start();
                if (!datenbankFuellen(dm.Db(), m->key, 1, m->zyklen, &fehler)
                    || !kurvenSpeichern(dm.Db(), m->key, m->zyklen, &fehler)) {
                    std::fprintf(stderr, "labscale: storing failed: %s\n", qPrintable(fehler));
                    return 1;
                }
                std::printf("labscale: stored in %.1f s\n", t.elapsed() / 1000.0);
                QFile g(gespeichert);
                g.open(QIODevice::WriteOnly);
            }
            std::printf("labscale: building the summary of key %d\n", m->key);
            std::fflush(stdout);
            t.start();
            qint64 gemeldet = 0;
            // The callback prints after every 50000 further cycles and at the end; returning true
            // lets the build go on.
            if (!PyramideBauen(dm.Db(), m->key, [&](qint64 fertigZ, qint64 gesamt) {
                    if (fertigZ - gemeldet >= 50000 || fertigZ == gesamt) {
                        std::printf("  summary: %lld of %lld cycles (%.0f s)\n", static_cast<long long>(fertigZ),
                            static_cast<long long>(gesamt), t.elapsed() / 1000.0);
                        std::fflush(stdout);
                        gemeldet = fertigZ;
                    }
                    return true;
                }, &fehler)) {
                std::fprintf(stderr, "labscale: summary build failed: %s\n", qPrintable(fehler));
                return 1;
            }
            const double s = t.nsecsElapsed() / 1e9;
            QFile r(rate);
            r.open(QIODevice::WriteOnly);
            // Rows per second as a whole number, e.g. 240000 rows in 8 s gives "120000"; it is
            // read back on every later run.
            r.write(QByteArray::number(double(m->rows) / s, 'f', 0));
            r.close();
            QFile f(fertig);
            f.open(QIODevice::WriteOnly);
        }
        QFile r(rate);
        // A missing rate file leaves pyramidRate at 0.
        if (r.open(QIODevice::ReadOnly))
            m->pyramidRate = r.readAll().toDouble();
    }
    // The build rate of the summary for an old test, measured now on the small test (its summary
    // dropped and built again).
    double bauRate = 0;
    {
        // Both the summary and its state for the small test are removed so the build below starts
        // from nothing, as for a test recorded without it.
        dm.Db().execute(QStringLiteral("delete from MESSDATEN_PYRAMIDE where AUFTRAGKEY = ?"), { kleinM.key });
        dm.Db().execute(QStringLiteral("delete from PYRAMIDE_STAND where AUFTRAGKEY = ?"), { kleinM.key });
        QElapsedTimer t;
        t.start();
        if (!PyramideBauen(dm.Db(), kleinM.key, {}, &fehler)) {
            std::fprintf(stderr, "labscale: summary build failed: %s\n", qPrintable(fehler));
            return 1;
        }
        // Time includes the whole build; no progress callback is passed.
        bauRate = double(kleinM.rows) / (t.nsecsElapsed() / 1e9);
        std::printf("summary of the small test built again: %.0f rows/s (%.1f s); at the cache's build %.0f rows/s "
                    "(small) and %.0f rows/s (large)\n",
            bauRate, t.nsecsElapsed() / 1e9, kleinM.pyramidRate, gross.pyramidRate);
    }
    int abweichungen = 0;
    for (Messung *m : { &kleinM, &gross }) {
        // Any failed measurement ends the program with exit code 1, before the RESULT line.
        if (!messen(dm, *m, liveRunden, exportieren, pruefen, &abweichungen, &fehler)) {
            std::fprintf(stderr, "labscale: key %d: %s\n", m->key, qPrintable(fehler));
            return 1;
        }
    }
    // The database is closed before printing, after all measurements are done.
    dm.DataModuleDestroy();
    auto zahl = [](double v, int stellen) { return QString::number(v, 'f', stellen); };
    std::printf("small test (%d cycles): open_s=%.2f open_mb=%.0f zoom_ms=%.0f pan_ms=%.0f live_ms=%.1f eol_s=%.2f "
                "export_mb=%.0f pyramid_rows_per_s=%.0f\n",
        kleinM.zyklen, kleinM.openS, kleinM.openMb, kleinM.zoomMs, kleinM.panMs, kleinM.liveMs, kleinM.eolS,
        kleinM.exportMb, kleinM.pyramidRate);
    // Ratios are large / small, with the small value floored at 1e-6 so a zero time cannot divide
    // by zero. pyramid_rows_per_s is the rebuild rate of this run, not the cached one.
    std::printf("RESULT labscale cycles=%d rows=%lld open_s=%s open_mb=%s zoom_ms=%s pan_ms=%s live_ms=%s eol_s=%s "
                "rth_zyklen_s=- export_mb=%s open_ratio=%s live_ratio=%s pyramid_rows_per_s=%s\n",
        gross.zyklen, static_cast<long long>(gross.rows), qPrintable(zahl(gross.openS, 2)),
        qPrintable(zahl(gross.openMb, 0)), qPrintable(zahl(gross.zoomMs, 0)), qPrintable(zahl(gross.panMs, 0)),
        qPrintable(zahl(gross.liveMs, 1)), qPrintable(zahl(gross.eolS, 2)),
        exportieren ? qPrintable(zahl(gross.exportMb, 0)) : "-",
        qPrintable(zahl(gross.openS / std::max(1e-6, kleinM.openS), 2)),
        qPrintable(zahl(gross.liveMs / std::max(1e-6, kleinM.liveMs), 2)), qPrintable(zahl(bauRate, 0)));
    // 2 only when --check found a difference; without --check abweichungen stays 0.
    return abweichungen > 0 ? 2 : 0;
}

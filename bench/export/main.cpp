// Measurement export of one large test into one CSV file (the program's own export: parameter
// block, header, the rows in cycle order), beside a plain fetch of the same columns in the same
// order through the data store's query class; and the time the measurement table needs to jump to
// its last page. The test database is built once and kept beside this program
// (export_cache_<rows>.fdb), filled in large transactions.
//   export [--rows N] [--cache file]      default 240000 rows; the full size is --rows 2400000
// Last line: RESULT export rows=N plain_rows_per_s=... ours_rows_per_s=... ratio=<export time / plain time>
#include "export.h"
#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "messtabelle.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

namespace {

constexpr int BauteileProZyklus = 12;

bool cacheBauen(TDMVelka &dm, qint64 rows, QString *fehler)
{
    FbDatabase &db = dm.Db();
    TVersuchskopfDaten k;
    VersuchskopfLeeren(k);
    k.VERSUCHSNR = QStringLiteral("BENCH-EXPORT");
    k.BAUTEILART = 3;
    k.LASTSTROM = 400;
    if (!dm.VersuchSpeichern(k, true)) {
        *fehler = QStringLiteral("test header");
        return false;
    }
    FbQuery ins(db,
        QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, EREIGNIS, "
                       "EREIGNISTEXT, TEMP_MAX_A, TEMP_MIN_A, VF_ANFANG, VF_ENDE, RTH_A, PV, DELTA_TVM, "
                       "TVM_ANFANG, TVM_ENDE, SUMMENSTROM, SPANNUNG) "
                       "values (1, ?, ?, ?, ?, 4, 'DZyklus', ?, 40.25, ?, ?, ?, ?, ?, 45.5, ?, 400, 12.5)"));
    const QDateTime t0(QDate(2025, 1, 1), QTime(0, 0));
    QElapsedTimer t;
    t.start();
    if (!db.startTransaction()) {
        *fehler = db.lastError();
        return false;
    }
    for (qint64 i = 0; i < rows; ++i) {
        const int zyklus = int(i / BauteileProZyklus) + 1;
        const int bt = int(i % BauteileProZyklus);
        const int nr = bt < 6 ? bt + 1 : bt + 5; // 1..6, 11..16
        const double d = double(i % 97) * 0.01;
        if (!ins.exec({ t0.addMSecs(qint64(zyklus) * 4000 + bt), zyklus, nr > 10 ? 2 : 1, nr, 125.5 + d,
                1650.5 + d, 1702.25 + d, 0.123 + d / 100, 1234.5 + d, 99.5 + d, 145.0 + d })) {
            *fehler = ins.lastError();
            return false;
        }
        if ((i + 1) % 100000 == 0) {
            if (!db.commit() || !db.startTransaction()) {
                *fehler = db.lastError();
                return false;
            }
            std::printf("export: cache %lld rows (%.0f rows/s)\n", i + 1,
                (i + 1) * 1000.0 / qMax<qint64>(1, t.elapsed()));
            std::fflush(stdout);
        }
    }
    if (!db.commit()
        || !db.execute(
            QStringLiteral("update AUFTRAEGE set ANZAHLDATENSAETZE = ? where AUFTRAGKEY = 1"), { rows })) {
        *fehler = db.lastError();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 rows = 240000;
    QString cache;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::max<qint64>(BauteileProZyklus, std::atoll(argv[i + 1]));
        else if (std::strcmp(argv[i], "--cache") == 0)
            cache = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (cache.isEmpty())
        cache = QCoreApplication::applicationDirPath() + QStringLiteral("/export_cache_%1.fdb").arg(rows);

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    ProcessEnv &e = Env();
    e.appDir = tmp.path();
    e.configDir = tmp.filePath(QStringLiteral("Config"));
    e.dataDir = tmp.filePath(QStringLiteral("Data"));
    e.commonAppDir = tmp.filePath(QStringLiteral("Common"));
    e.programName = QStringLiteral("EXPORT_BENCH");
    e.build = QStringLiteral(VELKA_BUILD);
    for (const QString &d : { e.configDir, e.dataDir, e.commonAppDir })
        QDir().mkpath(d);
    SetIniPath(e.configDir + QStringLiteral("/BRENMAR.INI"));
    SetLogDirectory(e.commonAppDir);
    ScriptedPrompt prompt;
    SetOperatorPrompt(&prompt);
    SetDecimalSeparator(QLatin1Char(','));
    SetListSeparator(QLatin1Char(';'));
    // The cached database is the one the data module opens.
    WriteIniString(QStringLiteral("PATH"), QStringLiteral("DB_VelkaAK"), cache);
    CloseIni();

    // A cache built by an earlier build gets the schema steps since (the order index among them)
    // the way a bench PC does: at the start, after a backup beside it.
    const bool neu = !QFileInfo::exists(cache);
    TDMVelka dm;
    dm.VersionFehlerWarteMs = 0;
    dm.DatenbankAnlegenErlaubt = true;
    if (!dm.DataModuleCreate()) {
        std::fprintf(stderr, "export: database start failed: %s\n",
            qPrintable(prompt.texts(QStringLiteral("error")).join(QLatin1Char('|'))));
        return 1;
    }
    if (neu) {
        std::printf("export: building the cached test of %lld rows in %s\n", rows, qPrintable(cache));
        QString fehler;
        if (!cacheBauen(dm, rows, &fehler)) {
            std::fprintf(stderr, "export: cache failed: %s\n", qPrintable(fehler));
            dm.DataModuleDestroy();
            QFile::remove(cache);
            return 1;
        }
    }
    TVersuchskopfDaten rec;
    if (!dm.VersuchLaden(1, rec)) {
        std::fprintf(stderr, "export: the cached test is missing; remove %s\n", qPrintable(cache));
        return 1;
    }
    const FbConnectionParams p = dm.VerbindungsParameter();

    // The columns: the table's start columns and a few measured values.
    QVector<TMessspalte> spalten;
    for (const TMessspalte &s : Messspalten())
        if (s.sichtbar)
            spalten << s;
    for (const char *f : { "TEMP_MAX_A", "VF_ANFANG", "VF_ENDE", "RTH_A", "PV", "DELTA_TVM" })
        spalten << Messspalten().at(MessspalteIndex(QString::fromLatin1(f)));
    QStringList felder;
    for (const TMessspalte &s : spalten)
        felder << s.feld;
    felder << QStringLiteral("EREIGNIS");

    // The floor: the same columns in the same order, every value read.
    FbDatabase plainDb;
    if (!plainDb.connect(p)) {
        std::fprintf(stderr, "export: %s\n", qPrintable(plainDb.lastError()));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    FbQuery q(plainDb,
        QStringLiteral("select ") + felder.join(QStringLiteral(", "))
            + QStringLiteral(
                " from MESSDATEN where AUFTRAGKEY = ? order by AUFTRAGKEY, ZYKLUSNR, ZEITPUNKT, BAUTEILNR"));
    if (!q.exec({ 1 })) {
        std::fprintf(stderr, "export: %s\n", qPrintable(q.lastError()));
        return 1;
    }
    qint64 plainRows = 0;
    double summe = 0;
    while (q.next()) {
        for (int i = 0; i < felder.size(); ++i)
            summe += q.value(i).isNull() ? 0 : 1;
        ++plainRows;
    }
    q.close();
    const double plainS = t.nsecsElapsed() / 1e9;
    plainDb.disconnect();

    // Ours: the measurement export into one file.
    TMessexportAuftrag a;
    a.auftragKey = 1;
    a.spalten = spalten;
    a.format.trenner = QLatin1Char(';');
    a.format.komma = QLatin1Char(',');
    a.parameterblock = Parameterblock(rec, a.format, QStringLiteral("Strom"), true);
    a.dateiProBauteil = false;
    a.bauteile = AktiveBauteile();
    a.verzeichnis = tmp.filePath(QStringLiteral("Export"));
    a.basisname = QStringLiteral("Daten");
    a.anzahl = rec.ANZAHLDATENSAETZE;
    a.fortschritt = [](const QString &, qint64, qint64) {
        QCoreApplication::processEvents();
        return true;
    };
    FbDatabase exportDb;
    if (!exportDb.connect(p)) {
        std::fprintf(stderr, "export: %s\n", qPrintable(exportDb.lastError()));
        return 1;
    }
    t.start();
    const TMessexportErgebnis er = MessdatenExportieren(exportDb, a);
    const double oursS = t.nsecsElapsed() / 1e9;
    exportDb.disconnect();
    if (!er.ok) {
        std::fprintf(stderr, "export: %s\n", qPrintable(er.fehler));
        return 1;
    }
    const qint64 bytes = QFileInfo(er.dateien.value(0)).size();

    // The measurement table: open, then jump to the last page.
    TMesstabellenModell modell;
    t.start();
    if (!modell.oeffnen(p, 1)) {
        std::fprintf(stderr, "export: table: %s\n", qPrintable(modell.lastError()));
        return 1;
    }
    const double oeffnenMs = t.nsecsElapsed() / 1e6;
    t.start();
    modell.bisZumEnde();
    const QVariant letzte = modell.wert(modell.rowCount() - 1, MessspalteIndex(QStringLiteral("ZYKLUSNR")));
    const double letzteMs = t.nsecsElapsed() / 1e6;
    const int tabellenZeilen = modell.rowCount();
    modell.schliessen();

    std::printf(
        "export: %lld rows exported (%lld lines, %.1f MB) in %.2f s; plain fetch of %lld rows in %.2f s "
        "(%d columns, %.0f values)\n",
        rows, er.zeilen, bytes / 1e6, oursS, plainRows, plainS, int(felder.size()), summe);
    std::printf("export: table first page %.0f ms, jump to the last page (row %d, cycle %s) %.0f ms\n",
        oeffnenMs, tabellenZeilen, qPrintable(letzte.toString()), letzteMs);
    std::printf("RESULT export rows=%lld plain_rows_per_s=%.0f ours_rows_per_s=%.0f table_last_page_ms=%.0f "
                "ratio=%.2f\n",
        plainRows, plainRows / plainS, er.zeilen / oursS, letzteMs, oursS / plainS);
    dm.DataModuleDestroy();
    return 0;
}

// velka_demoseed: run inside an application directory (Config/BRENMAR.INI must exist), it opens
// the database the programs use, creating it when missing, and stores the demonstration test
// "DEMO-1" unless a test with that number exists. For the demo with the bench simulator only.
// With --nur-datenbank it only creates the database (the programs never create one unasked).
// --versuch NR stores the same test under another number (one test per bench of a lab); a database
// password given in VELKA_DB_PASSWORT is written (coded) into the settings first, so that a
// script can set up an installation for a database server without a password in the clear.
#include "fbdatabase.h"
#include "kalibrierung.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

QString gVersuchsnr = QStringLiteral("DEMO-1");

// Start-up messages and errors of the data module go to stderr; questions get the safe "no".
class KonsolenPrompt : public ScriptedPrompt
{
public:
    void showError(const QString &t, int, bool) override { melden("Fehler", t); }
    void showInfo(const QString &t, bool, int) override { melden("Info", t); }
    void startupMessage(const QString &t, bool) override { melden("Start", t); }
    static void melden(const char *art, const QString &t)
    {
        std::fprintf(stderr, "velka_demoseed: %s: %s\n", art, qPrintable(t));
    }
};

qint32 versuchsKey(TDMVelka &dm)
{
    FbQuery q(dm.Db(), QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = ?"));
    qint32 key = 0;
    if (q.exec({ gVersuchsnr }) && q.next())
        key = q.value(0).toInt();
    q.close();
    return key;
}

// An IGBT power-cycling test on two strings of three devices: 90 A (below the current that asks
// for confirmation), 2 s load per cycle, coolant 40 °C, a cooling curve every 10th cycle, no
// interruption or warning limits.
TVersuchskopfDaten demoVersuch()
{
    TVersuchskopfDaten k;
    VersuchskopfLeeren(k);
    k.VERSUCHSNR = gVersuchsnr;
    k.BAUTEILTYP = QStringLiteral("IGBT-Modul 1200 V");
    k.BEDIENER = QStringLiteral("Demo");
    k.KOMMENTAR = QStringLiteral("Demonstrationsversuch am Prüfstandsimulator");
    k.BAUTEILART = 3; // IGBT
    k.GESAMTZYKLUSANZAHL = 1000000;
    k.VERSUCHSSTART = QDateTime::currentDateTime();
    for (int nr : { 1, 2, 3, 11, 12, 13 }) {
        if (!IstAktivesBauteil(nr))
            continue;
        k.BELEGUNG[size_t(nr)] = true;
        k.BELEGUNG_AKTUELL[size_t(nr)] = true;
        k.TEMPZUORDNUNG[size_t(nr)] = nr;
    }
    k.REGELUNG = QLatin1Char('A');
    k.LASTSTROM = 90; // A
    k.MESSSTROM = 100; // mA
    k.MESSPUNKT_MANFANG = 200; // µs
    k.MESSPUNKT_LANFANG = 100; // ms
    k.GATESPANNUNG = 15000; // mV
    k.GATESPANNUNG_MAX = 20000; // mV
    for (int nr : AktiveBauteile())
        k.GATESPANNUNGEN_BT[size_t(nr)] = k.GATESPANNUNG;
    k.LASTDAUER_STRANG1 = k.LASTDAUER_STRANG2 = 2.0; // s
    k.KUEHLUNG = 2; // antizyklisch
    k.KUEHLTEMPERATUR_STRANG1 = k.KUEHLTEMPERATUR_STRANG2 = 40; // °C
    k.DURCHFLUSS_STRANG1 = k.DURCHFLUSS_STRANG2 = 4.0; // l/min
    k.DATENAUFZEICHNUNG = 10;
    return k;
}

// The tVm calibration of the occupied devices, as a calibration run would leave it: the measuring
// voltage at the measuring current falls by about 2.2 mV/K from 580 mV at 25 °C. A loaded test
// without a complete calibration cannot start its pre-run.
bool kalibrierungSchreiben()
{
    if (QFileInfo::exists(KalibrierdateiPfad(gVersuchsnr, false)))
        return true;
    QStringList zeilen;
    for (int nr : { 1, 2, 3, 11, 12, 13 })
        for (int t = 25; t <= 150; t += 25)
            zeilen << QStringLiteral("%1;%2;%3").arg(nr).arg(t).arg(qRound(580 - 2.2 * (t - 25)));
    TKaliParameter par;
    par.Gueltig = true;
    return VersuchsverzeichnisAnlegen(gVersuchsnr)
        && KalibrierdatenSchreiben(gVersuchsnr, zeilen, par, false);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    KonsolenPrompt prompt;
    SetOperatorPrompt(&prompt);

    // The application directory is the current one, as for the programs; its settings file
    // decides where the database and the Firebird root lie.
    ProcessEnv &e = Env();
    e.appDir = QDir::currentPath();
    e.parentDir = QFileInfo(e.appDir).absolutePath();
    e.configDir = e.appDir + QStringLiteral("/Config");
    e.iniPath = e.configDir + QStringLiteral("/BRENMAR.INI");
    e.programName = QStringLiteral("VELKA_DEMOSEED");
    e.build = QStringLiteral(VELKA_BUILD);
    e.startDate = QDate::currentDate();
    if (!QFileInfo::exists(e.iniPath)) {
        std::fprintf(stderr, "velka_demoseed: %s missing (run inside an application directory)\n",
            qPrintable(e.iniPath));
        return 1;
    }
    SetIniPath(e.iniPath);
    // The same directory settings and defaults as the programs; the log goes to its own folder.
    e.dataDir
        = ReadIniPath(QStringLiteral("PATH"), QStringLiteral("Datapath"), e.appDir + QStringLiteral("/Data"));
    e.commonFilesDir = ReadIniPath(QStringLiteral("PATH"), QStringLiteral("CommonfilePath"),
        e.parentDir + QStringLiteral("/Gemeinsame Dateien"));
    e.commonAppDir = e.commonFilesDir + QLatin1Char('/') + e.programName;
    for (const QString &d : { e.dataDir, e.commonAppDir })
        QDir().mkpath(d);
    SetLogDirectory(e.commonAppDir);
    // Device numbering of the plant (section "Programm"), as the programs read it.
    BauteileAusEinstellungenLesen();

    const bool nurDatenbank = app.arguments().contains(QStringLiteral("--nur-datenbank"));
    const int versuchArg = app.arguments().indexOf(QStringLiteral("--versuch"));
    if (versuchArg > 0) {
        const QString nr = app.arguments().value(versuchArg + 1).trimmed();
        if (nr.isEmpty() || nr.size() > 20) {
            std::fprintf(stderr, "velka_demoseed: --versuch needs a test number of 1 to 20 characters\n");
            return 1;
        }
        gVersuchsnr = nr;
    }
    const QString passwort = qEnvironmentVariable("VELKA_DB_PASSWORT");
    if (!passwort.isEmpty()) {
        WriteIniCoded(QStringLiteral("PATH"), QStringLiteral("DB_Password"), passwort);
        CloseIni();
    }
    int rc = 0;
    {
        TDMVelka dm;
        // The demo asks for its database: created here when missing.
        dm.DatenbankAnlegenErlaubt = true;
        if (!dm.DataModuleCreate()) {
            rc = 1;
        } else if (nurDatenbank) {
            std::printf("velka_demoseed: database %s ready\n", qPrintable(dm.DbPfad));
        } else if (const qint32 key = versuchsKey(dm)) {
            std::printf("velka_demoseed: test %s exists (key %d)\n", qPrintable(gVersuchsnr), key);
        } else {
            TVersuchskopfDaten k = demoVersuch();
            if (dm.VersuchSpeichern(k, true) && versuchsKey(dm) > 0) {
                std::printf(
                    "velka_demoseed: test %s stored (key %d)\n", qPrintable(gVersuchsnr), versuchsKey(dm));
            } else {
                std::fprintf(stderr, "velka_demoseed: test %s not stored\n", qPrintable(gVersuchsnr));
                rc = 1;
            }
        }
        if (rc == 0 && !nurDatenbank && !kalibrierungSchreiben()) {
            std::fprintf(stderr, "velka_demoseed: calibration file %s not written\n",
                qPrintable(KalibrierdateiPfad(gVersuchsnr, false)));
            rc = 1;
        }
        dm.DataModuleDestroy();
    }
    CloseIni();
    ShutdownLog();
    FreeIni();
    SetOperatorPrompt(nullptr);
    return rc;
}

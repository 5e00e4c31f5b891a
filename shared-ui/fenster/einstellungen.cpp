/*
 * Reads the program's settings from the ini file into plain values and records: device counts per
 * string, regulation mode names, offered device types with captions, cooling-system codes, the
 * program identity, client options and bench parameters, status-line texts, and calibration and
 * admin settings. Each value is read with a default passed next to its key, and the section names
 * shared by several readers are kept once below. KaliEinstellungenLesen also deletes keys before
 * reading.
 */
#include "einstellungen.h"

#include "korvlib_ini.h"
#include "versuchskopf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kProgramm = QStringLiteral("Programm");
const QString kOptionen = QStringLiteral("Programm.Optionen");
const QString kVelka = QStringLiteral("Velka");
} // namespace

std::array<int, 3> GeraeteEinstellungenLesen()
{
    // Element 0 holds string 1 and element 2 holds string 3; the counts are taken after
    // BauteileAusEinstellungenLesen has run.
    BauteileAusEinstellungenLesen();
    return { { BauteileImStrang(1), BauteileImStrang(2), BauteileImStrang(3) } };
}

QStringList ModusEintraegeLesen(bool useVce)
{
    QStringList names;
    // Eight modes when Vce is used, six otherwise. Each i from 0 becomes a letter, giving the key
    // Modus_ plus that letter, with that letter's standard name as the default.
    const int count = useVce ? 8 : 6;
    for (int i = 0; i < count; ++i) {
        const QChar c = ModusBuchstabe(i);
        names << ReadIniString(
            QStringLiteral("Regulierungsmodus"), QStringLiteral("Modus_") + c, ModusStandardname(c));
    }
    // The names, in index order, go with useVce to ModusEintraege.
    return ModusEintraege(useVce, names);
}

QVector<TBauteilartEintrag> BauteilartenLesen(const TProgrammOptionen &o)
{
    // Indexed by device type 1 to 5; slot 0 and every type not offered stay empty.
    std::array<QString, 6> captions;
    for (int art = 5; art >= 1; --art)
        if (o.BT_Angeboten[art])
            captions[art] = ReadIniString(kOptionen, QStringLiteral("BT_Caption_") + BauteilartKurzname(art),
                BauteilartStandardcaption(art));
    // Offer flags and captions are passed together, so BauteilartenListe sees both for each type.
    return BauteilartenListe(o.BT_Angeboten, captions);
}

// The stored text, or the standard text for anzahl codes when the key is absent, is parsed by
// KuehlsystemWerte into anzahl entries.
QVector<int> KuehlsystemWerteLesen(int anzahl)
{
    // The one reader of the key (the bench link takes the codes from the panel); an old key of
    // the same meaning was moved to it at the start (einstellungsumzug.h).
    return KuehlsystemWerte(ReadIniString(QStringLiteral("Listen"), QStringLiteral("ED_Kuehlsystem_SPSValues"),
                                KuehlsystemWerteStandard(anzahl)),
        anzahl);
}

TProgrammKennung ProgrammKennungLesen()
{
    TProgrammKennung k;
    // Defaults when keys are absent: xxxx and XXX for number and version, fullscreen on, SQL
    // logging off, three strings.
    k.anlagenNr = ReadIniString(kProgramm, QStringLiteral("Anlagen_Nr"), QStringLiteral("xxxx"));
    k.velkaVersion = ReadIniString(kProgramm, QStringLiteral("Velka_Version"), QStringLiteral("XXX"));
    k.fullscreen = ReadIniBool(kProgramm, QStringLiteral("Fullscreen"), true);
    k.sqlLogging = ReadIniBool(kProgramm, QStringLiteral("SQL_Logging"), false);
    k.anzahlStraenge = ReadIniInteger(kProgramm, QStringLiteral("Anzahl_straenge"), 3);
    return k;
}

QString FensterCaption(const QString &productInfo, const QString &anlagenNr)
{
    // Example: productInfo P and number 12 give P GeräteNr. 12.
    return productInfo + QStringLiteral(" GeräteNr. ") + anlagenNr;
}

QString ProgrammLabel(const QString &velkaVersion)
{
    return QStringLiteral("Velka ") + velkaVersion;
}

TClientOptionen ClientOptionenLesen()
{
    TClientOptionen o;
    // Every option is read from Programm.Optionen and is off when its key is absent; the lambda
    // only turns the C string into a QString.
    auto b = [](const char *key) { return ReadIniBool(kOptionen, QString::fromLatin1(key), false); };
    o.Use_LWS = b("Use_LWS");
    o.Use_TOTZweig = b("Use_TOTZweig");
    o.Use_Solltemp_anzeigen = b("Use_Solltemp_anzeigen");
    o.Use_HVModus = b("Use_HVModus");
    o.Use_Kalitempansteigend = b("Use_Kalitempansteigend");
    o.Use_KaliModusauswahl = b("Use_KaliModusauswahl");
    o.Use_Stromab_Schrittweise = b("Use_Stromab_Schrittweise");
    o.Use_Dialog_beim_StartohneLimits = b("Use_Dialog_beim_StartohneLimits");
    o.Use_Kelm = b("Use_Kelm");
    o.Tempvorhalt_editierbar = b("Tempvorhalt_editierbar");
    return o;
}

TClientEinstellungen ClientProgramInitLesen(const QString &appDir)
{
    TClientEinstellungen e;
    // The keys come from several sections: Programm, the kVelka section, ChartSettings.Client,
    // PATH and Eingaben.
    e.connectionTimer = ReadIniInteger(kProgramm, QStringLiteral("Connection_timer"), 100);
    e.netzteileKonfig
        = ReadIniString(kVelka, QStringLiteral("Netzteile_Konfig_Anzahl"), QStringLiteral("nein"));
    // Hours shown in the client's value history, 12 when absent, the same as TZeitfenster's
    // default H.
    e.anzStundenWerteverlauf = ReadIniInteger(
        QStringLiteral("ChartSettings.Client"), QStringLiteral("Anz_Stunden_Werteverlauf"), 12);
    e.stromabSchrittweite = ReadIniInteger(kVelka, QStringLiteral("Stromab_Schrittweite"), 100);
    // Export and import folders default to Export and Import below appDir: an appDir of /opt/a
    // gives /opt/a/Export and /opt/a/Import.
    e.exportPath = ReadIniPath(
        QStringLiteral("PATH"), QStringLiteral("ExportPath"), appDir + QStringLiteral("/Export"));
    e.importPath = ReadIniPath(
        QStringLiteral("PATH"), QStringLiteral("ImportPath"), appDir + QStringLiteral("/Import"));
    e.ipAdresse = ReadIniString(kVelka, QStringLiteral("IPAdresse"), QStringLiteral("192.168.0.100"));
    e.port = ReadIniString(kVelka, QStringLiteral("Port"), QStringLiteral("1209"));
    e.timeout = ReadIniInteger(kVelka, QStringLiteral("Timeout"), 10000);
    e.reconnectAfter = ReadIniInteger(kVelka, QStringLiteral("Reconnect_after"), 100);
    e.frequenzZ = ReadIniInteger(kVelka, QStringLiteral("Frequenz_Z"), 100);
    e.deltaTempregeln = ReadIniFloat(kVelka, QStringLiteral("delta_Tempregeln"), 0, 2.5);
    e.rthBerechnung = ReadIniInteger(kVelka, QStringLiteral("RTH_Berechnung"), 0);
    e.tkMethode = ReadIniInteger(kVelka, QStringLiteral("TK_Methode"), 0);
    e.durchflusskontrolleNach = ReadIniFloat(kVelka, QStringLiteral("Durchflusskontrolleaktivnach_s"), 0, 10);
    e.kuehlungBypassAb = ReadIniInteger(kVelka, QStringLiteral("Kuehlung_bypass_ab_s"), 30);
    e.limitVGTestIgbt = ReadIniInteger(kVelka, QStringLiteral("Limit_VGTest_Igbt"), 10000);
    e.limitVGTestMosfet = ReadIniInteger(kVelka, QStringLiteral("Limit_VGTest_Mosfet"), -2000);
    e.stromDelayInit = ReadIniFloat(kVelka, QStringLiteral("Strom_delay_Init"), 0, 1);
    e.unterStromNach = ReadIniFloat(kVelka, QStringLiteral("UnterStrom_nach_s"), 0, 5);
    e.durchflussJeStrang = ReadIniBool(kVelka, QStringLiteral("Durchfluss_je_strang"), false);
    e.dokumentierenS = ReadIniBool(kVelka, QStringLiteral("Dokumentieren_S"), true);
    e.dokumentierenV = ReadIniBool(kVelka, QStringLiteral("Dokumentieren_V"), false);
    e.dokumentierenP = ReadIniBool(kVelka, QStringLiteral("Dokumentieren_P"), false);
    e.headerDiffTJ = ReadIniString(kVelka, QStringLiteral("Header_Diff_TJ"), QStringLiteral("Diff Tj (°C)"));
    e.headerMaxFehler
        = ReadIniString(kVelka, QStringLiteral("Header_Max_Fehler"), QStringLiteral("Max Fehler (mV)"));
    e.headerDiffTD = ReadIniString(kVelka, QStringLiteral("Header_Diff_tD"), QStringLiteral("Diff tD (°C)"));
    e.headerMaxFehlerTD
        = ReadIniString(kVelka, QStringLiteral("Header_Max_Fehler_td"), QStringLiteral("Max Fehler (mV)"));
    // The TAU bounds come from Eingaben, not from the kVelka section.
    e.tauMin = ReadIniFloat(QStringLiteral("Eingaben"), QStringLiteral("ED_TAU_MIN"), 0, 1);
    e.tauMax = ReadIniFloat(QStringLiteral("Eingaben"), QStringLiteral("ED_TAU_MAX"), 0, 200);
    e.logReceiveline = ReadIniBool(kProgramm, QStringLiteral("LOG_Receiveline"), false);
    // Plant number and version are read here too, with the same keys and defaults as
    // ProgrammKennungLesen.
    e.anlagenNr = ReadIniString(kProgramm, QStringLiteral("Anlagen_Nr"), QStringLiteral("xxxx"));
    e.velkaVersion = ReadIniString(kProgramm, QStringLiteral("Velka_Version"), QStringLiteral("XXX"));
    e.akkTempzeigen = ReadIniBool(kProgramm, QStringLiteral("AKK_Tempzeigen_Client"), false);
    e.bestaetigungStromBeiA = ReadIniInteger(kProgramm, QStringLiteral("Bestätigumg_Strom_bei_A"), 100);
    ReadIniBool(QStringLiteral("Statistik"), QStringLiteral("Show_DS"), false);
    return e;
}

QStringList StatuszeileLesen()
{
    // Ten defaults, one per status field, in field order; the seventh is ten spaces.
    const QStringList standard { QStringLiteral("DSCOUNTER"), QStringLiteral("RAUCHMELDER"),
        QStringLiteral("KÜHLSYSTEM"), QStringLiteral("STROM"), QStringLiteral("SPANNUNG"),
        QStringLiteral("SYSTEM-TEMP."), QString(10, QLatin1Char(' ')), QStringLiteral("Strang aktiv"),
        QStringLiteral("Netzteile"), QStringLiteral("Temp Totzweig") };
    QStringList out;
    // Keys are Feld_ plus i + 1 padded to two digits: i = 0 gives Feld_01 and i = 9 gives Feld_10.
    // The result has one entry per default, in the same order.
    for (int i = 0; i < standard.size(); ++i)
        out << ReadIniString(QStringLiteral("Statuszeile"),
            QStringLiteral("Feld_%1").arg(i + 1, 2, 10, QLatin1Char('0')), standard.at(i));
    return out;
}

TKaliEinstellungen KaliEinstellungenLesen(bool kaliModusauswahl)
{
    // Keys of these names are deleted from the kVelka section before the same names are read from
    // Velka_KALI, so each call leaves them only in Velka_KALI.
    for (const char *alt : { "Eichkurve_Start", "Eichkurve_Inc", "Eichkurve_Stop",
             "TAU_Eichkurvenbestimmung_s", "Zyklusdauer_Eichkurvenbestimmung_s", "Eichkurve_Tempvorhalt" })
        DeleteIniKey(kVelka, QString::fromLatin1(alt));
    const QString sec = QStringLiteral("Velka_KALI");
    TKaliEinstellungen k;
    k.eichkurveStart = ReadIniFloat(sec, QStringLiteral("Eichkurve_Start"), 0, 150);
    k.eichkurveInc = ReadIniFloat(sec, QStringLiteral("Eichkurve_Inc"), 0, 20);
    k.eichkurveStop = ReadIniFloat(sec, QStringLiteral("Eichkurve_Stop"), 0, 10);
    k.tau = ReadIniFloat(sec, QStringLiteral("TAU_Eichkurvenbestimmung_s"), 0, 10);
    k.zyklusdauer = ReadIniFloat(sec, QStringLiteral("Zyklusdauer_Eichkurvenbestimmung_s"), 0, 10);
    k.tempvorhalt = ReadIniFloat(sec, QStringLiteral("Eichkurve_Tempvorhalt"), 0, 5);
    k.spannungstoleranz = ReadIniFloat(sec, QStringLiteral("Spannungstoleranz"), 0, 2);
    // Without mode selection, Kalimodus is not read and keeps the value the record starts with.
    if (kaliModusauswahl)
        k.kalimodus = ReadIniInteger(sec, QStringLiteral("Kalimodus"), 0);
    k.kalitempAnsteigend = ReadIniBool(sec, QStringLiteral("Kalitemp_ansteigend"), false);
    return k;
}

TAdminEinstellungen AdminEinstellungenLesen(const QString &appDir, const QString &parentDir)
{
    TAdminEinstellungen a;
    // Both watchdog flags default to on.
    a.useClientwatchdog = ReadIniBool(kOptionen, QStringLiteral("Use_Clientwatchdog"), true);
    a.clientwatchdogAktiv = ReadIniBool(kOptionen, QStringLiteral("Clientwatchdog_aktiv"), true);
    a.exportPath = ReadIniPath(
        QStringLiteral("PATH"), QStringLiteral("ExportPath"), appDir + QStringLiteral("/Export"));
    a.importPath = ReadIniPath(
        QStringLiteral("PATH"), QStringLiteral("ImportPath"), appDir + QStringLiteral("/Import"));
    // The export tool defaults to a path below parentDir, unlike the folders, which sit below
    // appDir.
    a.exporttool = ReadIniString(QStringLiteral("PATH"), QStringLiteral("Exporttool"),
        parentDir + QStringLiteral("/fbexport-1.90/exe/fbexport"));
    a.exportEinheitHeader = ReadIniBool(kProgramm, QStringLiteral("Export_Einheit_in_Header"), true);
    a.exportEinheitDaten = ReadIniBool(kProgramm, QStringLiteral("Export_Einheit_in_Daten"), false);
    a.fbexportTrennzeichen
        = ReadIniString(kProgramm, QStringLiteral("Fbexport_trennzeichen"), QStringLiteral(","));
    // Thresholds whose defaults rise from 2,000,000 through 4,000,000 to 10,000,000.
    a.verdichten10 = ReadIniInteger(kProgramm, QStringLiteral("Verdichten_10_ab"), 2000000);
    a.verdichten100 = ReadIniInteger(kProgramm, QStringLiteral("Verdichten_100_ab"), 4000000);
    a.verdichten1000 = ReadIniInteger(kProgramm, QStringLiteral("Verdichten_1000_ab"), 10000000);
    // The admin has its own key for this flag, separate from the client's AKK_Tempzeigen_Client.
    a.akkTempzeigen = ReadIniBool(kProgramm, QStringLiteral("AKK_Tempzeigen_Admin"), false);
    return a;
}

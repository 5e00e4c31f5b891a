// velka_auswertung ausfallart: which layer of a device's heat path changed, from the cumulative
// structure functions of its first and its latest cooling curves (number files, or every stored
// curve of a device of a test), with the forward-voltage trend for the bond wires. Ends with the
// line "RESULT ausfallart verdikt=… schicht=… delta_r=… delta_r_prozent=… divergenz_c=…".
#include "befehle.h"
#include "datenbankzugang.h"
#include "tdmvelka.h"

#include "ausfallart.h"
#include "fbdatabase.h"
#include "zahlendatei.h"
#include "zeitbasis.h"
#include "zthkurven.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

using namespace auswertung;

// Writes the message to stderr with the command's prefix and returns exit status 1, so every check
// can end with return fehler(...).
int fehler(const QString &text)
{
    std::fprintf(stderr, "velka_auswertung ausfallart: %s\n", text.toUtf8().constData());
    return 1;
}

// A curve file as for zth: time in s, then the temperature in °C; further columns are further curves
// on the same time base.
bool kurvenLesen(const QString &pfad, double zyklusAb, std::vector<Abkuehlkurve> &kurven, QString *meldung)
{
    // Any read error from the number file is passed on with the path in front of it.
    const Zahlenzeilen z = LiesZahlendatei(pfad.toStdString(), 2);
    if (!z.fehler.empty()) {
        *meldung = pfad + QStringLiteral(": ") + QString::fromStdString(z.fehler);
        return false;
    }
    // Takes the smallest column count over all rows, so every index below spalten exists in every
    // row. For example, rows with 3, 4 and 3 columns give spalten 3, which makes two curves, and
    // the fourth column is ignored.
    size_t spalten = SIZE_MAX;
    for (const auto &zeile : z.zeilen)
        spalten = std::min(spalten, zeile.size());
    // Fails if there are no rows, or if some row has only a time column.
    if (z.zeilen.empty() || spalten < 2) {
        *meldung = pfad + QStringLiteral(": keine Werte.");
        return false;
    }
    for (size_t s = 1; s < spalten; ++s) {
        Abkuehlkurve k;
        // The cycle counts on from zyklusAb by the number of curves already in the vector,
        // including curves from earlier files. If a first reference file gives cycles 0–2, a
        // second gives 3 and up. Current curves start at 1000000.
        k.zyklus = zyklusAb + double(kurven.size());
        for (const auto &zeile : z.zeilen) {
            k.t.push_back(zeile[0]);
            k.temp.push_back(zeile[s]);
        }
        kurven.push_back(std::move(k));
    }
    return true;
}

QString zeitbasisPfad(const QStringList &arg, const QString &datenbank)
{
    // --zeitbasis wins. Otherwise the first existing file is taken, searching the database's
    // parent directory, then the database's directory, then the program's directory.
    const QString option = auswertung_tool::Option(arg, QStringLiteral("--zeitbasis"));
    if (!option.isEmpty())
        return option;
    const QString name = QStringLiteral("Abkuehlkurve_T.csv");
    const QDir dbDir = QFileInfo(datenbank).absoluteDir();
    for (const QString &p : { QDir(dbDir.absolutePath() + QStringLiteral("/..")).filePath(name),
             dbDir.filePath(name), QDir(QCoreApplication::applicationDirPath()).filePath(name) })
        if (QFileInfo::exists(p))
            return QDir::cleanPath(p);
    // When no file is found, the program-directory path is returned anyway, so the caller's read
    // reports that path.
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// Every stored curve of the device (Zth curves when it has any, else the cycling curves).
bool ausDatenbank(const QStringList &arg, std::vector<Abkuehlkurve> &kurven, ZthOptionen &o, QString *meldung)
{
    const QString versuch = auswertung_tool::Option(arg, QStringLiteral("--versuch"));
    bool gut = false;
    const int bauteil = auswertung_tool::Option(arg, QStringLiteral("--bauteil")).toInt(&gut);
    // A non-numeric --bauteil leaves gut false, and devices are counted from 1, so 0 or a negative
    // number is refused too.
    if (versuch.isEmpty() || !gut || bauteil < 1) {
        *meldung = QStringLiteral("--db braucht --versuch NR und --bauteil N (ab 1).");
        return false;
    }
    QString f;
    TDatenbankZugang zugang;
    if (!zugang.Oeffnen(arg, &f)) {
        *meldung = QStringLiteral("Datenbank: ") + f;
        return false;
    }
    const QString zbPfad = zeitbasisPfad(arg, auswertung_tool::Option(arg, QStringLiteral("--db")));
    const QVector<double> zeitbasis = AbkuehlkurveZeitbasisLesen(zbPfad, &f);
    if (zeitbasis.isEmpty()) {
        *meldung = QStringLiteral("Zeitbasis: ") + (f.isEmpty() ? zbPfad + QStringLiteral(" ist leer") : f);
        return false;
    }
    FbDatabase &db = zugang.dm().Db();
    // A key of 0 or less means the test was not found, and f then holds the reason.
    const qint32 key = ZthVersuchsKey(db, versuch, &f);
    if (key <= 0) {
        *meldung = f;
        return false;
    }
    bool erste = true;
    const bool ok = ZthKurvenDurchlaufen(
        db, key, bauteil, -1, zeitbasis,
        [&](const ZthKurve &k) {
            // The root points, pulse and power of the first curve delivered fill the Zth options.
            // Every curve, including the first, is then appended with its cycle, power, times and
            // temperatures.
            if (erste) {
                o.wurzelP1 = k.wurzelP1;
                o.wurzelP2 = k.wurzelP2;
                o.puls = k.puls;
                o.leistung = k.leistung;
                erste = false;
            }
            kurven.push_back({ double(k.zyklus), k.leistung, k.t, k.temp });
            return true;
        },
        &f);
    if (!ok) {
        *meldung = f;
        return false;
    }
    // Finding no curve is an error message, not a verdict.
    if (kurven.empty()) {
        // A device number the test has no curve of: as for zth, not a verdict.
        *meldung = QStringLiteral("Prüfling %1 hat keine gespeicherte Abkühlkurve.").arg(bauteil);
        return false;
    }
    return true;
}

int ausfallartBefehl(const QStringList &arg)
{
    const bool db = !auswertung_tool::Option(arg, QStringLiteral("--db")).isEmpty();
    const QStringList refDateien = auswertung_tool::Optionen(arg, QStringLiteral("--referenz"));
    const QStringList kurvenDateien = auswertung_tool::Optionen(arg, QStringLiteral("--kurve"));
    // The condition is true when --db is given together with files, and also when neither is
    // given. So exactly one source must be named.
    if (db == !(refDateien.isEmpty() && kurvenDateien.isEmpty()))
        return fehler(
            QStringLiteral("genau eine Quelle angeben: --referenz DATEI --kurve DATEI oder --db DATEI.FDB"));
    // In file mode both a reference and a current file are needed.
    if (!db && (refDateien.isEmpty() || kurvenDateien.isEmpty()))
        return fehler(QStringLiteral("--referenz DATEI und --kurve DATEI angeben."));

    AusfallartOptionen o;
    // Defaults to the IGBT-module table. --bauform replaces it, and --schichten replaces that in
    // turn, with the file name printed as the table's name.
    Schichttabelle tabelle = StandardSchichten(Bauform::IgbtModul);
    const QString bauform = auswertung_tool::Option(arg, QStringLiteral("--bauform"));
    if (!bauform.isEmpty()) {
        const auto b = BauformAusName(bauform.toStdString());
        if (!b)
            return fehler(QStringLiteral("--bauform: \"IGBT-Modul\", \"TO-247\" oder \"Press-Pack\"."));
        tabelle = StandardSchichten(*b);
    }
    const QString schichtDatei = auswertung_tool::Option(arg, QStringLiteral("--schichten"));
    if (!schichtDatei.isEmpty()) {
        std::ifstream ein(schichtDatei.toStdString());
        if (!ein)
            return fehler(QStringLiteral("\"%1\" kann nicht gelesen werden.").arg(schichtDatei));
        const SchichttabelleLesen l = LiesSchichttabelle(ein);
        if (!l.fehler.empty())
            return fehler(schichtDatei + QStringLiteral(": ") + QString::fromStdString(l.fehler));
        tabelle = l.tabelle;
        tabelle.bauform = QFileInfo(schichtDatei).fileName().toStdString();
    }

    // ref and akt are filled only in file mode, alle only in database mode.
    std::vector<Abkuehlkurve> ref, akt, alle;
    QString meldung;
    if (db) {
        if (!ausDatenbank(arg, alle, o.zth, &meldung))
            return fehler(meldung);
    } else {
        for (const QString &d : refDateien)
            if (!kurvenLesen(d, 0, ref, &meldung))
                return fehler(meldung);
        for (const QString &d : kurvenDateien)
            if (!kurvenLesen(d, 1000000, akt, &meldung))
                return fehler(meldung);
    }
    const QString leistung = auswertung_tool::Option(arg, QStringLiteral("--leistung"));
    if (!leistung.isEmpty()) {
        bool gut = false;
        o.zth.leistung = leistung.toDouble(&gut);
        // !(x > 0) also rejects NaN, and isfinite rejects infinity.
        if (!gut || !(o.zth.leistung > 0) || !std::isfinite(o.zth.leistung))
            return fehler(QStringLiteral("--leistung: eine Leistung in W über 0."));
        // In database mode the given power comes with zeroing every stored curve's own power. In
        // file mode --leistung is required, while the database supplies it otherwise.
        for (auto &k : alle)
            k.leistung = 0;
    } else if (!db) {
        return fehler(QStringLiteral("--leistung W fehlt."));
    }
    const QString ab = auswertung_tool::Option(arg, QStringLiteral("--ab"));
    if (!ab.isEmpty()) {
        bool gut = false;
        o.zth.ab = ab.toDouble(&gut);
        if (!gut || o.zth.ab < 0)
            return fehler(QStringLiteral("--ab: eine Zeit in s ab 0."));
    }
    // Column 0 of the Vf file is the cycle and column 1 is the value. The trend is passed on only
    // when --vf was given.
    VfVerlauf vf;
    const QString vfDatei = auswertung_tool::Option(arg, QStringLiteral("--vf"));
    if (!vfDatei.isEmpty()) {
        const Zahlenzeilen z = LiesZahlendatei(vfDatei.toStdString(), 2);
        if (!z.fehler.empty())
            return fehler(vfDatei + QStringLiteral(": ") + QString::fromStdString(z.fehler));
        for (const auto &zeile : z.zeilen) {
            vf.zyklen.push_back(zeile[0]);
            vf.werte.push_back(zeile[1]);
        }
    }

    const Ausfallart a = db ? BewerteAusfallart(alle, tabelle, o, vfDatei.isEmpty() ? nullptr : &vf)
                            : BewerteAusfallart(ref, akt, tabelle, o, vfDatei.isEmpty() ? nullptr : &vf);
    std::printf("Schichten: %s (%zu)\n", tabelle.bauform.c_str(), tabelle.schichten.size());
    std::printf("Kurven: %d Referenz, %d aktuell", a.kurvenReferenz, a.kurvenAktuell);
    // Cycle ranges are known, and printed, only for curves from the database.
    if (db)
        std::printf(
            ", Zyklen %.0f…%.0f gegen %.0f…%.0f", a.zyklusVon, a.referenzBis, a.aktuellVon, a.zyklusBis);
    std::printf("\n");
    // With too few curves, the RESULT line carries placeholders ("-" and zeros) and the exit
    // status is 1.
    if (a.verdikt == Verdikt::ZuWenigKurven) {
        std::printf("Ausfallart: %s — %s\n", VerdiktText(a.verdikt).c_str(), a.meldung.c_str());
        std::printf("RESULT ausfallart verdikt=%s schicht=- delta_r=0 delta_r_prozent=0 divergenz_c=0\n",
            VerdiktSchluessel(a.verdikt).c_str());
        return 1;
    }
    std::printf("Rth Referenz: %.5f K/W, aktuell: %.5f K/W\n", a.rthReferenz, a.rthAktuell);
    // One line per layer, with its cumulative capacitance limit, its resistance and its change in
    // resistance at the end.
    for (size_t k = 0; k < tabelle.schichten.size(); ++k)
        std::printf("  %-20s C bis %10.4g J/K  R %.5f K/W  ΔR am Ende %+.5f K/W\n",
            tabelle.schichten[k].name.c_str(), tabelle.schichten[k].cBis, a.schichtR[k],
            a.deltaRSchichtEnde[k]);
    if (a.vfAuffaellig || !vfDatei.isEmpty())
        std::printf("Durchlassspannung: %+.2f %%, %d Stufen%s\n", a.vfAnstiegProzent, a.vfStufen,
            a.vfAuffaellig ? " (auffällig)" : "");
    std::printf("Ausfallart: %s", VerdiktText(a.verdikt).c_str());
    if (!a.schicht.empty())
        std::printf(
            ", Schicht %s, ΔR %+.5f K/W (%.1f %% der Schicht, %.2f %% des Pfads), Divergenz ab C = %.4g J/K",
            a.schicht.c_str(), a.deltaR, a.deltaRProzentSchicht, a.deltaRProzentPfad, a.divergenzC);
    std::printf("\n");
    if (!a.meldung.empty())
        std::printf("Warnung: %s\n", a.meldung.c_str());

    // The ΔR curve is written as semicolon CSV on the capacitance grid. The stream state is
    // checked only after writing, so a failed open or a failed write both end with status 1 and no
    // RESULT line.
    const QString aus = auswertung_tool::Option(arg, QStringLiteral("--delta-r"));
    if (!aus.isEmpty()) {
        std::ofstream datei(aus.toStdString());
        datei << "C_Ws_K;delta_R_K_W;band_K_W\n";
        for (size_t i = 0; i < a.gitterC.size(); ++i)
            datei << a.gitterC[i] << ';' << a.deltaRKurve[i] << ';' << a.band[i] << '\n';
        if (!datei)
            return fehler(QStringLiteral("\"%1\" kann nicht geschrieben werden.").arg(aus));
    }
    // delta_r_prozent reports the share of the whole path, not of the layer, and an empty layer
    // name prints as "-".
    std::printf(
        "RESULT ausfallart verdikt=%s schicht=%s delta_r=%.6g delta_r_prozent=%.4g divergenz_c=%.6g\n",
        VerdiktSchluessel(a.verdikt).c_str(), a.schicht.empty() ? "-" : a.schicht.c_str(), a.deltaR,
        a.deltaRProzentPfad, a.divergenzC);
    return 0;
}

// Registers the command during static initialisation with its name, its usage text, the flag false
// and its handler.
const bool angemeldet = auswertung_tool::Anmelden({ "ausfallart",
    "ausfallart --referenz DATEI --kurve DATEI --leistung W [--schichten DATEI] [--bauform NAME]\n"
    "    [--vf DATEI] [--ab S] [--delta-r AUS.csv]\n"
    "ausfallart --db DATEI.FDB --versuch NR --bauteil N [--zeitbasis Abkuehlkurve_T.csv] [und die Optionen "
    "oben]\n"
    "    Ausfallart eines Prüflings: welche Schicht des Wärmepfads sich geändert hat (kumulative\n"
    "    Strukturfunktionen der ersten und der letzten Abkühlkurven). DATEI wie bei zth (Zeit in s;\n"
    "    Temperatur in °C), weitere Spalten sind weitere Kurven; --referenz und --kurve auch mehrfach.\n"
    "    --schichten: je Zeile \"Name;C_bis\" (J/K, kumulativ vom Chip nach außen), sonst die Tabelle\n"
    "    der Bauform (Vorgabe IGBT-Modul); --vf: Verlauf der Durchlassspannung \"Zyklus;Wert\".",
    false, &ausfallartBefehl });

} // namespace

// velka_auswertung zth: the thermal evaluation of one cooling curve, from a number file or from the
// database. Prints the results, writes the networks and structure functions on request, and ends
// with the line "RESULT zth …" (SI units: K/W, °C, s).
#include "befehle.h"
#include "datenbankzugang.h"
#include "tdmvelka.h"

#include "fbdatabase.h"
#include "platform/sicheredatei.h"
#include "zahlendatei.h"
#include "zeitbasis.h"
#include "zth.h"
#include "zthkurven.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using auswertung::ZthErgebnis;
using auswertung::ZthOptionen;

// Returns 1 so that zthBefehl can return it directly as the exit code.
int fehler(const QString &text)
{
    std::fprintf(stderr, "velka_auswertung zth: %s\n", text.toUtf8().constData());
    return 1;
}

// The rows of a network or structure file: ';' between the fields, decimal point.
QByteArray tabelle(const std::string &kopf, const std::vector<std::vector<double>> &zeilen)
{
    // The header comes first. Each value is printed with up to 10 significant digits, with ';'
    // only between fields, so the row {2, 150} becomes "2;150".
    std::string aus = kopf + '\n';
    char text[64];
    for (const auto &z : zeilen) {
        for (size_t k = 0; k < z.size(); ++k) {
            std::snprintf(text, sizeof text, "%.10g", z[k]);
            aus += (k ? ";" : "");
            aus += text;
        }
        aus += '\n';
    }
    return QByteArray::fromStdString(aus);
}

// A curve file: time (s) and temperature (°C) a row, times strictly rising, at most
// kZthHoechstWerte samples (read as a stream: a larger file is refused at that row, not loaded).
bool kurveLesen(const QString &datei, std::vector<double> &t, std::vector<double> &T, QString *meldung)
{
    auswertung::Zahlenleser leser(datei.toStdString(), 2);
    while (leser.Naechste()) {
        const auto &f = leser.felder();
        // The size is checked before the push, so exactly kZthHoechstWerte rows are accepted and
        // the next data row is refused with its line number.
        if (t.size() == auswertung::kZthHoechstWerte) {
            *meldung = QStringLiteral("Zeile %1: mehr als %2 Werte; eine Kurve hat höchstens %2 Werte")
                           .arg(leser.zeile())
                           .arg(auswertung::kZthHoechstWerte);
            return false;
        }
        // The negated test also catches equal times and NaN, e.g. 0.5 s after 0.5 s is refused.
        if (!t.empty() && !(f[0] > t.back())) {
            *meldung = QStringLiteral("Zeile %1: die Zeiten steigen nicht streng an (%2 s nach %3 s)")
                           .arg(leser.zeile())
                           .arg(f[0], 0, 'g', 10)
                           .arg(t.back(), 0, 'g', 10);
            return false;
        }
        t.push_back(f[0]);
        T.push_back(f[1]);
    }
    if (!leser.fehler().empty()) {
        *meldung = QString::fromStdString(leser.fehler());
        return false;
    }
    return true;
}

// An explicit --zeitbasis wins; otherwise candidates are tried in a fixed order.
QString zeitbasisPfad(const QStringList &arg, const QString &datenbank)
{
    const QString option = auswertung_tool::Option(arg, QStringLiteral("--zeitbasis"));
    if (!option.isEmpty())
        return option;
    // The installation's own (the curves were stored against it): in the application directory
    // above the database's "Data" folder, else beside the database; else the one shipped beside
    // this program.
    const QString name = QStringLiteral("Abkuehlkurve_T.csv");
    const QDir dbDir = QFileInfo(datenbank).absoluteDir();
    // Tried in order: the parent of the database's folder, the database's folder itself, then the
    // program's folder.
    for (const QString &p : { QDir(dbDir.absolutePath() + QStringLiteral("/..")).filePath(name),
             dbDir.filePath(name), QDir(QCoreApplication::applicationDirPath()).filePath(name) })
        if (QFileInfo::exists(p))
            return QDir::cleanPath(p);
    // If no candidate exists, the path beside the program is still returned, and the caller
    // reports whatever reading it gives.
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// The curve of --db: opens the database read-only in use, reads the curve and closes again.
bool ausDatenbank(const QStringList &arg, ZthKurve &kurve, QString *meldung)
{
    const QString datei = auswertung_tool::Option(arg, QStringLiteral("--db"));
    const QString versuch = auswertung_tool::Option(arg, QStringLiteral("--versuch"));
    bool gut = false;
    // An absent or non-numeric --bauteil leaves gut false and is refused just like 0.
    const int bauteil = auswertung_tool::Option(arg, QStringLiteral("--bauteil")).toInt(&gut);
    if (versuch.isEmpty() || !gut || bauteil < 1) {
        *meldung = QStringLiteral("--db braucht --versuch NR und --bauteil N (ab 1).");
        return false;
    }
    // Without --zyklus, the default "letzte" keeps ZthLetzterZyklus. "erste" picks
    // ZthErsterZyklus, and a number from 0 upwards picks that cycle; inputs such as "-3" or "x"
    // are refused.
    int zyklus = ZthLetzterZyklus;
    const QString z = auswertung_tool::Option(arg, QStringLiteral("--zyklus"), QStringLiteral("letzte"));
    if (z == QLatin1String("erste"))
        zyklus = ZthErsterZyklus;
    else if (z != QLatin1String("letzte")) {
        zyklus = z.toInt(&gut);
        if (!gut || zyklus < 0) {
            *meldung = QStringLiteral("--zyklus: eine Zyklusnummer, \"erste\" oder \"letzte\".");
            return false;
        }
    }
    // Stays -1 when --art is absent; "zth" gives 1 and "normal" gives 0, and the value is handed
    // to ZthKurveLesen.
    int art = -1;
    const QString a = auswertung_tool::Option(arg, QStringLiteral("--art"));
    if (a == QLatin1String("zth"))
        art = 1;
    else if (a == QLatin1String("normal"))
        art = 0;
    else if (!a.isEmpty()) {
        *meldung = QStringLiteral("--art: \"zth\" oder \"normal\".");
        return false;
    }
    QString f;
    // The installation's settings, the embedded engine beside running programs or a server.
    TDatenbankZugang zugang;
    if (!zugang.Oeffnen(arg, &f)) {
        *meldung = QStringLiteral("Datenbank: ") + f;
        return false;
    }
    const QString zbPfad = zeitbasisPfad(arg, datei);
    const QVector<double> zeitbasis = AbkuehlkurveZeitbasisLesen(zbPfad, &f);
    if (zeitbasis.isEmpty()) {
        *meldung = QStringLiteral("Zeitbasis: ") + (f.isEmpty() ? zbPfad + QStringLiteral(" ist leer") : f);
        return false;
    }
    FbDatabase &db = zugang.dm().Db();
    const qint32 key = ZthVersuchsKey(db, versuch, &f);
    // ZthKurveLesen runs only for a key above 0; otherwise f already holds ZthVersuchsKey's
    // message.
    const bool ok = key > 0 && ZthKurveLesen(db, key, bauteil, zyklus, art, zeitbasis, kurve, &f);
    if (!ok)
        *meldung = f;
    return ok;
}

int zthBefehl(const QStringList &arg)
{
    QString meldung;
    if (!auswertung_tool::OptionenPruefen(arg,
            { QStringLiteral("--kurve"), QStringLiteral("--leistung"), QStringLiteral("--ab"),
                QStringLiteral("--wurzel-fenster"), QStringLiteral("--puls"), QStringLiteral("--struktur"),
                QStringLiteral("--foster"), QStringLiteral("--cauer"), QStringLiteral("--toleranz"),
                QStringLiteral("--bootstrap"), QStringLiteral("--db"), QStringLiteral("--versuch"),
                QStringLiteral("--bauteil"), QStringLiteral("--zyklus"), QStringLiteral("--art"),
                QStringLiteral("--zeitbasis"), QStringLiteral("--einstellungen"),
                QStringLiteral("--passwort") },
            {}, &meldung))
        return fehler(meldung);
    const QString kurveDatei = auswertung_tool::Option(arg, QStringLiteral("--kurve"));
    const bool db = !auswertung_tool::Option(arg, QStringLiteral("--db")).isEmpty();
    // This is true when both sources or neither are given, e.g. --kurve a.csv together with --db
    // b.fdb is refused.
    if (kurveDatei.isEmpty() == !db)
        return fehler(QStringLiteral("genau eine Quelle angeben: --kurve DATEI oder --db DATEI.FDB"));
    ZthOptionen o;
    // The options first, so that a wrong one is refused before a long read.
    double leistung = 0;
    // Handed to GanzzahlOption as the value 0 that the help text allows besides the range of
    // draws.
    const long long keinIntervall = 0;
    if (!auswertung_tool::ZahlOption(
            arg, QStringLiteral("--leistung"), 0, 1e7, &leistung, &meldung, QStringLiteral("W"))
        || !auswertung_tool::ZahlOption(
            arg, QStringLiteral("--ab"), 0, 1e4, &o.ab, &meldung, QStringLiteral("s"))
        || !auswertung_tool::ZahlOption(
            arg, QStringLiteral("--puls"), 0, 1e4, &o.puls, &meldung, QStringLiteral("s"))
        || !auswertung_tool::ZahlOption(
            arg, QStringLiteral("--toleranz"), 0, 1e4, &o.toleranzT0, &meldung, QStringLiteral("K"))
        || !auswertung_tool::GanzzahlOption(arg, QStringLiteral("--bootstrap"),
            auswertung::kZthMindestZiehungen, 100000, &o.bootstrap, &meldung, &keinIntervall))
        return fehler(meldung);
    double p1 = 0, p2 = 0;
    const QString fenster = auswertung_tool::Option(arg, QStringLiteral("--wurzel-fenster"));
    // For example, "0.001:0.01" sets p1 = 0.001 and p2 = 0.01. The values "5", "1:2:3", "2:1",
    // "-1:3" and "1:20000" are all refused, since a and b stay false unless there are exactly two
    // parts.
    if (!fenster.isEmpty()) {
        const QStringList teile = fenster.split(QLatin1Char(':'));
        bool a = false, b = false;
        if (teile.size() == 2) {
            p1 = teile[0].toDouble(&a);
            p2 = teile[1].toDouble(&b);
        }
        if (!a || !b || !(p2 > p1) || !(p1 >= 0) || !(p2 <= 1e4))
            return fehler(QStringLiteral("--wurzel-fenster S1:S2 mit 0 ≤ S1 < S2 ≤ 10000 (Sekunden)."));
    }
    // A stored curve brings its own power, so --leistung is required only for --kurve.
    if (!db && !arg.contains(QStringLiteral("--leistung")))
        return fehler(QStringLiteral("--leistung W fehlt."));

    std::vector<double> t, T;
    ZthKurve kurve;
    if (db) {
        if (!ausDatenbank(arg, kurve, &meldung))
            return fehler(meldung);
        t = kurve.t;
        T = kurve.temp;
        o.leistung = kurve.leistung;
        o.wurzelP1 = kurve.wurzelP1;
        o.wurzelP2 = kurve.wurzelP2;
        // A --puls given on the command line keeps its parsed value; otherwise the stored pulse is
        // used.
        if (!arg.contains(QStringLiteral("--puls")))
            o.puls = kurve.puls;
        std::printf("Versuch %s, Prüfling %d, Zyklus %d, %s, P = %.3f W\n",
            auswertung_tool::Option(arg, QStringLiteral("--versuch")).toUtf8().constData(), kurve.bauteil,
            kurve.zyklus, kurve.zth ? "Zth-Kurve" : "Abkühlkurve", kurve.leistung);
    } else if (!kurveLesen(kurveDatei, t, T, &meldung)) {
        return fehler(meldung);
    }
    // Options given on the command line win over what the database says.
    if (arg.contains(QStringLiteral("--leistung")))
        o.leistung = leistung;
    if (!fenster.isEmpty()) {
        // The window moves the √t comparison only: the model fit keeps the start it has without
        // it (the stored window's start for a stored curve, else the first sample).
        if (!arg.contains(QStringLiteral("--ab"))) {
            // Computed from the window as it was before the override below. If wurzelP1 is not
            // above 0, the first positive time is taken, e.g. times 0, 1e-4, 2e-4 give 1e-4; with
            // no positive time, start keeps wurzelP1.
            double start = o.wurzelP1;
            if (!(start > 0))
                for (double ti : t)
                    if (ti > 0) {
                        start = ti;
                        break;
                    }
            o.ab = start;
        }
        // The new window is set only after ab has been fixed from the old start.
        o.wurzelP1 = p1;
        o.wurzelP2 = p2;
    }

    // The output files are opened before the evaluation: a target that cannot be written is
    // refused before the work, and none of them is replaced unless all are written.
    struct Ausgabe {
        QString name;
        std::unique_ptr<TSichereDatei> datei;
    };
    std::vector<Ausgabe> ausgaben;
    // Outputs are gathered in the fixed order foster, cauer, struktur, which is also the order
    // they are written in.
    for (const char *name : { "--foster", "--cauer", "--struktur" }) {
        const QString pfad = auswertung_tool::Option(arg, QString::fromLatin1(name));
        if (pfad.isEmpty())
            continue;
        Ausgabe a { QString::fromLatin1(name), std::make_unique<TSichereDatei>(pfad) };
        // If opening one fails, the command ends, and the files already opened are destroyed with
        // the vector.
        if (!a.datei->Oeffnen(&meldung))
            return fehler(meldung);
        ausgaben.push_back(std::move(a));
    }

    const ZthErgebnis e = auswertung::ZthAuswerten(t, T, o);
    if (!e.ok)
        return fehler(QString::fromStdString(e.fehler));

    std::printf("T(0) Modell: %.3f °C (90 %%: %.3f … %.3f), T(0) √t: %.3f °C, T_ref: %.3f °C\n", e.tj0,
        e.tj0U90, e.tj0O90, e.tj0Wurzel, e.tRef);
    if (e.rthBestimmt)
        std::printf("Rth_gesamt: %.5f K/W (90 %%: %.5f … %.5f)%s, Rth √t: %.5f K/W, Zth(Ende): %.5f K/W\n",
            e.rthGesamt, e.rthU90, e.rthO90, e.naeherungsweise ? " näherungsweise" : "", e.rthWurzel,
            e.zthEnde);
    else
        std::printf("Rth_gesamt: nicht bestimmt, mindestens %.5f K/W (Schätzung %.5f K/W), Rth √t: %.5f K/W, "
                    "Zth(Ende): %.5f K/W\n",
            e.rthU90, e.rthGesamt, e.rthWurzel, e.zthEnde);
    std::printf("Terme: %d, Rest RMS: %.4f K, extrapoliert: %.2f %%\n", e.terme, e.restRms,
        100 * e.extrapoliertAnteil);
    for (const auto &w : e.warnungen)
        std::printf("Warnung: %s\n", w.c_str());

    // Both --cauer and --struktur need the Cauer network, while a Foster-only request is still
    // written when e.cauer.ok is false.
    const bool netzGefragt = std::any_of(ausgaben.begin(), ausgaben.end(),
        [](const Ausgabe &a) { return a.name != QLatin1String("--foster"); });
    if (netzGefragt && !e.cauer.ok)
        return fehler(QString::fromStdString(e.cauer.meldung)
            + QStringLiteral(": Cauer-Netz und Strukturfunktion nicht bestimmbar, keine Datei geschrieben."));
    // Each file is written and passed to Bereitstellen first; Abschliessen is called on any file
    // only after all of them got that far.
    for (auto &a : ausgaben) {
        QByteArray inhalt;
        std::vector<std::vector<double>> z;
        if (a.name == QLatin1String("--foster")) {
            for (const auto &g : e.foster)
                z.push_back({ g.r, g.tau });
            inhalt = tabelle("R_K_W;tau_s", z);
        } else if (a.name == QLatin1String("--cauer")) {
            for (const auto &g : e.cauer.glieder)
                z.push_back({ g.r, g.c });
            inhalt = tabelle("R_K_W;C_Ws_K", z);
        } else {
            const auto &s = e.struktur;
            // summeR's length sets the row count; each row holds cumulative R, cumulative C, mid R
            // and the differential value.
            for (size_t k = 0; k < s.summeR.size(); ++k)
                z.push_back({ s.summeR[k], s.summeC[k], s.mitteR[k], s.differentiell[k] });
            inhalt = tabelle("R_summe_K_W;C_summe_Ws_K;R_mitte_K_W;K_Ws_K2", z);
        }
        if (!a.datei->Schreiben(inhalt) || !a.datei->Bereitstellen(&meldung))
            return fehler(meldung.isEmpty()
                    ? QStringLiteral("\"%1\" kann nicht geschrieben werden").arg(a.datei->Ziel())
                    : meldung);
    }
    for (auto &a : ausgaben)
        if (!a.datei->Abschliessen(&meldung))
            return fehler(meldung);
    // The results appear with %.6g, and rth_bestimmt is printed as 0 or 1 so the line stays
    // numeric.
    std::printf("RESULT zth rth_gesamt=%.6g rth_u90=%.6g rth_o90=%.6g rth_bestimmt=%d tj0=%.6g "
                "tj0_u90=%.6g tj0_o90=%.6g rth_gesamt_wurzel=%.6g tj0_wurzel=%.6g zth_ende=%.6g terme=%d "
                "rest_rms_k=%.4g extrapoliert_anteil=%.4g\n",
        e.rthGesamt, e.rthU90, e.rthO90, e.rthBestimmt ? 1 : 0, e.tj0, e.tj0U90, e.tj0O90, e.rthWurzel,
        e.tj0Wurzel, e.zthEnde, e.terme, e.restRms, e.extrapoliertAnteil);
    return 0;
}

// Anmelden runs during static initialisation of this translation unit; the flag passed last is
// false here, as it is for the three other commands but not for bericht.
const bool angemeldet = auswertung_tool::Anmelden({ "zth",
    "zth --kurve DATEI --leistung W [--ab S] [--wurzel-fenster S1:S2] [--puls S] [--struktur AUS.csv]\n"
    "    [--foster AUS.csv] [--cauer AUS.csv] [--toleranz K] [--bootstrap N]\n"
    "    --ab S: Werte vor S (Schaltvorgang) bleiben unbenutzt (Vorgabe: Beginn des gespeicherten\n"
    "    √t-Fensters, bei DATEI der erste Wert);\n"
    "    --wurzel-fenster S1:S2: Fenster der √t-Vergleichsanpassung (Vorgabe: t_min bis 10·t_min), es\n"
    "    ändert nur den √t-Vergleich; --bootstrap N: 0 (kein Intervall) oder 20 bis 100000 Ziehungen\n"
    "    (Vorgabe 100); höchstens 20000 Werte je Kurve; DATEI mit ; oder Tab und Dezimalkomma oder -punkt\n"
    "zth --db DATEI.FDB --versuch NR --bauteil N [--zyklus N|erste|letzte] [--art zth|normal]\n"
    "    [--zeitbasis Abkuehlkurve_T.csv] [und die Optionen oben]\n"
    "    Zth, Zeitkonstantenspektrum, Foster- und Cauer-Netz, Strukturfunktion einer Abkühlkurve\n"
    "    (DATEI: je Zeile Zeit in s und Sperrschichttemperatur in °C)",
    false, &zthBefehl });

} // namespace

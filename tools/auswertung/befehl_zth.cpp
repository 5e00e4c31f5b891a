// velka_auswertung zth: the thermal evaluation of one cooling curve, from a number file or from the
// database. Prints the results, writes the networks and structure functions on request, and ends
// with the line "RESULT zth …" (SI units: K/W, °C, s).
#include "befehle.h"
#include "datenbankzugang.h"
#include "tdmvelka.h"

#include "fbdatabase.h"
#include "zahlendatei.h"
#include "zeitbasis.h"
#include "zth.h"
#include "zthkurven.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

using auswertung::ZthErgebnis;
using auswertung::ZthOptionen;

int fehler(const QString &text)
{
    std::fprintf(stderr, "velka_auswertung zth: %s\n", text.toUtf8().constData());
    return 1;
}

// A number option; *ok false when it is given but not a number.
double zahlOption(const QStringList &arg, const QString &name, double vorgabe, bool *ok)
{
    const QString text = auswertung_tool::Option(arg, name);
    if (text.isEmpty())
        return vorgabe;
    bool gut = false;
    const double v = text.toDouble(&gut);
    if (!gut || !std::isfinite(v))
        *ok = false;
    return v;
}

bool schreiben(const QString &pfad, const std::string &kopf, const std::vector<std::vector<double>> &zeilen)
{
    std::ofstream aus(pfad.toStdString());
    if (!aus)
        return false;
    aus << kopf << '\n';
    char text[64];
    for (const auto &z : zeilen) {
        for (size_t k = 0; k < z.size(); ++k) {
            std::snprintf(text, sizeof text, "%.10g", z[k]);
            aus << (k ? ";" : "") << text;
        }
        aus << '\n';
    }
    return bool(aus);
}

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
    for (const QString &p : { QDir(dbDir.absolutePath() + QStringLiteral("/..")).filePath(name), dbDir.filePath(name),
             QDir(QCoreApplication::applicationDirPath()).filePath(name) })
        if (QFileInfo::exists(p))
            return QDir::cleanPath(p);
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// The curve of --db: opens the database read-only in use, reads the curve and closes again.
bool ausDatenbank(const QStringList &arg, ZthKurve &kurve, QString *meldung)
{
    const QString datei = auswertung_tool::Option(arg, QStringLiteral("--db"));
    const QString versuch = auswertung_tool::Option(arg, QStringLiteral("--versuch"));
    bool gut = false;
    const int bauteil = auswertung_tool::Option(arg, QStringLiteral("--bauteil")).toInt(&gut);
    if (versuch.isEmpty() || !gut || bauteil < 1) {
        *meldung = QStringLiteral("--db braucht --versuch NR und --bauteil N (ab 1).");
        return false;
    }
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
    const bool ok = key > 0 && ZthKurveLesen(db, key, bauteil, zyklus, art, zeitbasis, kurve, &f);
    if (!ok)
        *meldung = f;
    return ok;
}

int zthBefehl(const QStringList &arg)
{
    const QString kurveDatei = auswertung_tool::Option(arg, QStringLiteral("--kurve"));
    const bool db = !auswertung_tool::Option(arg, QStringLiteral("--db")).isEmpty();
    if (kurveDatei.isEmpty() == !db)
        return fehler(QStringLiteral("genau eine Quelle angeben: --kurve DATEI oder --db DATEI.FDB"));
    bool ok = true;
    ZthOptionen o;
    std::vector<double> t, T;
    ZthKurve kurve;
    if (db) {
        QString meldung;
        if (!ausDatenbank(arg, kurve, &meldung))
            return fehler(meldung);
        t = kurve.t;
        T = kurve.temp;
        o.leistung = kurve.leistung;
        o.wurzelP1 = kurve.wurzelP1;
        o.wurzelP2 = kurve.wurzelP2;
        o.puls = kurve.puls;
        std::printf("Versuch %s, Prüfling %d, Zyklus %d, %s, P = %.3f W\n",
            auswertung_tool::Option(arg, QStringLiteral("--versuch")).toUtf8().constData(), kurve.bauteil,
            kurve.zyklus, kurve.zth ? "Zth-Kurve" : "Abkühlkurve", kurve.leistung);
    } else {
        const auswertung::Zahlenzeilen z = auswertung::LiesZahlendatei(kurveDatei.toStdString(), 2);
        if (!z.fehler.empty())
            return fehler(QString::fromStdString(z.fehler));
        for (const auto &zeile : z.zeilen) {
            t.push_back(zeile[0]);
            T.push_back(zeile[1]);
        }
    }
    // Options given on the command line win over what the database says.
    o.leistung = zahlOption(arg, QStringLiteral("--leistung"), o.leistung, &ok);
    o.ab = zahlOption(arg, QStringLiteral("--ab"), o.ab, &ok);
    o.puls = zahlOption(arg, QStringLiteral("--puls"), o.puls, &ok);
    o.toleranzT0 = zahlOption(arg, QStringLiteral("--toleranz"), o.toleranzT0, &ok);
    o.bootstrap = int(zahlOption(arg, QStringLiteral("--bootstrap"), o.bootstrap, &ok));
    const QString fenster = auswertung_tool::Option(arg, QStringLiteral("--wurzel-fenster"));
    if (!fenster.isEmpty()) {
        const QStringList teile = fenster.split(QLatin1Char(':'));
        bool a = false, b = false;
        if (teile.size() == 2) {
            o.wurzelP1 = teile[0].toDouble(&a);
            o.wurzelP2 = teile[1].toDouble(&b);
        }
        if (!a || !b || !(o.wurzelP2 > o.wurzelP1) || !(o.wurzelP1 >= 0))
            return fehler(QStringLiteral("--wurzel-fenster S1:S2 mit 0 ≤ S1 < S2 (Sekunden)."));
    }
    if (!ok || o.bootstrap < 0)
        return fehler(QStringLiteral("eine Zahlenoption ist keine Zahl."));
    if (!db && auswertung_tool::Option(arg, QStringLiteral("--leistung")).isEmpty())
        return fehler(QStringLiteral("--leistung W fehlt."));

    const ZthErgebnis e = auswertung::ZthAuswerten(t, T, o);
    if (!e.ok)
        return fehler(QString::fromStdString(e.fehler));

    std::printf("T(0) Modell: %.3f °C (90 %%: %.3f … %.3f), T(0) √t: %.3f °C, T_ref: %.3f °C\n", e.tj0,
        e.tj0U90, e.tj0O90, e.tj0Wurzel, e.tRef);
    std::printf("Rth_gesamt: %.5f K/W (90 %%: %.5f … %.5f)%s, Rth √t: %.5f K/W, Zth(Ende): %.5f K/W\n",
        e.rthGesamt, e.rthU90, e.rthO90, e.naeherungsweise ? " näherungsweise" : "", e.rthWurzel, e.zthEnde);
    std::printf("Terme: %d, Rest RMS: %.4f K, extrapoliert: %.2f %%\n", e.terme, e.restRms,
        100 * e.extrapoliertAnteil);
    for (const auto &w : e.warnungen)
        std::printf("Warnung: %s\n", w.c_str());

    const QString fosterDatei = auswertung_tool::Option(arg, QStringLiteral("--foster"));
    if (!fosterDatei.isEmpty()) {
        std::vector<std::vector<double>> z;
        for (const auto &g : e.foster)
            z.push_back({ g.r, g.tau });
        if (!schreiben(fosterDatei, "R_K_W;tau_s", z))
            return fehler(QStringLiteral("\"%1\" kann nicht geschrieben werden.").arg(fosterDatei));
    }
    const QString cauerDatei = auswertung_tool::Option(arg, QStringLiteral("--cauer"));
    const QString strukturDatei = auswertung_tool::Option(arg, QStringLiteral("--struktur"));
    if ((!cauerDatei.isEmpty() || !strukturDatei.isEmpty()) && !e.cauer.ok)
        std::fprintf(stderr, "velka_auswertung zth: %s: Cauer-Netz und Strukturfunktion nicht geschrieben.\n",
            e.cauer.meldung.c_str());
    if (!cauerDatei.isEmpty() && e.cauer.ok) {
        std::vector<std::vector<double>> z;
        for (const auto &g : e.cauer.glieder)
            z.push_back({ g.r, g.c });
        if (!schreiben(cauerDatei, "R_K_W;C_Ws_K", z))
            return fehler(QStringLiteral("\"%1\" kann nicht geschrieben werden.").arg(cauerDatei));
    }
    if (!strukturDatei.isEmpty() && e.cauer.ok) {
        std::vector<std::vector<double>> z;
        const auto &s = e.struktur;
        for (size_t k = 0; k < s.summeR.size(); ++k)
            z.push_back({ s.summeR[k], s.summeC[k], s.mitteR[k], s.differentiell[k] });
        if (!schreiben(strukturDatei, "R_summe_K_W;C_summe_Ws_K;R_mitte_K_W;K_Ws_K2", z))
            return fehler(QStringLiteral("\"%1\" kann nicht geschrieben werden.").arg(strukturDatei));
    }
    std::printf("RESULT zth rth_gesamt=%.6g rth_u90=%.6g rth_o90=%.6g tj0=%.6g rth_gesamt_wurzel=%.6g "
                "tj0_wurzel=%.6g zth_ende=%.6g terme=%d rest_rms_k=%.4g extrapoliert_anteil=%.4g\n",
        e.rthGesamt, e.rthU90, e.rthO90, e.tj0, e.rthWurzel, e.tj0Wurzel, e.zthEnde, e.terme, e.restRms,
        e.extrapoliertAnteil);
    return 0;
}

const bool angemeldet = auswertung_tool::Anmelden({ "zth",
    "zth --kurve DATEI --leistung W [--ab S] [--wurzel-fenster S1:S2] [--puls S] [--struktur AUS.csv]\n"
    "    [--foster AUS.csv] [--cauer AUS.csv] [--toleranz K] [--bootstrap N]\n"
    "zth --db DATEI.FDB --versuch NR --bauteil N [--zyklus N|erste|letzte] [--art zth|normal]\n"
    "    [--zeitbasis Abkuehlkurve_T.csv] [und die Optionen oben]\n"
    "    Zth, Zeitkonstantenspektrum, Foster- und Cauer-Netz, Strukturfunktion einer Abkühlkurve\n"
    "    (DATEI: je Zeile Zeit in s und Sperrschichttemperatur in °C)",
    false, &zthBefehl });

} // namespace

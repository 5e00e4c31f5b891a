// velka_auswertung weibull / lebensmodell: the Weibull fit of cycles to failure with suspensions,
// and the lifetime model across temperature swings, from a number file or from stored tests.

#include "befehle.h"
#include "datenbankzugang.h"
#include "tdmvelka.h"
#include "fbdatabase.h"
#include "lebensdauerdaten.h"
#include "weibull.h"
#include "weibull_lebensmodell.h"
#include "zahlendatei.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace auswertung;

// Prints the text under the command's name on stderr and returns 1, so a caller can return its
// result directly as the exit code.
int fehler(const char *befehl, const std::string &text)
{
    std::fprintf(stderr, "velka_auswertung %s: %s\n", befehl, text.c_str());
    return 1;
}

// Uses up to 12 significant digits, so 1234567.891 prints unchanged. NaN and infinities print as
// "nan", which keeps each RESULT field a single token.
std::string zahl(double v)
{
    if (!std::isfinite(v))
        return "nan";
    char b[64];
    std::snprintf(b, sizeof b, "%.12g", v);
    return b;
}

// Accepts only exactly 1 (failed) or 0 (suspended) and sets ausfall accordingly. Any other value,
// such as 0.5 or 2, returns false and leaves ausfall unchanged.
bool ausfallMarke(double wert, bool &ausfall)
{
    if (wert == 1) {
        ausfall = true;
        return true;
    }
    if (wert == 0) {
        ausfall = false;
        return true;
    }
    return false;
}

// The reported line is the reader's current row, which is the row that held the bad mark.
std::string ausfallMarkeFehler(const Zahlenleser &leser)
{
    return "Zeile " + std::to_string(leser.zeile())
        + ": die Ausfallmarke muss 1 (ausgefallen) oder 0 (ausgesetzt) sein";
}

// Opens a database file with the embedded engine (never creates one).
bool geraeteAusDb(const QStringList &argumente, const char *befehl, LebensdauerDaten &daten, int &exitCode)
{
    // Every --versuch given is collected, and at least one is required when the data comes from
    // the database.
    const QStringList versuche = auswertung_tool::Optionen(argumente, QStringLiteral("--versuch"));
    if (versuche.isEmpty()) {
        exitCode = fehler(befehl, "--db braucht mindestens ein --versuch NR");
        return false;
    }
    TDatenbankZugang zugang;
    QString meldung;
    if (!zugang.Oeffnen(argumente, &meldung)) {
        exitCode = fehler(befehl, meldung.toStdString());
        return false;
    }
    FbDatabase &db = zugang.dm().Db();
    QVector<qint32> keys;
    for (const QString &v : versuche) {
        // A key of 0 or below means not found; the first unknown test stops the command before any
        // data is loaded.
        const qint32 k = LebensdauerVersuchSuchen(db, v);
        if (k <= 0) {
            exitCode = fehler(befehl, "Versuch \"" + v.toStdString() + "\" nicht gefunden");
            return false;
        }
        keys << k;
    }
    // All found keys are loaded in one call; an error text in the result aborts before anything is
    // printed.
    daten = LebensdauerdatenLaden(db, keys);
    if (!daten.fehler.isEmpty()) {
        exitCode = fehler(befehl, "Lesen der Messdaten: " + daten.fehler.toStdString());
        return false;
    }
    // The device table goes to stdout before the fit: one row per device with test, two-digit
    // component number, temperature swing, peak junction temperature, cycles and the source of the
    // failure decision.
    std::printf("Versuch;Bauteil;dTj_K;Tj_max_C;Zyklen;Status\n");
    for (const auto &g : daten.geraete)
        std::printf("%s;%02d;%s;%s;%s;%s\n", g.versuchsnr.toUtf8().constData(), g.bauteilnr,
            zahl(g.deltaTj).c_str(), zahl(g.tjMax).c_str(), zahl(g.entscheidung.zyklen).c_str(),
            AusfallquelleText(g.entscheidung.quelle));
    // exitCode is set only on the false paths; on success the caller's value stays as it was.
    return true;
}

int weibullBefehl(const QStringList &argumente)
{
    std::vector<double> zyklen;
    std::vector<bool> ausfall;
    QString meldung;
    if (!auswertung_tool::OptionenPruefen(argumente,
            { QStringLiteral("--datei"), QStringLiteral("--intervalle"), QStringLiteral("--db"), QStringLiteral("--versuch"),
                QStringLiteral("--einstellungen"), QStringLiteral("--passwort") },
            {}, &meldung))
        return fehler("weibull", meldung.toStdString());
    WeibullOptionen optionen;
    const QString datei = auswertung_tool::Option(argumente, QStringLiteral("--datei"));
    const QString intervalle = auswertung_tool::Option(argumente, QStringLiteral("--intervalle"));
    // --intervalle is tested first, so it wins over --datei and --db when several are given;
    // --datei in turn wins over --db.
    if (!intervalle.isEmpty()) {
        // "von;bis" a line: a failure between two looks; bis empty: suspended at von; von = bis: an
        // exact failure; von = 0: failed before the first look.
        Zahlenleser leser(intervalle.toStdString(), 1);
        // Counts data records apart from the file line; the error message names both.
        long satz = 0;
        while (leser.Naechste()) {
            ++satz;
            const auto &r = leser.felder();
            const double von = r[0];
            if (r.size() < 2) {
                zyklen.push_back(von);
                ausfall.push_back(false);
                // NaN marks a device with no lower interval end. The three vectors grow together,
                // keeping one entry per device.
                optionen.intervallUnten.push_back(std::nan(""));
                continue;
            }
            const double bis = r[1];
            // Negated comparisons make NaN fail as well. For example, 100;50 is refused (bis <
            // von), 0;0 is refused (bis is not above 0), and 0;80 is a failure before the first
            // look, found at 80.
            if (!(von >= 0) || !(bis > 0) || bis < von)
                return fehler("weibull",
                    "Datensatz " + std::to_string(satz) + " (Zeile " + std::to_string(leser.zeile())
                        + "): \"von;bis\" braucht 0 ≤ von ≤ bis und bis > 0");
            zyklen.push_back(bis);
            ausfall.push_back(true);
            // A record of 120;120 is an exact failure at 120 and gets NaN; 100;150 fails at 150
            // with lower end 100.
            optionen.intervallUnten.push_back(von == bis ? std::nan("") : von);
        }
        if (!leser.fehler().empty())
            return fehler("weibull", leser.fehler());
    } else if (!datei.isEmpty()) {
        // In this path no interval ends are pushed, so optionen.intervallUnten stays empty.
        Zahlenleser leser(datei.toStdString(), 2);
        while (leser.Naechste()) {
            bool a = false;
            if (!ausfallMarke(leser.felder()[1], a))
                return fehler("weibull", ausfallMarkeFehler(leser));
            zyklen.push_back(leser.felder()[0]);
            ausfall.push_back(a);
        }
        if (!leser.fehler().empty())
            return fehler("weibull", leser.fehler());
    } else if (argumente.contains(QStringLiteral("--db"))) {
        LebensdauerDaten daten;
        int code = 0;
        if (!geraeteAusDb(argumente, "weibull", daten, code))
            return code;
        for (const auto &g : daten.geraete) {
            zyklen.push_back(g.entscheidung.zyklen);
            ausfall.push_back(g.entscheidung.ausfall);
            // For stored tests, the lower interval end is taken from the device's decision as it
            // stands.
            optionen.intervallUnten.push_back(g.entscheidung.von);
        }
    } else {
        return fehler("weibull", "--datei DATEI, --intervalle DATEI oder --db DATEI.FDB --versuch NR angeben");
    }
    // All three sources arrive here with parallel vectors of cycles and failure marks.
    const auto a = WeibullEinzelgruppe(zyklen, ausfall, optionen);
    if (!a.ok())
        return fehler("weibull", a.fit.fehler);
    std::printf("Geräte %d, Ausfälle %d, ausgesetzt %d\n", a.n, a.ausfaelle, a.aussetzer);
    std::printf("Form     %s  (90 %%: %s … %s, LR %s … %s)\n", zahl(a.form.wert).c_str(),
        zahl(a.form.unten).c_str(), zahl(a.form.oben).c_str(), zahl(a.formLR.unten).c_str(),
        zahl(a.formLR.oben).c_str());
    std::printf("Skala    %s  (90 %%: %s … %s, LR %s … %s)\n", zahl(a.skala.wert).c_str(),
        zahl(a.skala.unten).c_str(), zahl(a.skala.oben).c_str(), zahl(a.skalaLR.unten).c_str(),
        zahl(a.skalaLR.oben).c_str());
    std::printf("B10      %s  (90 %%: %s … %s, LR %s … %s)\n", zahl(a.b10.wert).c_str(),
        zahl(a.b10.unten).c_str(), zahl(a.b10.oben).c_str(), zahl(a.b10LR.unten).c_str(),
        zahl(a.b10LR.oben).c_str());
    // One stdout line of key=value tokens. Unlike the lines above, it carries only the
    // likelihood-ratio bounds of B10, not those of form and skala.
    std::printf("RESULT weibull n=%d ausfaelle=%d form=%s form_u90=%s form_o90=%s skala=%s skala_u90=%s "
                "skala_o90=%s b10=%s b10_u90=%s b10_o90=%s b10_lr_u90=%s b10_lr_o90=%s loglik=%s\n",
        a.n, a.ausfaelle, zahl(a.form.wert).c_str(), zahl(a.form.unten).c_str(), zahl(a.form.oben).c_str(),
        zahl(a.skala.wert).c_str(), zahl(a.skala.unten).c_str(), zahl(a.skala.oben).c_str(),
        zahl(a.b10.wert).c_str(), zahl(a.b10.unten).c_str(), zahl(a.b10.oben).c_str(),
        zahl(a.b10LR.unten).c_str(), zahl(a.b10LR.oben).c_str(), zahl(a.fit.loglik).c_str());
    return 0;
}

int lebensmodellBefehl(const QStringList &argumente)
{
    QString meldung;
    // The second list holds the switches --tj, --ton and --tj-min, which are read below with
    // HatSchalter rather than as values.
    if (!auswertung_tool::OptionenPruefen(argumente,
            { QStringLiteral("--datei"), QStringLiteral("--db"), QStringLiteral("--versuch"),
                QStringLiteral("--einstellungen"), QStringLiteral("--passwort"), QStringLiteral("--fest-q"),
                QStringLiteral("--fest-p") },
            { QStringLiteral("--tj"), QStringLiteral("--ton"), QStringLiteral("--tj-min") }, &meldung))
        return fehler("lebensmodell", meldung.toStdString());
    LebensmodellOptionen opt;
    opt.mitTemperatur = auswertung_tool::HatSchalter(argumente, QStringLiteral("--tj"));
    opt.mitPulsdauer = auswertung_tool::HatSchalter(argumente, QStringLiteral("--ton"));
    // Q in K (activation energy over Boltzmann's constant), p the exponent of t_on
    if (!auswertung_tool::ZahlOption(argumente, QStringLiteral("--fest-q"), -1e6, 1e6, &opt.festTemperatur,
            &meldung, QStringLiteral("K"))
        || !auswertung_tool::ZahlOption(argumente, QStringLiteral("--fest-p"), -100, 100, &opt.festPulsdauer, &meldung))
        return fehler("lebensmodell", meldung.toStdString());

    std::vector<LebensdauerEinheit> einheiten;
    const QString datei = auswertung_tool::Option(argumente, QStringLiteral("--datei"));
    if (!datei.isEmpty()) {
        // The row width follows the switches: 3 fields always, 4 with --tj or --ton, 5 with both.
        // Tj comes before t_on, so with --ton alone a row is ΔTj;N;mark;t_on.
        const int felder = 3 + (opt.mitTemperatur ? 1 : 0) + (opt.mitPulsdauer ? 1 : 0);
        Zahlenleser leser(datei.toStdString(), felder);
        while (leser.Naechste()) {
            const auto &r = leser.felder();
            LebensdauerEinheit e;
            e.deltaTj = r[0];
            e.zyklen = r[1];
            if (!ausfallMarke(r[2], e.ausfall))
                return fehler("lebensmodell", ausfallMarkeFehler(leser));
            int f = 3;
            // tjKelvin and ton are written only when their switch is given; otherwise they keep
            // LebensdauerEinheit's defaults.
            if (opt.mitTemperatur)
                e.tjKelvin = r[f++];
            if (opt.mitPulsdauer)
                e.ton = r[f++];
            einheiten.push_back(e);
        }
        if (!leser.fehler().empty())
            return fehler("lebensmodell", leser.fehler());
    } else if (argumente.contains(QStringLiteral("--db"))) {
        LebensdauerDaten daten;
        int code = 0;
        if (!geraeteAusDb(argumente, "lebensmodell", daten, code))
            return code;
        // --tj-min is handed to each device's einheit(), which decides what it changes.
        const bool tjMin = auswertung_tool::HatSchalter(argumente, QStringLiteral("--tj-min"));
        for (const auto &g : daten.geraete)
            einheiten.push_back(g.einheit(tjMin));
    } else {
        return fehler("lebensmodell", "--datei DATEI oder --db DATEI.FDB --versuch NR … angeben");
    }
    const auto m = LebensmodellAnpassen(einheiten, opt);
    if (!m.ok)
        return fehler("lebensmodell", m.fehler);
    std::printf("Geräte %d, Ausfälle %d, Prüfbedingungen %d\n", m.n, m.ausfaelle, m.einstellungen);
    // A fixed coefficient prints "fest" in place of its standard error and interval.
    for (const auto &k : m.koeffizienten)
        std::printf("%-5s %s  %s\n", k.name.c_str(), zahl(k.wert).c_str(),
            k.fest ? "fest"
                   : ("± " + zahl(k.se) + " (90 %: " + zahl(k.unten) + " … " + zahl(k.oben) + ")").c_str());
    std::printf("RESULT lebensmodell n=%d ausfaelle=%d exponent=%s exponent_u90=%s exponent_o90=%s form=%s "
                "loglik=%s\n",
        m.n, m.ausfaelle, zahl(m.exponent.wert).c_str(), zahl(m.exponent.unten).c_str(),
        zahl(m.exponent.oben).c_str(), zahl(m.form).c_str(), zahl(m.fit.loglik).c_str());
    return 0;
}

const bool angemeldetWeibull = auswertung_tool::Anmelden({ "weibull",
    "weibull --datei DATEI | --intervalle DATEI | --db DATEI.FDB --versuch NR [--versuch NR …]\n"
    "    Weibull-Anpassung der Zyklen bis zum Ausfall mit ausgesetzten Geräten: Form, Skala, B10 mit\n"
    "    90-%-Vertrauensbereichen. --datei: je Gerät Zyklen und Ausfallmarke (1 ausgefallen, 0 ausgesetzt).\n"
    "    --intervalle: je Gerät \"von;bis\", ausgefallen zwischen zwei Prüfungen (von = bis: genau bei;\n"
    "    bis leer: ausgesetzt bei von). Aus der Datenbank zählt ein Lebensende als Ausfall zwischen der\n"
    "    letzten Prüfung unter und der ersten auf oder über der Grenze.",
    false, &weibullBefehl });
// Both commands register from this file, each with its own flag so the two initialisations stay
// separate.
const bool angemeldetLebensmodell = auswertung_tool::Anmelden({ "lebensmodell",
    "lebensmodell --datei DATEI [--tj] [--ton] [--fest-q Q] [--fest-p P]\n"
    "             | --db DATEI.FDB --versuch NR … [--tj [--tj-min]] [--ton]\n"
    "    Lebensdauermodell über mehrere Temperaturhübe: N = A·ΔTj^−n [·exp(Q/Tj)] [·t_on^p].\n"
    "    DATEI: je Gerät ΔTj (K), Zyklen, Ausfallmarke [, Tj (K)] [, t_on (s)]; nicht bestimmbare\n"
    "    Terme werden mit --fest-q/--fest-p festgehalten.",
    false, &lebensmodellBefehl });

} // namespace

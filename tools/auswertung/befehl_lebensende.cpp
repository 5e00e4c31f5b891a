// velka_auswertung lebensende: end of life of one device and one quantity from a file of stored
// cycles ("cycle;value" a line).

#include "befehle.h"

#include "lebensende.h"
#include "zahlendatei.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

std::optional<double> zahl(const QString &text)
{
    bool ok = false;
    const double w = text.toDouble(&ok);
    if (!ok || !std::isfinite(w))
        return std::nullopt;
    return w;
}

// Rounds a cycle estimate to the nearest whole cycle, half away from zero, so 1234.5 prints as
// 1235; an absent value prints as "-".
QString zyklus(const std::optional<double> &z)
{
    return z ? QString::number(std::llround(*z)) : QStringLiteral("-");
}

int lebensendeBefehl(const QStringList &argumente)
{
    QString meldung;
    // The options are checked first, so a wrong option is reported before the data file is read.
    if (!auswertung_tool::OptionenPruefen(argumente,
            { QStringLiteral("--datei"), QStringLiteral("--grenze-prozent"), QStringLiteral("--referenz"),
                QStringLiteral("--r"), QStringLiteral("--h") },
            {}, &meldung)) {
        std::fprintf(stderr, "lebensende: %s\n", qPrintable(meldung));
        return 1;
    }
    const QString datei = auswertung_tool::Option(argumente, QStringLiteral("--datei"));
    if (datei.isEmpty()) {
        std::fprintf(stderr, "lebensende: --datei fehlt\n");
        return 1;
    }
    auswertung::LebensendeOptionen opt;
    // Each entry ties an option to the value it fills and a lower bound; minErlaubt says whether
    // the bound itself is accepted.
    struct Zahloption {
        const char *name;
        double *ziel;
        double min;
        bool minErlaubt;
    };
    // --referenz is read into this local rather than into opt, so opt.referenz keeps its default
    // unless the option is given.
    double referenz = 0;
    bool mitReferenz = argumente.contains(QStringLiteral("--referenz"));
    const Zahloption zahloptionen[] = {
        { "--grenze-prozent", &opt.grenzeProzent, 0.0, false },
        { "--referenz", &referenz, 0.0, false },
        { "--r", &opt.rProzentJeZyklus, 0.0, true },
        { "--h", &opt.hSigma, 0.0, false },
    };
    for (const auto &z : zahloptionen) {
        if (!argumente.contains(QString::fromLatin1(z.name)))
            continue;
        const auto w = zahl(auswertung_tool::Option(argumente, QString::fromLatin1(z.name)));
        // Negating the tests also rejects an empty result. For example, --grenze-prozent 0 is
        // refused because it equals the bound and minErlaubt is false, --r 0 is accepted, and --h
        // -1 is refused. The message says "ab" for an inclusive bound and "über" for an exclusive
        // one.
        if (!w || *w < z.min || (*w == z.min && !z.minErlaubt)) {
            std::fprintf(stderr, "lebensende: %s braucht eine Zahl %s %g\n", z.name,
                z.minErlaubt ? "ab" : "über", z.min);
            return 1;
        }
        *z.ziel = *w;
    }
    if (mitReferenz)
        opt.referenz = referenz;

    // streamed: two numbers a row are kept, nothing else of the file
    std::vector<double> zyklen, werte;
    auswertung::Zahlenleser leser(datei.toStdString(), 2);
    // The loop ends when Naechste returns false; whether that was the end of the file or a read
    // error is told apart by fehler() below.
    while (leser.Naechste()) {
        zyklen.push_back(leser.felder()[0]);
        werte.push_back(leser.felder()[1]);
    }
    if (!leser.fehler().empty()) {
        std::fprintf(stderr, "lebensende: %s\n", leser.fehler().c_str());
        return 1;
    }
    const auto e = auswertung::BewerteLebensende(zyklen, werte, opt);
    // An evaluation without an error text but with zero usable values still fails; the message
    // then reads "keine Messwerte".
    if (!e.fehler.empty() || e.werte == 0) {
        std::fprintf(stderr, "lebensende: %s (%s)\n", e.fehler.empty() ? "keine Messwerte" : e.fehler.c_str(),
            qPrintable(datei));
        return 1;
    }
    std::printf("Referenz %.6g%s, Grenzwert +%.3g %%, %d Werte (%d fehlend), %zu Blöcke zu %d Werten, "
                "Streuung %.3g %% je Wert, h %.3g %%\n",
        e.referenz, e.referenzAusEinlauf ? " (Median der ersten Werte)" : "", e.grenzeProzent, e.werte, e.fehlend,
        e.bloecke.size(), e.blockWerte, e.rauschenProzent, e.hProzent);
    std::printf("%s\n", auswertung::LebensendeText(e).c_str());
    // Maps the state to its token on the RESULT line; a state not named here prints as
    // zu_wenig_daten.
    const char *zustand = e.zustand == auswertung::LebensendeZustand::Gesund ? "gesund"
        : e.zustand == auswertung::LebensendeZustand::Verschleiss            ? "verschleiss"
        : e.zustand == auswertung::LebensendeZustand::Ende                   ? "ende"
                                                                             : "zu_wenig_daten";
    // Each cycle field goes through zyklus(), so an estimate that could not be made appears as
    // "-", keeping every field one token.
    std::printf("RESULT lebensende zustand=%s beginn=%s alarm=%s prognose=%s prognose_u90=%s prognose_o90=%s "
                "grenze_erreicht=%s zuvor_unter=%s spruenge=%zu fehlende_werte=%d\n",
        zustand, qPrintable(zyklus(e.beginn)), qPrintable(zyklus(e.alarm)), qPrintable(zyklus(e.prognose)),
        qPrintable(zyklus(e.prognoseU90)), qPrintable(zyklus(e.prognoseO90)),
        qPrintable(zyklus(e.grenzeErreicht)), qPrintable(zyklus(e.letzterUnter)), e.spruenge.size(),
        e.fehlendeWerte);
    return 0;
}

const bool angemeldet = auswertung_tool::Anmelden({ "lebensende",
    "lebensende --datei DATEI [--grenze-prozent P] [--referenz WERT] [--r R] [--h H]\n"
    "    Lebensende eines Prüflings aus \"Zyklus;Wert\" je Zeile (Trenner ; oder Tab mit Dezimalkomma\n"
    "    oder -punkt, sonst , oder Leerzeichen; 0 =\n"
    "    fehlender Wert). P: Grenzwert als Anstieg in % über der Referenz (Vorgabe 5); ohne --referenz\n"
    "    gilt der Median der ersten Werte. R: erlaubte gesunde Drift in % je Zyklus, H: Alarmschwelle in\n"
    "    Standardfehlern der eigenen Streuung (mindestens ein Anteil der Grenze).",
    false, &lebensendeBefehl });

} // namespace

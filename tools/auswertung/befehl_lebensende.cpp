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

QString zyklus(const std::optional<double> &z)
{
    return z ? QString::number(std::llround(*z)) : QStringLiteral("-");
}

int lebensendeBefehl(const QStringList &argumente)
{
    QString meldung;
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
    struct Zahloption {
        const char *name;
        double *ziel;
        double min;
        bool minErlaubt;
    };
    double referenz = 0;
    bool mitReferenz = argumente.contains(QStringLiteral("--referenz"));
    const Zahloption zahloptionen[] = {
        { "--grenze-prozent", &opt.grenzeProzent, 0.0, false },
        { "--referenz", &referenz, 0.0, false },
        { "--r", &opt.rProzentJe100k, 0.0, true },
        { "--h", &opt.hProzent, 0.0, false },
    };
    for (const auto &z : zahloptionen) {
        if (!argumente.contains(QString::fromLatin1(z.name)))
            continue;
        const auto w = zahl(auswertung_tool::Option(argumente, QString::fromLatin1(z.name)));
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
    while (leser.Naechste()) {
        zyklen.push_back(leser.felder()[0]);
        werte.push_back(leser.felder()[1]);
    }
    if (!leser.fehler().empty()) {
        std::fprintf(stderr, "lebensende: %s\n", leser.fehler().c_str());
        return 1;
    }
    const auto e = auswertung::BewerteLebensende(zyklen, werte, opt);
    if (!e.fehler.empty()) {
        std::fprintf(stderr, "lebensende: %s (%s)\n", e.fehler.c_str(), qPrintable(datei));
        return 1;
    }
    std::printf("Referenz %.6g%s, Grenzwert +%.3g %%, %d Werte (%d fehlend), %zu Blöcke\n", e.referenz,
        e.referenzAusEinlauf ? " (Median des Einlaufs)" : "", e.grenzeProzent, e.werte, e.fehlend,
        e.bloecke.size());
    std::printf("%s\n", auswertung::LebensendeText(e).c_str());
    const char *zustand = e.zustand == auswertung::LebensendeZustand::Gesund ? "gesund"
        : e.zustand == auswertung::LebensendeZustand::Verschleiss            ? "verschleiss"
                                                                             : "ende";
    std::printf("RESULT lebensende zustand=%s beginn=%s prognose=%s prognose_u90=%s prognose_o90=%s "
                "grenze_erreicht=%s\n",
        zustand, qPrintable(zyklus(e.beginn)), qPrintable(zyklus(e.prognose)),
        qPrintable(zyklus(e.prognoseU90)), qPrintable(zyklus(e.prognoseO90)),
        qPrintable(zyklus(e.grenzeErreicht)));
    return 0;
}

const bool angemeldet = auswertung_tool::Anmelden({ "lebensende",
    "lebensende --datei DATEI [--grenze-prozent P] [--referenz WERT] [--r R] [--h H]\n"
    "    Lebensende eines Prüflings aus \"Zyklus;Wert\" je Zeile (Trenner ; oder Tab mit Dezimalkomma\n"
    "    oder -punkt, sonst , oder Leerzeichen; 0 =\n"
    "    fehlender Wert). P: Grenzwert als Anstieg in % über der Referenz (Vorgabe 5); ohne --referenz\n"
    "    gilt der Median des Einlaufs. R: erlaubte Drift in % je 100 000 Zyklen, H: Alarmschwelle in %.",
    false, &lebensendeBefehl });

} // namespace

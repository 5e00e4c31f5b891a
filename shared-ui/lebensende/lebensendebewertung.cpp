/*
 * Evaluates the end of life of every device of a stored test in one pass over its rows. Regular
 * cycle rows (event 4) are collected per device number into one cycle series and one value series
 * per watched quantity. Each series is then passed to auswertung::BewerteLebensende with options
 * made from the test header and the detector settings. On any false return `aus` is empty, because
 * results are added only after all rows are read.
 */
#include "lebensendebewertung.h"

#include "chartdaten.h"
#include "fbdatabase.h"
#include "lebensendegroessen.h"
#include "messdatenleser.h"
#include "versuchskopf.h"

#include <array>
#include <cmath>

bool LebensendeVersuchBewerten(FbDatabase &db, const TVersuchskopfDaten &kopf, std::vector<TLebensendeBauteil> &aus,
    QString *fehler, const std::function<bool(long zeilen)> &fortschritt)
{
    aus.clear();
    const auto &groessen = LebensendeGroessen();
    struct Reihen {
        std::vector<double> zyklen;
        std::vector<std::vector<double>> werte;
    };
    // Indexed directly by device number; slot 0 is never filled.
    std::array<Reihen, MaxBauteilNr + 1> je {};
    TMessdatenLeser leser(db);
    if (!leser.oeffnen(kopf.AUFTRAGKEY)) {
        *fehler = leser.fehler();
        return false;
    }
    TChartZeile z;
    long zeilen = 0;
    while (leser.naechste(z)) {
        // The progress callback runs every 20 000 rows read, counting rows of every event.
        if (++zeilen % 20000 == 0 && fortschritt && !fortschritt(zeilen)) {
            leser.schliessen();
            *fehler = QStringLiteral("Abgebrochen");
            return false;
        }
        if (z.EREIGNIS != 4 || z.BAUTEILNR < 1 || z.BAUTEILNR > MaxBauteilNr)
            continue;
        Reihen &r = je[size_t(z.BAUTEILNR)];
        // Filled on a device's first row: one value series per quantity, in the order of
        // LebensendeGroessen.
        if (r.werte.empty())
            r.werte.resize(size_t(groessen.size()));
        r.zyklen.push_back(z.ZYKLUSNR);
        for (int g = 0; g < groessen.size(); ++g)
            r.werte[size_t(g)].push_back(z.Geraet[size_t(groessen.at(g).chartWert)]);
    }
    *fehler = leser.fehler();
    leser.schliessen();
    if (!fehler->isEmpty())
        return false;
    // The settings are read once and shared by all devices.
    const TLebensendeEinstellungen einst = LebensendeEinstellungenLesen();
    for (int n = 1; n <= MaxBauteilNr; ++n) {
        const Reihen &r = je[size_t(n)];
        if (r.zyklen.empty())
            continue;
        TLebensendeBauteil b;
        b.bauteil = n;
        for (int g = 0; g < groessen.size(); ++g)
            b.ergebnisse.push_back(auswertung::BewerteLebensende(
                r.zyklen, r.werte[size_t(g)], LebensendeOptionenFuer(kopf, g, n, einst)));
        aus.push_back(std::move(b));
    }
    return true;
}

auswertung::GeraetLebensende LebensendeGeraet(const TLebensendeBauteil &b, const TVersuchskopfDaten &kopf)
{
    // Combines the per-quantity results with the list of quantities chosen for this test.
    return auswertung::EntscheideGeraetLebensende(b.ergebnisse, LebensendeWahlListe(LebensendeGroessenWahl(kopf)));
}

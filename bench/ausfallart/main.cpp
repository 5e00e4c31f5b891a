// ausfallart: the failure-mode evaluation on the bench simulator's own devices. A population of
// devices of the IGBT module (the simulator's Cauer ladder of its layers, every resistance spread per
// device), each with a failure mode drawn in turn (die attach, system solder, bond wires, thermal
// interface, both a solder layer and the bond wires, none) and seeded; each measured five times when
// new and five times at its end (damage 1.0 … 1.2 of its drawn life) with a thermal-impedance
// measurement of the simulator's model, its forward voltage at the start of every load phase as the
// trend. The curves come from the simulator's device model directly, not through a recorded run.
//
//   ausfallart [--geraete N] [--seed S]
//
// Prints the confusion table (rows: the true mode, columns: the verdict) and as its last line
// RESULT ausfallart devices=… correct=… confusions=… unveraendert_false=… correct_prozent=… sekunden=…
// (unveraendert_false: devices that changed but were judged "unverändert").

#include "ausfallart_population.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

int main(int argc, char **argv)
{
    int geraete = 240;
    unsigned long long seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--geraete"))
            geraete = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "unbekannte Option %s\n", argv[i]);
            return 1;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    using benchsim::FailureMode;
    const FailureMode arten[] = { FailureMode::DieAttach, FailureMode::SystemSolder, FailureMode::BondWire,
        FailureMode::Interface, FailureMode::Mixed, FailureMode::None };
    const char *spalten[] = { "chiplot", "systemlot", "bonddraht", "waermeleitschicht", "gemischt",
        "unveraendert", "zu_wenig_kurven" };
    std::mt19937_64 zufall(seed);
    std::map<std::string, std::map<std::string, int>> tafel;
    int richtig = 0, verwechselt = 0, unveraendertFalsch = 0;
    for (int i = 0; i < geraete; ++i) {
        const FailureMode art = arten[i % 6];
        const double ende = std::uniform_real_distribution<double>(1.0, 1.2)(zufall);
        const ausfallart_population::Geraet g = ausfallart_population::Simuliere(zufall(), art, ende);
        const auswertung::Ausfallart a = ausfallart_population::Bewerte(g);
        const std::string wahr = benchsim::failureModeKey(g.mode);
        const std::string urteil = auswertung::VerdiktSchluessel(a.verdikt);
        ++tafel[wahr][urteil];
        if (wahr == urteil)
            ++richtig;
        else {
            ++verwechselt;
            if (urteil == "unveraendert")
                ++unveraendertFalsch;
            std::printf("Gerät %d: %s (%s) als %s %s gelesen, ΔR %.4f K/W (%.1f %% des Pfads), Vf %+.2f %%, %g Zyklen\n", i,
                wahr.c_str(), g.schicht.c_str(), urteil.c_str(), a.schicht.c_str(), a.deltaR, a.deltaRProzentPfad,
                a.vfAnstiegProzent, g.zyklen);
        }
    }
    std::printf("Verwechslungstafel (Zeilen: wahre Ausfallart, Spalten: Urteil):\n%-18s", "");
    for (const char *s : spalten)
        std::printf(" %9.9s", s);
    std::printf("\n");
    for (const char *z : spalten) {
        if (!tafel.count(z))
            continue;
        std::printf("%-18s", z);
        for (const char *s : spalten)
            std::printf(" %9d", tafel[z][s]);
        std::printf("\n");
    }
    const double sek = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("RESULT ausfallart devices=%d correct=%d confusions=%d unveraendert_false=%d correct_prozent=%.1f "
                "sekunden=%.0f\n",
        geraete, richtig, verwechselt, unveraendertFalsch, 100.0 * richtig / std::max(1, geraete), sek);
    return 0;
}

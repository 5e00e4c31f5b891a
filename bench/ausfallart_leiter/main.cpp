// ausfallart_leiter: the failure-mode evaluation on exact Cauer ladders. Devices of the IGBT module's
// layer table (every resistance drawn 0.6 … 1.6 times the table's), one layer's resistance raised by
// 5 … 50 % (or none), their cooling curves exact (ladder → Foster in rational arithmetic), five before
// and five after, clean and with Gaussian noise; the evaluation must name the layer that changed.
//
//   ausfallart_leiter [--faelle N] [--unveraendert U] [--seed S] [--rauschen K] [--anteil A]
//
// N cases per layer and change (default 20) plus U unchanged devices (default 4·N); the changed layer holds at
// least A of the path (default 0.15; 0 keeps the drawn share). Prints the confusion table of the
// noisy cases (rows: the changed layer, columns: the layer named, "unv." for unchanged), the hit rate
// per change, the ΔR error for changes from 20 % on, then the clean cases, and as its last line
// RESULT ausfallart_leiter faelle=… treffer_prozent_ab10=… unveraendert_prozent=… sauber_treffer=…
//        sauber_faelle=… delta_r_fehler_max_prozent_ab20=… sekunden=…

#include "leiter_fixtures.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    int faelle = 20;
    unsigned long long seed = 1;
    int unveraendertFaelle = -1;
    double rauschen = 0.05, anteil = 0.15;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--faelle"))
            faelle = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--unveraendert"))
            unveraendertFaelle = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--rauschen"))
            rauschen = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--anteil"))
            anteil = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "unbekannte Option %s\n", argv[i]);
            return 1;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const auswertung::Schichttabelle tab = auswertung::StandardSchichten(auswertung::Bauform::IgbtModul);
    const int nl = int(tab.schichten.size());
    const double aenderungen[] = { 0.05, 0.10, 0.20, 0.30, 0.50 };
    std::mt19937_64 zufall(seed);
    // confusion[true layer + 1][named layer + 1], index 0: unchanged
    std::vector<std::vector<int>> verwechslung(size_t(nl + 1), std::vector<int>(size_t(nl + 1), 0));
    std::map<double, std::pair<int, int>> jeAenderung; // hits, cases (noisy)
    double fehlerMax = 0;
    int treffer10 = 0, faelle10 = 0, unv = 0, unvFaelle = 0;
    auto benannt = [](const auswertung::Ausfallart &a) {
        return a.verdikt == auswertung::Verdikt::Unveraendert ? -1 : a.schichtIndex;
    };
    for (int k = 0; k < nl; ++k)
        for (double d : aenderungen)
            for (int i = 0; i < faelle; ++i) {
                const leiter_test::Fall f = leiter_test::ZiehFall(tab, k, 1 + d, anteil, zufall);
                const auswertung::Ausfallart a = leiter_test::FallBewerten(f, tab, rauschen, zufall);
                const int n = benannt(a);
                ++verwechslung[size_t(k + 1)][size_t(n + 1)];
                auto &j = jeAenderung[d];
                j.second++;
                if (n == k)
                    j.first++;
                if (d >= 0.10 - 1e-9) {
                    ++faelle10;
                    treffer10 += n == k;
                }
                if (d >= 0.20 - 1e-9 && n == k) {
                    const double fehler = std::abs(a.deltaR / f.deltaR() - 1);
                    fehlerMax = std::max(fehlerMax, fehler);
                    if (fehler > 0.05)
                        std::printf("ΔR %s +%.0f %% (Anteil %.0f %%): %.5f statt %.5f K/W\n",
                            tab.schichten[size_t(k)].name.c_str(), 100 * d, 100 * f.anteil(), a.deltaR,
                            f.deltaR());
                }
            }
    if (unveraendertFaelle < 0)
        unveraendertFaelle = 4 * faelle;
    for (int i = 0; i < unveraendertFaelle; ++i) {
        const leiter_test::Fall f = leiter_test::ZiehFall(tab, -1, 1, 0, zufall);
        const auswertung::Ausfallart a = leiter_test::FallBewerten(f, tab, rauschen, zufall);
        ++verwechslung[0][size_t(benannt(a) + 1)];
        ++unvFaelle;
        unv += a.verdikt == auswertung::Verdikt::Unveraendert;
    }
    std::printf("Verwechslungstafel (Rauschen %.3g K, Anteil der Schicht ab %.0f %%, 5 … 50 %%):\n", rauschen,
        100 * anteil);
    std::printf("%-18s %6s", "geändert \\ benannt", "unv.");
    for (const auto &s : tab.schichten)
        std::printf(" %8.8s", s.name.c_str());
    std::printf("\n");
    for (int k = -1; k < nl; ++k) {
        std::printf("%-18s", k < 0 ? "unverändert" : tab.schichten[size_t(k)].name.c_str());
        for (int n = -1; n < nl; ++n)
            std::printf(n < 0 ? " %6d" : " %8d", verwechslung[size_t(k + 1)][size_t(n + 1)]);
        std::printf("\n");
    }
    for (const auto &[d, j] : jeAenderung)
        std::printf("Änderung %2.0f %%: %d von %d richtig (%.1f %%)\n", 100 * d, j.first, j.second,
            100.0 * j.first / j.second);
    // Clean: every layer of the table as it is (its own share), every change.
    int sauber = 0, sauberFaelle = 0;
    for (int k = 0; k < nl; ++k)
        for (double d : aenderungen) {
            leiter_test::Fall f;
            f.lagen = leiter_test::Lagen(tab);
            f.schicht = k;
            f.faktor = 1 + d;
            const auswertung::Ausfallart a = leiter_test::FallBewerten(f, tab, 0, zufall);
            ++sauberFaelle;
            sauber += benannt(a) == k;
            if (benannt(a) != k)
                std::printf("sauber falsch: %s +%.0f %% → %s\n", tab.schichten[size_t(k)].name.c_str(),
                    100 * d, a.schicht.empty() ? "unverändert" : a.schicht.c_str());
        }
    const double sek = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("RESULT ausfallart_leiter faelle=%d treffer_prozent_ab10=%.1f unveraendert_prozent=%.1f "
                "sauber_treffer=%d sauber_faelle=%d delta_r_fehler_max_prozent_ab20=%.1f sekunden=%.0f\n",
        faelle10 + unvFaelle, 100.0 * treffer10 / std::max(1, faelle10), 100.0 * unv / std::max(1, unvFaelle),
        sauber, sauberFaelle, 100 * fehlerMax, sek);
    return 0;
}

// Lifetime statistics of a very large number file.
//   lebensdauer [--rows N] [--verschieden]
// Writes N devices (default 2 000 000) as our exports do ("ΔTj;Zyklen;Marke" with ';' and decimal
// commas) to a temporary file: cycles to failure drawn from a Weibull life at three swings (60, 80,
// 120 K; shape 3, Coffin–Manson exponent 5), suspended at 400 000 cycles. Then, one after the other:
// the plain read of the file (the floor: every row parsed once, nothing kept), the read through
// the number-file reader into the device arrays, the Weibull fit of one group with its Wald and
// likelihood-ratio intervals, and the lifetime model over the swings. Cycle counts are whole
// numbers as the bench stores them; --verschieden writes them with three decimals so that no two
// devices tie (the worst case for the fits).
// Last line: RESULT lebensdauer rows=… lesen_s=… weibull_s=… lebensmodell_s=… floor_s=…
//            ratio=<(read + Weibull + model) ÷ floor>
#include "weibull.h"
#include "weibull_lebensmodell.h"
#include "zahlendatei.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {
double jetzt()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

int main(int argc, char **argv)
{
    long n = 2000000;
    bool verschieden = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows") && i + 1 < argc)
            n = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--verschieden"))
            verschieden = true;
        else {
            std::fprintf(stderr, "lebensdauer [--rows N] [--verschieden]\n");
            return 1;
        }
    }
    const auto pfad = std::filesystem::temp_directory_path()
        / ("velka_lebensdauer_" + std::to_string(::getpid()) + ".csv");
    {
        std::ofstream aus(pfad);
        std::mt19937_64 z(5);
        std::uniform_real_distribution<double> u(0, 1);
        const double hub[] = { 60, 80, 120 };
        aus << "dTj_K;Zyklen;Ausfall\n";
        char zeile[96];
        for (long i = 0; i < n; ++i) {
            const double dT = hub[i % 3];
            const double skala = 3.0e5 * std::pow(80.0 / dT, 5);
            double t = skala * std::pow(-std::log(1 - u(z)), 1.0 / 3);
            const bool ausfall = t < 4e5;
            if (!ausfall)
                t = 4e5;
            if (verschieden)
                std::snprintf(zeile, sizeof zeile, "%g;%.3f;%d\n", dT, t, ausfall ? 1 : 0);
            else
                std::snprintf(zeile, sizeof zeile, "%g;%.0f;%d\n", dT, std::ceil(t), ausfall ? 1 : 0);
            for (char *p = zeile; *p; ++p)
                if (*p == '.')
                    *p = ',';
            aus << zeile;
        }
    }
    // floor: every byte once through a plain strtod pass
    double t0 = jetzt();
    double summe = 0;
    {
        std::ifstream ein(pfad);
        std::string zeile;
        std::getline(ein, zeile);
        while (std::getline(ein, zeile)) {
            for (char &c : zeile)
                if (c == ',')
                    c = '.';
            const char *p = zeile.c_str();
            char *e = nullptr;
            for (int k = 0; k < 3; ++k) {
                summe += std::strtod(p, &e);
                p = e + (*e ? 1 : 0);
            }
        }
    }
    const double floorS = jetzt() - t0;

    t0 = jetzt();
    std::vector<auswertung::LebensdauerEinheit> einheiten;
    std::vector<double> zyklen;
    std::vector<bool> ausfall;
    {
        auswertung::Zahlenleser leser(pfad.string(), 3);
        while (leser.Naechste()) {
            const auto &f = leser.felder();
            auswertung::LebensdauerEinheit e;
            e.deltaTj = f[0];
            e.zyklen = f[1];
            e.ausfall = f[2] == 1;
            einheiten.push_back(e);
            zyklen.push_back(f[1]);
            ausfall.push_back(e.ausfall);
        }
        if (!leser.fehler().empty()) {
            std::fprintf(stderr, "%s\n", leser.fehler().c_str());
            return 1;
        }
    }
    const double lesenS = jetzt() - t0;
    std::filesystem::remove(pfad);

    t0 = jetzt();
    const auto w = auswertung::WeibullEinzelgruppe(zyklen, ausfall);
    const double weibullS = jetzt() - t0;
    t0 = jetzt();
    const auto m = auswertung::LebensmodellAnpassen(einheiten);
    const double modellS = jetzt() - t0;
    if (!w.ok() || !m.ok) {
        std::fprintf(stderr, "Anpassung: %s %s\n", w.fit.fehler.c_str(), m.fehler.c_str());
        return 1;
    }
    std::printf("Weibull: Form %.4f (LR %.4f … %.4f), B10 %.0f (LR %.0f … %.0f); Modell: n = %.4f, Form %.4f "
                "(Prüfsumme %.3g)\n",
        w.form.wert, w.formLR.unten, w.formLR.oben, w.b10.wert, w.b10LR.unten, w.b10LR.oben, m.exponent.wert,
        m.form, summe);
    std::printf("RESULT lebensdauer rows=%ld verschieden=%d lesen_s=%.2f weibull_s=%.2f lebensmodell_s=%.2f "
                "floor_s=%.2f ratio=%.2f\n",
        n, verschieden ? 1 : 0, lesenS, weibullS, modellS, floorS, (lesenS + weibullS + modellS) / floorS);
    return 0;
}

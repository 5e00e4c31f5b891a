#pragma once
// Lifetime models across tests at different temperature swings, fitted as Weibull regressions:
//   log N = ln A − n·ln ΔTj [+ Q/Tj] [+ p·ln t_on] + σ·W
// (Coffin–Manson and its extensions by the junction temperature in K and the pulse time in s).
// A term the data cannot identify is held at a given value (a fixed offset) and marked "fest".

#include "weibull.h"

#include <string>
#include <limits>
#include <vector>

namespace auswertung {

struct LebensdauerEinheit {
    double zyklen = 0;
    bool ausfall = false;
    double deltaTj = 0; // K
    double tjKelvin = 0; // mean or minimum junction temperature, K (only for the temperature term)
    double ton = 0; // pulse (load) time, s (only for the pulse-time term)
    // The test condition the device ran at (for example the test's key); 0: the distinct values
    // of ΔTj, Tj and t_on count as the conditions. Devices of one test differ slightly in their
    // measured swing; they still are one condition and cannot identify a further exponent.
    int einstellung = 0;
    // a failure between two looks: the last look before it (NaN: exact failure or suspension)
    double von = std::numeric_limits<double>::quiet_NaN();
};

struct LebensmodellOptionen {
    bool mitTemperatur = false; // term Q/Tj
    bool mitPulsdauer = false; // term p·ln t_on
    double festTemperatur = 0; // Q (K) used when the data cannot identify it
    double festPulsdauer = 0; // p used when the data cannot identify it
    WeibullOptionen weibull;
};

struct ModellKoeffizient {
    std::string name; // "ln A", "n", "Q", "p"
    double wert = 0, se = 0, unten = 0, oben = 0; // Wald 90 %; se 0 for a held value
    bool fest = false;
};

struct LebensmodellErgebnis {
    bool ok = false;
    std::string fehler;
    WeibullFit fit;
    int n = 0, ausfaelle = 0, einstellungen = 0; // devices, failures, distinct settings
    Intervall exponent; // n of ΔTj^−n, Wald 90 %
    double form = 0; // 1/σ
    std::vector<ModellKoeffizient> koeffizienten; // ln A, n, then the requested terms
    // B10 life (cycles) at a setting, from the fitted model
    double B10(double deltaTj, double tjKelvin = 0, double ton = 0) const;
};

LebensmodellErgebnis LebensmodellAnpassen(
    const std::vector<LebensdauerEinheit> &einheiten, const LebensmodellOptionen &optionen = {});

} // namespace auswertung

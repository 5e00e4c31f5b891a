// libFuzzer target of the number-file reader: any bytes, no crash, no hang, bounded work; and every
// file it accepts reads back to exactly the same numbers when written again as ';'-separated text.
#include "zahlendatei.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::vector<std::vector<double>> lesen(const std::string &text, int mindest, std::string &fehler)
{
    std::istringstream ein(text);
    auswertung::Zahlenleser leser(ein, mindest);
    std::vector<std::vector<double>> zeilen;
    long vorige = 0;
    while (leser.Naechste()) {
        if (leser.zeile() <= vorige || int(leser.felder().size()) < mindest)
            std::abort(); // line numbers rise, every row has its fields
        vorige = leser.zeile();
        zeilen.push_back(leser.felder());
    }
    fehler = leser.fehler();
    return zeilen;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *daten, size_t groesse)
{
    if (groesse == 0)
        return 0;
    const int mindest = 1 + daten[0] % 3;
    const std::string text(reinterpret_cast<const char *>(daten + 1), groesse - 1);
    std::string fehler;
    const auto zeilen = lesen(text, mindest, fehler);
    if (!fehler.empty())
        return 0;
    std::string wieder;
    char zahl[40];
    for (const auto &z : zeilen) {
        for (size_t k = 0; k < z.size(); ++k) {
            std::snprintf(zahl, sizeof zahl, "%.17g", z[k]);
            wieder += (k ? ";" : "");
            wieder += zahl;
        }
        wieder += '\n';
    }
    std::string fehler2;
    const auto zurueck = lesen(wieder, mindest, fehler2);
    if (!fehler2.empty() || zurueck.size() != zeilen.size())
        std::abort();
    for (size_t i = 0; i < zeilen.size(); ++i) {
        if (zurueck[i].size() != zeilen[i].size())
            std::abort();
        if (std::memcmp(zurueck[i].data(), zeilen[i].data(), zeilen[i].size() * sizeof(double)) != 0)
            std::abort();
    }
    return 0;
}

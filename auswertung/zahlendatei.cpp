#include "zahlendatei.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

namespace auswertung {

namespace {

bool istTrenner(char c) { return c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r'; }

// Parses one number at `p` (always with a decimal point, whatever the process locale); false when
// none starts there.
bool zahl(const char *&p, double &wert)
{
    const char *q = p;
    if (*q == '+')
        ++q;
    const char *ende = q + std::strlen(q);
    double v = 0;
    const auto [rest, ec] = std::from_chars(q, ende, v);
    if (ec != std::errc() || !std::isfinite(v))
        return false;
    // "1.5abc" is no number field
    if (*rest != '\0' && !istTrenner(*rest))
        return false;
    wert = v;
    p = rest;
    return true;
}

} // namespace

Zahlenzeilen LiesZahlenzeilen(std::istream &ein, int mindestFelder)
{
    Zahlenzeilen erg;
    std::string zeile;
    int nr = 0;
    while (std::getline(ein, zeile)) {
        ++nr;
        const char *p = zeile.c_str();
        while (*p == ' ' || *p == '\t')
            ++p;
        std::vector<double> felder;
        double w = 0;
        const char *start = p;
        if (!zahl(start, w)) {
            ++erg.uebersprungen;
            continue;
        }
        felder.push_back(w);
        p = start;
        while (*p != '\0') {
            while (istTrenner(*p))
                ++p;
            if (*p == '\0')
                break;
            if (!zahl(p, w)) {
                erg.fehler = "Zeile " + std::to_string(nr) + ": kein Zahlenfeld: \"" + zeile + "\"";
                erg.zeilen.clear();
                return erg;
            }
            felder.push_back(w);
        }
        if (static_cast<int>(felder.size()) < mindestFelder) {
            erg.fehler = "Zeile " + std::to_string(nr) + ": " + std::to_string(mindestFelder)
                         + " Zahlen erwartet, " + std::to_string(felder.size()) + " gefunden";
            erg.zeilen.clear();
            return erg;
        }
        erg.zeilen.push_back(std::move(felder));
    }
    return erg;
}

Zahlenzeilen LiesZahlendatei(const std::string &pfad, int mindestFelder)
{
    std::ifstream f(pfad);
    if (!f) {
        Zahlenzeilen erg;
        erg.fehler = "Datei \"" + pfad + "\" kann nicht gelesen werden";
        return erg;
    }
    return LiesZahlenzeilen(f, mindestFelder);
}

} // namespace auswertung

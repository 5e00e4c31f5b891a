#include "ausfallart.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <sstream>

namespace auswertung {

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    const size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + long(m), v.end());
    const double hoch = v[m];
    if (v.size() % 2)
        return hoch;
    return (*std::max_element(v.begin(), v.begin() + long(m)) + hoch) / 2;
}

std::string klein(const std::string &s)
{
    std::string k = s;
    for (char &c : k)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

bool enthaelt(const std::string &text, const char *wort)
{
    return text.find(wort) != std::string::npos;
}

ZthOptionen zthMit(const AusfallartOptionen &o)
{
    ZthOptionen z = o.zth;
    z.glaettung = o.glaettung;
    z.bootstrap = 0;
    return z;
}

// One evaluated curve: Zth on the used sample times, and the structure function.
struct Ausgewertet {
    bool ok = false;
    std::vector<double> t, zth, temp, tempFit;
    double leistung = 0;
    Strukturfunktion struktur;
    double zyklus = 0;
};

Ausgewertet auswerten(const Abkuehlkurve &k, const ZthOptionen &basis)
{
    Ausgewertet a;
    ZthOptionen o = basis;
    if (k.leistung > 0)
        o.leistung = k.leistung;
    o.bootstrap = 0;
    const ZthErgebnis e = ZthAuswerten(k.t, k.temp, o);
    if (!e.ok || !e.cauer.ok || e.struktur.summeC.empty())
        return a;
    a.ok = true;
    a.t = e.t;
    a.zth = e.zth;
    a.temp = e.temp;
    a.tempFit = e.tempFit;
    a.leistung = o.leistung;
    a.struktur = e.struktur;
    a.zyklus = k.zyklus;
    return a;
}

// The structure function of the pointwise median of several Zth curves (same sample times): the
// median curve is evaluated again as a cooling curve, so that its network comes from the same
// fit as every single one.
bool medianStruktur(const std::vector<const Ausgewertet *> &kurven, const ZthOptionen &basis,
    Strukturfunktion &s, double &rth)
{
    if (kurven.empty())
        return false;
    const size_t n = kurven.front()->t.size();
    std::vector<double> temp(n);
    std::vector<double> spalte(kurven.size());
    const double p = basis.leistung > 0 ? basis.leistung : 1.0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < kurven.size(); ++k)
            spalte[k] = kurven[k]->zth[i];
        temp[i] = -p * median(spalte);
    }
    ZthOptionen o = basis;
    o.leistung = p;
    o.ab = 0;
    o.bootstrap = 0;
    o.ab = 0;
    const ZthErgebnis e = ZthAuswerten(kurven.front()->t, temp, o);
    if (!e.ok || !e.cauer.ok || e.struktur.summeC.empty())
        return false;
    s = e.struktur;
    rth = e.rthGesamt;
    return true;
}

} // namespace

double BandFaktor(double z, int freiheitsgrade)
{
    if (freiheitsgrade <= 0 || !(z > 0))
        return z;
    // Two-sided tail probability of z in the normal distribution, and the Student quantile with it.
    const double p = std::erfc(z / std::sqrt(2.0));
    boost::math::students_t t(freiheitsgrade);
    return boost::math::quantile(boost::math::complement(t, p / 2));
}

namespace {

struct SchichtGrenzen {
    double von = 0, bis = 0;
};

SchichtGrenzen grenzen(const Schichttabelle &tab, size_t k)
{
    return { k == 0 ? 0.0 : tab.schichten[k - 1].cBis, tab.schichten[k].cBis };
}

// ΔR over the grid; the band; divergence; the layer. The core of both entry points.
void lesen(Ausfallart &a, const Strukturfunktion &ref, const Strukturfunktion &akt,
    const std::vector<Strukturfunktion> &einzelnRef, const std::vector<Strukturfunktion> &einzelnAkt,
    int mRefEcht, int mAkt, const Schichttabelle &tab, double rthRef, const AusfallartOptionen &o)
{
    a.refC = ref.summeC;
    a.refR = ref.summeR;
    a.aktC = akt.summeC;
    a.aktR = akt.summeR;
    const double cLo = std::max(ref.summeC.front(), akt.summeC.front());
    const double cHi = std::min(ref.summeC.back(), akt.summeC.back());
    if (!(cHi > cLo)) {
        a.verdikt = Verdikt::ZuWenigKurven;
        a.meldung = "Die Strukturfunktionen überdecken keinen gemeinsamen Kapazitätsbereich.";
        return;
    }
    const int n = std::max(2, int(std::ceil(std::log10(cHi / cLo) * o.gitterProDekade)) + 1);
    a.gitterC.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        a.gitterC[size_t(i)] = cLo * std::pow(cHi / cLo, double(i) / (n - 1));
    a.deltaRKurve.resize(size_t(n));
    std::vector<double> rRef = std::vector<double>(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double c = a.gitterC[size_t(i)];
        rRef[size_t(i)] = RBeiC(ref.summeC, ref.summeR, c);
        a.deltaRKurve[size_t(i)] = RBeiC(akt.summeC, akt.summeR, c) - rRef[size_t(i)];
    }
    // The band: the scatter of one curve's R(C), from the differences of consecutive single curves of
    // both groups (reference and current: the device does not change within a few curves, and
    // consecutive differences stay clear of a slow drift), scaled to the difference of two medians.
    // The scatter rests on a handful of differences, so the band's factor is the Student quantile of
    // that many degrees of freedom at the tail probability z stands for: with z alone, a scatter that
    // came out low by chance (likely with four differences) turned the ordinary scatter of the total
    // resistance (the start temperature of each curve) into a change.
    std::vector<double> sigma(size_t(n), 0.0);
    int differenzen = 0;
    for (const auto *gruppe : { &einzelnRef, &einzelnAkt })
        differenzen += std::max(0, int(gruppe->size()) - 1);
    if (differenzen > 0) {
        for (int i = 0; i < n; ++i) {
            const double c = a.gitterC[size_t(i)];
            double q = 0;
            for (const auto *gruppe : { &einzelnRef, &einzelnAkt }) {
                const auto &g = *gruppe;
                for (size_t k = 0; k + 1 < g.size(); ++k) {
                    const double d = RBeiC(g[k + 1].summeC, g[k + 1].summeR, c) - RBeiC(g[k].summeC, g[k].summeR, c);
                    q += d * d;
                }
            }
            const double einzel = std::sqrt(q / differenzen / 2); // σ of one curve's R(C)
            sigma[size_t(i)] = einzel * std::sqrt(M_PI / 2 * (1.0 / mRefEcht + 1.0 / std::max(1, mAkt)));
        }
    }
    a.freiheitsgrade = differenzen;
    a.bandFaktor = BandFaktor(o.z, differenzen);
    a.band.resize(size_t(n));
    const int halb = std::max(1, o.gitterProDekade / 8);
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = std::max(0, i - halb); j <= std::min(n - 1, i + halb); ++j)
            s = std::max(s, sigma[size_t(j)]);
        a.band[size_t(i)] = std::max(a.bandFaktor * s, o.bodenRelativ * rRef[size_t(i)] + o.bodenAbsolut * rthRef);
    }
    // Divergence: the smallest C from which |ΔR| stays above the band to the end of the grid.
    int div = -1;
    for (int i = n - 1; i >= 0; --i) {
        if (std::abs(a.deltaRKurve[size_t(i)]) > a.band[size_t(i)])
            div = i;
        else
            break;
    }
    // Layer resistances of the reference and ΔR at each layer's end.
    const size_t nl = tab.schichten.size();
    a.schichtR.assign(nl, 0.0);
    a.deltaRSchichtEnde.assign(nl, 0.0);
    for (size_t k = 0; k < nl; ++k) {
        const SchichtGrenzen g = grenzen(tab, k);
        a.schichtR[k] = RBeiC(ref.summeC, ref.summeR, g.bis) - RBeiC(ref.summeC, ref.summeR, g.von);
        a.deltaRSchichtEnde[k] = RBeiC(akt.summeC, akt.summeR, g.bis) - RBeiC(ref.summeC, ref.summeR, g.bis);
    }
    if (div < 0) {
        a.verdikt = Verdikt::Unveraendert;
        return;
    }
    a.divergenzC = a.gitterC[size_t(div)];
    // The layer: each layer's step (ΔR rising linearly in C through the layer, flat after it) fitted
    // to ΔR from the divergence on, weighted by the band; the best fit names the layer. A layer whose
    // step the grid does not reach at all is not a candidate.
    double besteRest = HUGE_VAL;
    int beste = -1;
    double besteA = 0;
    for (size_t k = 0; k < nl; ++k) {
        const SchichtGrenzen g = grenzen(tab, k);
        if (g.von >= cHi || g.bis <= cLo)
            continue;
        double shh = 0, shd = 0, sdd = 0;
        for (int i = 0; i < n; ++i) {
            const double c = a.gitterC[size_t(i)];
            const double h = c <= g.von ? 0.0 : c >= g.bis ? 1.0 : (c - g.von) / (g.bis - g.von);
            const double w = 1 / (a.band[size_t(i)] * a.band[size_t(i)]);
            const double d = a.deltaRKurve[size_t(i)];
            shh += w * h * h;
            shd += w * h * d;
            sdd += w * d * d;
        }
        if (!(shh > 0))
            continue;
        const double amp = shd / shh;
        const double rest = sdd - amp * shd;
        if (rest < besteRest) {
            besteRest = rest;
            beste = int(k);
            besteA = amp;
        }
    }
    if (beste < 0) {
        a.verdikt = Verdikt::Unveraendert;
        return;
    }
    // The size: the plateau of ΔR after the layer (median of the grid from its end on), or the fitted
    // step where the grid ends inside the layer.
    const double ende = tab.schichten[size_t(beste)].cBis;
    std::vector<double> plateau;
    for (int i = 0; i < n; ++i)
        if (a.gitterC[size_t(i)] >= ende)
            plateau.push_back(a.deltaRKurve[size_t(i)]);
    a.deltaR = plateau.size() >= 3 ? median(plateau) : besteA;
    a.schichtIndex = beste;
    a.schicht = tab.schichten[size_t(beste)].name;
    const double rs = a.schichtR[size_t(beste)];
    a.deltaRProzentSchicht = rs > 0 ? 100 * a.deltaR / rs : 0;
    a.deltaRProzentPfad = rthRef > 0 ? 100 * a.deltaR / rthRef : 0;
    a.verdikt = VerdiktDerSchicht(tab.schichten[size_t(beste)].art);
    if (a.verdikt == Verdikt::Waermeleitschicht)
        a.meldung = "Änderung jenseits des Bauteils: der Aufbau (Wärmeleitschicht, Kühler) hat sich "
                    "geändert, das Bauteil selbst kann in Ordnung sein.";
}

} // namespace

std::string BauformName(Bauform b)
{
    switch (b) {
    case Bauform::IgbtModul:
        return "IGBT-Modul";
    case Bauform::To247:
        return "TO-247";
    case Bauform::PressPack:
        return "Press-Pack";
    }
    return {};
}

std::optional<Bauform> BauformAusName(const std::string &name)
{
    const std::string k = klein(name);
    for (Bauform b : { Bauform::IgbtModul, Bauform::To247, Bauform::PressPack })
        if (klein(BauformName(b)) == k)
            return b;
    if (k == "modul" || k == "igbt")
        return Bauform::IgbtModul;
    if (k == "to247" || k == "diskret")
        return Bauform::To247;
    if (k == "presspack" || k == "press-pack")
        return Bauform::PressPack;
    return std::nullopt;
}

Schichttabelle StandardSchichten(Bauform b)
{
    // R = d/(λ·A), C = c_v·d·A per layer, with A the area the heat flows through (spreading at about
    // 45° from the chip outward); cBis is the running sum of C. Sources in README.md.
    Schichttabelle t;
    t.bauform = BauformName(b);
    auto schicht = [&](const char *name, SchichtArt art, double r, double c) {
        const double vorher = t.schichten.empty() ? 0.0 : t.schichten.back().cBis;
        t.schichten.push_back({ name, vorher + c, art, r });
    };
    switch (b) {
    case Bauform::IgbtModul:
        // Chip 10 × 10 mm² Si 120 µm; SnAg solder 80 µm; DCB Cu 300 / Al2O3 380 / Cu 300 µm; system
        // solder 150 µm; Cu base plate 3 mm; thermal grease 80 µm; the water cooler's share per chip.
        schicht("Chip", SchichtArt::Chip, 0.0081, 0.0199);
        schicht("Chiplot", SchichtArt::Chiplot, 0.0140, 0.0134);
        schicht("Substrat", SchichtArt::Substrat, 0.1163, 0.4832);
        schicht("Systemlot", SchichtArt::Systemlot, 0.0120, 0.0626);
        schicht("Bodenplatte", SchichtArt::Bodenplatte, 0.0154, 5.175);
        schicht("Wärmeleitschicht", SchichtArt::Waermeleitschicht, 0.1250, 0.128);
        schicht("Kühler", SchichtArt::Kuehler, 0.100, 150.0);
        break;
    case Bauform::To247:
        // Chip 5 × 5 mm² Si 200 µm; soft solder 50 µm; Cu lead frame 2 mm (no system solder: the lead
        // frame is the case); insulating pad 0.25 mm; heat sink.
        schicht("Chip", SchichtArt::Chip, 0.054, 0.0083);
        schicht("Chiplot", SchichtArt::Chiplot, 0.035, 0.0021);
        schicht("Leadframe", SchichtArt::Bodenplatte, 0.100, 0.290);
        schicht("Wärmeleitschicht", SchichtArt::Waermeleitschicht, 0.350, 0.180);
        schicht("Kühler", SchichtArt::Kuehler, 0.400, 80.0);
        break;
    case Bauform::PressPack:
        // Chip Ø 30 mm Si 400 µm pressed on Mo discs (dry contacts, no solder) and Cu poles, both
        // sides cooled; counted here towards one side.
        schicht("Chip", SchichtArt::Chip, 0.0035, 0.650);
        schicht("Kontakt Chip/Mo", SchichtArt::Chiplot, 0.0030, 0.050);
        schicht("Mo-Scheibe", SchichtArt::Substrat, 0.0040, 1.400);
        schicht("Kupferpol", SchichtArt::Bodenplatte, 0.0060, 30.0);
        schicht("Wärmeleitschicht", SchichtArt::Waermeleitschicht, 0.0080, 1.50);
        schicht("Kühler", SchichtArt::Kuehler, 0.0150, 600.0);
        break;
    }
    return t;
}

SchichtArt SchichtArtAusName(const std::string &name)
{
    const std::string k = klein(name);
    if (enthaelt(k, "chiplot") || enthaelt(k, "die") || enthaelt(k, "attach") || enthaelt(k, "sinter")
        || enthaelt(k, "kontakt chip"))
        return SchichtArt::Chiplot;
    if (enthaelt(k, "systemlot") || enthaelt(k, "system"))
        return SchichtArt::Systemlot;
    if (enthaelt(k, "wärmeleit") || enthaelt(k, "waermeleit") || enthaelt(k, "tim") || enthaelt(k, "paste")
        || enthaelt(k, "interface") || enthaelt(k, "pad"))
        return SchichtArt::Waermeleitschicht;
    if (enthaelt(k, "kühl") || enthaelt(k, "kuehl") || enthaelt(k, "cooler") || enthaelt(k, "wasser"))
        return SchichtArt::Kuehler;
    if (enthaelt(k, "substrat") || enthaelt(k, "dcb") || enthaelt(k, "dbc") || enthaelt(k, "keramik")
        || enthaelt(k, "mo-"))
        return SchichtArt::Substrat;
    if (enthaelt(k, "boden") || enthaelt(k, "base") || enthaelt(k, "leadframe") || enthaelt(k, "pol"))
        return SchichtArt::Bodenplatte;
    if (enthaelt(k, "chip") || enthaelt(k, "silizium"))
        return SchichtArt::Chip;
    return SchichtArt::Sonstige;
}

SchichttabelleLesen LiesSchichttabelle(std::istream &ein)
{
    SchichttabelleLesen l;
    std::string zeile;
    int nr = 0;
    while (std::getline(ein, zeile)) {
        ++nr;
        if (!zeile.empty() && zeile.back() == '\r')
            zeile.pop_back();
        const size_t anfang = zeile.find_first_not_of(" \t");
        if (anfang == std::string::npos || zeile[anfang] == '#')
            continue;
        const size_t trenner = zeile.find(';');
        if (trenner == std::string::npos) {
            l.fehler = "Zeile " + std::to_string(nr) + ": \"Name;C_bis\" erwartet.";
            return l;
        }
        std::string name = zeile.substr(anfang, trenner - anfang);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        std::string wert = zeile.substr(trenner + 1);
        std::replace(wert.begin(), wert.end(), ',', '.');
        std::istringstream z(wert);
        z.imbue(std::locale::classic());
        double c = 0;
        if (!(z >> c)) {
            // A header line ("Schicht;C_bis") is no layer.
            if (l.tabelle.schichten.empty())
                continue;
            l.fehler = "Zeile " + std::to_string(nr) + ": C_bis ist keine Zahl.";
            return l;
        }
        if (name.empty() || !(c > 0) || !std::isfinite(c)) {
            l.fehler = "Zeile " + std::to_string(nr) + ": Name fehlt oder C_bis ist nicht größer als 0.";
            return l;
        }
        if (!l.tabelle.schichten.empty() && !(c > l.tabelle.schichten.back().cBis)) {
            l.fehler
                = "Zeile " + std::to_string(nr) + ": C_bis steigt nicht (kumulativ vom Chip nach außen).";
            return l;
        }
        SchichtArt art = SchichtArtAusName(name);
        if (art == SchichtArt::Sonstige)
            art = l.tabelle.schichten.empty() ? SchichtArt::Chip : l.tabelle.schichten.back().art;
        l.tabelle.schichten.push_back({ name, c, art, 0 });
    }
    if (l.tabelle.schichten.empty())
        l.fehler = "Keine Schicht in der Tabelle.";
    return l;
}

std::string VerdiktSchluessel(Verdikt v)
{
    switch (v) {
    case Verdikt::Bonddraht:
        return "bonddraht";
    case Verdikt::Chiplot:
        return "chiplot";
    case Verdikt::Systemlot:
        return "systemlot";
    case Verdikt::Waermeleitschicht:
        return "waermeleitschicht";
    case Verdikt::Gemischt:
        return "gemischt";
    case Verdikt::Unveraendert:
        return "unveraendert";
    case Verdikt::ZuWenigKurven:
        return "zu_wenig_kurven";
    }
    return {};
}

std::string VerdiktText(Verdikt v)
{
    switch (v) {
    case Verdikt::Bonddraht:
        return "Bonddraht";
    case Verdikt::Chiplot:
        return "Chiplot / Die-Attach";
    case Verdikt::Systemlot:
        return "Systemlot";
    case Verdikt::Waermeleitschicht:
        return "Wärmeleitschicht / Kühler";
    case Verdikt::Gemischt:
        return "gemischt";
    case Verdikt::Unveraendert:
        return "unverändert";
    case Verdikt::ZuWenigKurven:
        return "zu wenige Kurven";
    }
    return {};
}

Verdikt VerdiktDerSchicht(SchichtArt art)
{
    switch (art) {
    case SchichtArt::Chip:
    case SchichtArt::Chiplot:
        return Verdikt::Chiplot;
    case SchichtArt::Substrat:
    case SchichtArt::Systemlot:
    case SchichtArt::Bodenplatte:
    case SchichtArt::Sonstige:
        return Verdikt::Systemlot;
    case SchichtArt::Waermeleitschicht:
    case SchichtArt::Kuehler:
        return Verdikt::Waermeleitschicht;
    }
    return Verdikt::Unveraendert;
}

double RBeiC(const std::vector<double> &summeC, const std::vector<double> &summeR, double c)
{
    const size_t n = std::min(summeC.size(), summeR.size());
    if (n == 0 || !(c > 0))
        return 0;
    if (c <= summeC[0])
        return summeR[0] * c / summeC[0];
    if (c >= summeC[n - 1])
        return summeR[n - 1];
    const size_t k = size_t(std::upper_bound(summeC.begin(), summeC.begin() + long(n), c) - summeC.begin());
    const double x0 = std::log(summeC[k - 1]), x1 = std::log(summeC[k]);
    const double f = (std::log(c) - x0) / (x1 - x0);
    return summeR[k - 1] + f * (summeR[k] - summeR[k - 1]);
}

VfBefund VfPruefen(const VfVerlauf &vf, const AusfallartOptionen &o)
{
    VfBefund b;
    std::vector<std::pair<double, double>> w;
    for (size_t i = 0; i < std::min(vf.zyklen.size(), vf.werte.size()); ++i)
        if (std::isfinite(vf.werte[i]) && vf.werte[i] != 0)
            w.emplace_back(vf.zyklen[i], vf.werte[i]);
    if (w.size() < 20)
        return b;
    std::stable_sort(w.begin(), w.end());
    // Blocks of a twentieth of the values (at least 10): their medians hide noise and spikes.
    const size_t je = std::max<size_t>(10, w.size() / 20);
    std::vector<double> mediane;
    for (size_t s = 0; s + je <= w.size(); s += je) {
        std::vector<double> v;
        for (size_t i = s; i < s + je; ++i)
            v.push_back(w[i].second);
        mediane.push_back(median(v));
    }
    if (mediane.size() < 2 || !(mediane.front() != 0))
        return b;
    const double basis = mediane.front();
    b.anstiegProzent = 100 * (mediane.back() / basis - 1);
    for (size_t i = 1; i < mediane.size(); ++i)
        if (100 * (mediane[i] - mediane[i - 1]) / basis > o.vfStufeProzent)
            ++b.stufen;
    b.auffaellig = b.anstiegProzent >= o.vfAnstiegProzent;
    return b;
}

Ausfallart BewerteAusfallart(const std::vector<Abkuehlkurve> &referenz,
    const std::vector<Abkuehlkurve> &aktuell, const Schichttabelle &schichten, const AusfallartOptionen &o,
    const VfVerlauf *vf)
{
    Ausfallart a;
    if (schichten.schichten.empty()) {
        a.meldung = "Keine Schichttabelle.";
        return a;
    }
    std::vector<Ausgewertet> ref, akt;
    for (const auto &k : referenz) {
        Ausgewertet e = auswerten(k, zthMit(o));
        if (e.ok && (ref.empty() || e.t == ref.front().t))
            ref.push_back(std::move(e));
    }
    for (const auto &k : aktuell) {
        Ausgewertet e = auswerten(k, zthMit(o));
        if (e.ok && !ref.empty() && e.t == ref.front().t)
            akt.push_back(std::move(e));
    }
    a.kurvenReferenz = int(ref.size());
    a.kurvenAktuell = int(akt.size());
    if (int(ref.size()) < o.mindestReferenz || akt.empty()) {
        a.verdikt = Verdikt::ZuWenigKurven;
        a.meldung = "Zu wenige auswertbare Abkühlkurven: " + std::to_string(ref.size())
            + " Referenz (mindestens " + std::to_string(o.mindestReferenz) + "), "
            + std::to_string(akt.size()) + " aktuell (mindestens 1).";
        return a;
    }
    a.zyklusVon = ref.front().zyklus;
    a.referenzBis = ref.back().zyklus;
    a.aktuellVon = akt.front().zyklus;
    a.zyklusBis = akt.back().zyklus;
    std::vector<const Ausgewertet *> r, c;
    for (const auto &e : ref)
        r.push_back(&e);
    for (const auto &e : akt)
        c.push_back(&e);
    Strukturfunktion sRef, sAkt;
    if (!medianStruktur(r, zthMit(o), sRef, a.rthReferenz)
        || !medianStruktur(c, zthMit(o), sAkt, a.rthAktuell)) {
        a.verdikt = Verdikt::ZuWenigKurven;
        a.meldung = "Die Strukturfunktion der Mediankurve ist nicht auflösbar.";
        return a;
    }
    std::vector<Strukturfunktion> einzeln;
    for (const auto &e : ref)
        einzeln.push_back(e.struktur);
    if (ref.size() < 3) {
        // Too few reference curves to see their scatter: replicas of the first one (its fitted curve
        // plus its own residuals drawn again) stand in for further measurements.
        std::mt19937_64 zufall(20261214);
        const Ausgewertet &e = ref.front();
        std::uniform_int_distribution<size_t> wahl(0, e.temp.size() - 1);
        einzeln.clear();
        for (int b = 0; b < 5; ++b) {
            Abkuehlkurve k;
            k.t = e.t;
            k.leistung = e.leistung;
            for (size_t i = 0; i < e.temp.size(); ++i) {
                const size_t j = wahl(zufall);
                k.temp.push_back(e.tempFit[i] + (e.temp[j] - e.tempFit[j]));
            }
            ZthOptionen zo = zthMit(o);
            zo.ab = 0;
            const Ausgewertet r = auswerten(k, zo);
            if (r.ok)
                einzeln.push_back(r.struktur);
        }
    }
    std::vector<Strukturfunktion> einzelnAkt;
    for (const auto &e : akt)
        einzelnAkt.push_back(e.struktur);
    lesen(a, sRef, sAkt, einzeln, einzelnAkt, int(ref.size()), int(akt.size()), schichten, sRef.summeR.back(), o);
    if (vf) {
        const VfBefund b = VfPruefen(*vf, o);
        a.vfAuffaellig = b.auffaellig;
        a.vfAnstiegProzent = b.anstiegProzent;
        a.vfStufen = b.stufen;
        if (b.auffaellig) {
            if (a.verdikt == Verdikt::Unveraendert)
                a.verdikt = Verdikt::Bonddraht;
            else if (a.verdikt != Verdikt::ZuWenigKurven)
                a.verdikt = Verdikt::Gemischt;
        }
    }
    return a;
}

Ausfallart BewerteAusfallart(const std::vector<Abkuehlkurve> &kurven, const Schichttabelle &schichten,
    const AusfallartOptionen &o, const VfVerlauf *vf)
{
    const int n = int(kurven.size());
    const int nRef = std::min(o.referenzKurven, n / 2);
    const int nAkt = std::min(o.aktuelleKurven, n - nRef);
    const std::vector<Abkuehlkurve> ref(kurven.begin(), kurven.begin() + nRef);
    const std::vector<Abkuehlkurve> akt(kurven.end() - nAkt, kurven.end());
    return BewerteAusfallart(ref, akt, schichten, o, vf);
}

std::vector<std::pair<double, double>> DeltaRUeberZyklen(const std::vector<Abkuehlkurve> &kurven,
    const Schichttabelle &schichten, int schichtIndex, const AusfallartOptionen &o)
{
    std::vector<std::pair<double, double>> aus;
    if (schichtIndex < 0 || size_t(schichtIndex) >= schichten.schichten.size())
        return aus;
    const int nRef = std::min(o.referenzKurven, int(kurven.size()) / 2);
    std::vector<Ausgewertet> ref;
    for (int i = 0; i < nRef; ++i) {
        Ausgewertet e = auswerten(kurven[size_t(i)], zthMit(o));
        if (e.ok && (ref.empty() || e.t == ref.front().t))
            ref.push_back(std::move(e));
    }
    if (ref.empty())
        return aus;
    std::vector<const Ausgewertet *> r;
    for (const auto &e : ref)
        r.push_back(&e);
    Strukturfunktion sRef;
    double rth = 0;
    if (!medianStruktur(r, zthMit(o), sRef, rth))
        return aus;
    // ΔR from the end of the layer on, as far as both curves reach: the plateau, as in the verdict.
    const double ende = schichten.schichten[size_t(schichtIndex)].cBis;
    for (size_t i = size_t(nRef); i < kurven.size(); ++i) {
        const Ausgewertet e = auswerten(kurven[i], zthMit(o));
        if (!e.ok || e.t != ref.front().t)
            continue;
        Strukturfunktion s;
        double rk = 0;
        if (!medianStruktur({ &e }, zthMit(o), s, rk))
            continue;
        const double cHi = std::min(s.summeC.back(), sRef.summeC.back());
        std::vector<double> d;
        for (double c = ende; c <= cHi; c *= std::pow(10.0, 1.0 / o.gitterProDekade))
            d.push_back(RBeiC(s.summeC, s.summeR, c) - RBeiC(sRef.summeC, sRef.summeR, c));
        if (d.empty())
            d.push_back(RBeiC(s.summeC, s.summeR, cHi) - RBeiC(sRef.summeC, sRef.summeR, cHi));
        aus.emplace_back(kurven[i].zyklus, median(d));
    }
    return aus;
}

} // namespace auswertung

#include "lebensende.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>

namespace auswertung {

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const size_t n = v.size();
    std::nth_element(v.begin(), v.begin() + n / 2, v.end());
    const double oben = v[n / 2];
    if (n % 2)
        return oben;
    const double unten = *std::max_element(v.begin(), v.begin() + n / 2);
    return 0.5 * (unten + oben);
}

bool gueltig(double wert)
{
    return std::isfinite(wert) && wert != 0.0;
}

// Deterministic generator (SplitMix64): the standard distributions differ between libraries, the
// interval of a forecast must not.
struct Zufall {
    std::uint64_t s;
    std::uint64_t naechste()
    {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    size_t index(size_t n) { return size_t(naechste() % n); }
};

std::string zyklusText(double z)
{
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(0);
    o << std::llround(z);
    return o.str();
}

} // namespace

std::vector<double> DriftCusum(const std::vector<double> &mediane, const std::vector<double> &r)
{
    std::vector<double> s(mediane.size(), 0.0);
    for (size_t b = 1; b < mediane.size(); ++b) {
        const double rb = b < r.size() ? r[b] : (r.empty() ? 0.0 : r.back());
        s[b] = std::max(0.0, s[b - 1] + (mediane[b] - mediane[b - 1]) - rb);
    }
    return s;
}

LebensendeFit QuadratFit(const std::vector<double> &x, const std::vector<double> &y, double x0)
{
    LebensendeFit fit;
    fit.x0 = x0;
    const size_t n = std::min(x.size(), y.size());
    if (n == 0)
        return fit;
    if (n == 1) {
        fit.a = y[0];
        return fit;
    }
    // Cycles scaled to about 1, so that the normal matrix stays well conditioned.
    double skala = 0;
    for (size_t i = 0; i < n; ++i)
        skala = std::max(skala, std::abs(x[i] - x0));
    if (skala <= 0) {
        fit.a = std::accumulate(y.begin(), y.begin() + n, 0.0) / double(n);
        return fit;
    }
    auto loese = [&](bool linear, bool quadrat) {
        const int spalten = 1 + int(linear) + int(quadrat);
        Eigen::MatrixXd A(n, spalten);
        Eigen::VectorXd Y(n);
        for (size_t i = 0; i < n; ++i) {
            const double u = (x[i] - x0) / skala;
            int k = 0;
            A(i, k++) = 1.0;
            if (linear)
                A(i, k++) = u;
            if (quadrat)
                A(i, k++) = u * u;
            Y(i) = y[i];
        }
        Eigen::VectorXd p = A.colPivHouseholderQr().solve(Y);
        LebensendeFit f;
        f.x0 = x0;
        int k = 0;
        f.a = p(k++);
        f.b = linear ? p(k++) / skala : 0.0;
        f.c = quadrat ? p(k++) / (skala * skala) : 0.0;
        return f;
    };
    // Two points carry no curvature: a straight line then.
    fit = loese(true, n >= 3);
    if (fit.c < 0) // a wear-out does not slow down: the curvature is held at 0
        fit = loese(true, false);
    if (fit.b < 0) { // a wear-out does not fall: the linear term is held at 0
        fit = loese(false, n >= 2);
        if (fit.c < 0)
            fit = loese(false, false);
    }
    return fit;
}

std::optional<double> FitKreuzung(const LebensendeFit &fit, double grenze, double ab)
{
    const double dMin = std::max(0.0, ab - fit.x0);
    const double a = fit.a - grenze, b = fit.b, c = fit.c;
    auto f = [&](double d) { return a + b * d + c * d * d; };
    if (f(dMin) >= 0)
        return fit.x0 + dMin;
    std::vector<double> wurzeln;
    if (c == 0) {
        if (b > 0)
            wurzeln.push_back(-a / b);
    } else {
        const double disk = b * b - 4 * c * a;
        if (disk >= 0) {
            const double w = std::sqrt(disk);
            // The stable form of both roots.
            const double q = -0.5 * (b + (b >= 0 ? w : -w));
            if (q != 0) {
                wurzeln.push_back(q / c);
                wurzeln.push_back(a / q);
            } else {
                wurzeln.push_back(0.0);
            }
        }
    }
    std::optional<double> beste;
    for (double d : wurzeln)
        if (std::isfinite(d) && d > dMin && (!beste || d < *beste))
            beste = d;
    if (!beste)
        return std::nullopt;
    return fit.x0 + *beste;
}

LebensendeVerfolgung::LebensendeVerfolgung(LebensendeOptionen optionen)
    : m_opt(std::move(optionen))
{
    m_opt.blockWerte = std::max(1, m_opt.blockWerte);
    if (m_opt.referenz && (!std::isfinite(*m_opt.referenz) || *m_opt.referenz <= 0))
        m_opt.referenz.reset();
}

void LebensendeVerfolgung::referenzFestlegen()
{
    if (m_opt.referenz) {
        m_referenz = m_opt.referenz;
        m_referenzAusEinlauf = false;
    } else {
        // The second half of the run-in, after the first settling, but at least one block's worth
        // of values.
        const double mitte = *m_ersterZyklus + 0.5 * m_opt.einlaufZyklen;
        std::vector<double> w;
        for (const auto &[z, v] : m_einlauf)
            if (z >= mitte)
                w.push_back(v);
        if (int(w.size()) < m_opt.blockWerte) {
            w.clear();
            const size_t n = std::min(m_einlauf.size(), size_t(m_opt.blockWerte));
            for (size_t i = m_einlauf.size() - n; i < m_einlauf.size(); ++i)
                w.push_back(m_einlauf[i].second);
        }
        m_referenz = median(w);
        m_referenzAusEinlauf = true;
    }
    // The run-in becomes blocks of its own for the chart, outside the CUSUM.
    for (const auto &[z, v] : m_einlauf) {
        m_offen.emplace_back(z, (v / *m_referenz - 1.0) * 100.0);
        if (int(m_offen.size()) >= m_opt.blockWerte
            && m_offen.back().first - m_offen.front().first >= m_opt.blockZyklen)
            blockSchliessen();
    }
    // A short rest of the run-in would mix with the first watched block: it is dropped.
    m_offen.clear();
    for (auto &b : m_bloecke)
        b.einlauf = true;
    m_einlauf.clear();
    m_einlauf.shrink_to_fit();
}

bool LebensendeVerfolgung::Hinzufuegen(double zyklus, double wert)
{
    if (!gueltig(wert) || !std::isfinite(zyklus)) {
        ++m_fehlend;
        return false;
    }
    ++m_werte;
    m_letzterZyklus = zyklus;
    if (!m_ersterZyklus)
        m_ersterZyklus = zyklus;
    if (!m_referenz) {
        const bool einlaufVorbei = zyklus >= *m_ersterZyklus + m_opt.einlaufZyklen
            && (m_opt.referenz || int(m_einlauf.size()) >= m_opt.blockWerte);
        if (!einlaufVorbei) {
            m_einlauf.emplace_back(zyklus, wert);
            return false;
        }
        referenzFestlegen();
    }
    m_offen.emplace_back(zyklus, (wert / *m_referenz - 1.0) * 100.0);
    if (int(m_offen.size()) >= m_opt.blockWerte
        && m_offen.back().first - m_offen.front().first >= m_opt.blockZyklen) {
        blockSchliessen();
        return true;
    }
    return false;
}

void LebensendeVerfolgung::blockSchliessen()
{
    LebensendeBlock b;
    std::vector<double> z, v;
    z.reserve(m_offen.size());
    v.reserve(m_offen.size());
    for (const auto &[zy, w] : m_offen) {
        z.push_back(zy);
        v.push_back(w);
    }
    b.von = m_offen.front().first;
    b.bis = m_offen.back().first;
    b.zyklus = median(z);
    b.median = median(v);
    m_offen.clear();

    const bool einlauf = !m_referenz || m_einlauf.size() > 0; // called from referenzFestlegen
    b.einlauf = einlauf;
    if (!einlauf) {
        // The first watched block is the baseline (S = 0); then the drift-rate recursion.
        const LebensendeBlock *vorher = nullptr;
        for (auto it = m_bloecke.rbegin(); it != m_bloecke.rend(); ++it)
            if (!it->einlauf) {
                vorher = &*it;
                break;
            }
        if (vorher) {
            const double r = m_opt.rProzentJe100k * (b.zyklus - vorher->zyklus) / 100000.0;
            m_s = std::max(0.0, m_s + (b.median - vorher->median) - r);
        } else {
            m_s = 0;
        }
        b.cusum = m_s;
    }
    m_bloecke.push_back(b);
    const size_t i = m_bloecke.size() - 1;
    if (!einlauf) {
        if (!m_alarmBlock) {
            if (m_s == 0)
                m_letzterNullBlock = i;
            else if (m_s > m_opt.hProzent)
                m_alarmBlock = i;
        }
    }
    if (!m_endeBlock && i >= 1 && m_bloecke[i].median >= m_opt.grenzeProzent
        && m_bloecke[i - 1].median >= m_opt.grenzeProzent)
        m_endeBlock = i - 1;
}

LebensendeErgebnis LebensendeVerfolgung::Ergebnis() const
{
    LebensendeErgebnis e;
    e.grenzeProzent = m_opt.grenzeProzent;
    e.hProzent = m_opt.hProzent;
    e.werte = m_werte;
    e.fehlend = m_fehlend;
    e.letzterZyklus = m_letzterZyklus;
    e.bloecke = m_bloecke;
    if (m_referenz) {
        e.referenz = *m_referenz;
        e.referenzAusEinlauf = m_referenzAusEinlauf;
    } else if (m_opt.referenz) {
        e.referenz = *m_opt.referenz;
    } else if (!m_einlauf.empty()) {
        // Run-in not over yet: its median so far, for display only.
        std::vector<double> w;
        for (const auto &p : m_einlauf)
            w.push_back(p.second);
        e.referenz = median(w);
        e.referenzAusEinlauf = true;
    }
    if (m_werte == 0) {
        e.fehler = "keine Messwerte";
        return e;
    }
    if (m_endeBlock) {
        e.zustand = LebensendeZustand::Ende;
        e.grenzeErreicht = m_bloecke[*m_endeBlock].zyklus;
    }
    if (m_alarmBlock) {
        if (e.zustand != LebensendeZustand::Ende)
            e.zustand = LebensendeZustand::Verschleiss;
        e.alarm = m_bloecke[*m_alarmBlock].bis;
        const size_t beginn = m_letzterNullBlock.value_or(*m_alarmBlock);
        e.beginn = m_bloecke[beginn].zyklus;

        // The rise from the change point, at least three blocks.
        const size_t letzter = m_bloecke.size() - 1;
        size_t start = std::min(beginn, letzter >= 2 ? letzter - 2 : 0);
        std::vector<double> x, y;
        for (size_t i = start; i <= letzter; ++i) {
            x.push_back(m_bloecke[i].zyklus);
            y.push_back(m_bloecke[i].median);
        }
        const double x0 = m_bloecke[start].zyklus;
        const LebensendeFit fit = QuadratFit(x, y, x0);
        e.fit = fit;
        e.prognose = FitKreuzung(fit, m_opt.grenzeProzent, x0);
        bool obenOffen = false; // replicas of the bootstrap that never reach the limit
        if (x.size() >= 3 && m_opt.bootstrapAnzahl > 0) {
            // The change point is itself uncertain by a few blocks, and where the fit starts moves
            // the extrapolation most: each replica starts at one of the blocks around it, with the
            // residuals of the fit from there.
            struct Variante {
                std::vector<double> x, dach, rest;
                double x0;
            };
            std::vector<Variante> varianten;
            size_t erster = 0; // the first watched block
            while (erster < start && m_bloecke[erster].einlauf)
                ++erster;
            for (long d = -3; d <= 3; ++d) {
                const long s = long(start) + d;
                if (s < long(erster) || s + 2 > long(letzter))
                    continue;
                Variante v;
                v.x0 = m_bloecke[size_t(s)].zyklus;
                std::vector<double> yv;
                for (size_t i = size_t(s); i <= letzter; ++i) {
                    v.x.push_back(m_bloecke[i].zyklus);
                    yv.push_back(m_bloecke[i].median);
                }
                const LebensendeFit f = QuadratFit(v.x, yv, v.x0);
                for (size_t i = 0; i < v.x.size(); ++i) {
                    v.dach.push_back(f.wert(v.x[i]));
                    v.rest.push_back(yv[i] - v.dach.back());
                }
                varianten.push_back(std::move(v));
            }
            Zufall zufall { m_opt.bootstrapSaat };
            std::vector<double> kreuzungen;
            kreuzungen.reserve(size_t(m_opt.bootstrapAnzahl));
            std::vector<double> ystern;
            for (int k = 0; k < m_opt.bootstrapAnzahl; ++k) {
                const Variante &v = varianten[zufall.index(varianten.size())];
                // Moving blocks of residuals: where the curve bends away from a parabola (bond-wire
                // steps, a steeper power) the residuals run in streaks, and single draws would hide that.
                const size_t n = v.x.size();
                const size_t laenge = std::max<size_t>(1, size_t(std::lround(std::sqrt(double(n)))));
                ystern.resize(n);
                for (size_t i = 0; i < n;) {
                    const size_t von = zufall.index(n - laenge + 1);
                    for (size_t j = 0; j < laenge && i < n; ++j, ++i)
                        ystern[i] = v.dach[i] + v.rest[von + j];
                }
                const auto kr = FitKreuzung(QuadratFit(v.x, ystern, v.x0), m_opt.grenzeProzent, x0);
                kreuzungen.push_back(kr.value_or(std::numeric_limits<double>::infinity()));
            }
            std::sort(kreuzungen.begin(), kreuzungen.end());
            auto quantil = [&](double p) {
                const double pos = p * double(kreuzungen.size() - 1);
                const size_t i = size_t(std::floor(pos));
                const double t = pos - double(i);
                if (i + 1 >= kreuzungen.size())
                    return kreuzungen.back();
                if (!std::isfinite(kreuzungen[i + 1]))
                    return t == 0 ? kreuzungen[i] : kreuzungen[i + 1];
                return kreuzungen[i] + t * (kreuzungen[i + 1] - kreuzungen[i]);
            };
            const double u = quantil(0.05), o = quantil(0.95);
            if (std::isfinite(u))
                e.prognoseU90 = u;
            if (std::isfinite(o))
                e.prognoseO90 = o;
            obenOffen = !std::isfinite(o);
        }
        // The model error: the band of the cycles still to go around the forecast's, widened to
        // the bootstrap's interval where that is wider. An open upper bound (replicas that never
        // reach the limit) stays open.
        if (e.prognose && *e.prognose > m_letzterZyklus) {
            const double rest = *e.prognose - m_letzterZyklus;
            const double u = m_letzterZyklus + std::min(1.0, m_opt.restFaktorU90) * rest;
            const double o = m_letzterZyklus + std::max(1.0, m_opt.restFaktorO90) * rest;
            e.prognoseU90 = std::min(e.prognoseU90.value_or(u), u);
            if (!obenOffen)
                e.prognoseO90 = std::max(e.prognoseO90.value_or(o), o);
        }
    }
    return e;
}

LebensendeErgebnis BewerteLebensende(
    const std::vector<double> &zyklen, const std::vector<double> &werte, const LebensendeOptionen &optionen)
{
    if (zyklen.size() != werte.size()) {
        LebensendeErgebnis e;
        e.fehler = "Zyklen und Werte sind verschieden lang";
        return e;
    }
    std::vector<size_t> ordnung(zyklen.size());
    std::iota(ordnung.begin(), ordnung.end(), size_t(0));
    std::stable_sort(
        ordnung.begin(), ordnung.end(), [&](size_t a, size_t b) { return zyklen[a] < zyklen[b]; });
    LebensendeVerfolgung v(optionen);
    for (size_t i : ordnung)
        v.Hinzufuegen(zyklen[i], werte[i]);
    return v.Ergebnis();
}

std::string LebensendeText(const LebensendeErgebnis &e)
{
    if (!e.fehler.empty())
        return e.fehler;
    switch (e.zustand) {
    case LebensendeZustand::Gesund:
        return "gesund";
    case LebensendeZustand::Ende:
        return "Lebensende bei Zyklus " + zyklusText(*e.grenzeErreicht);
    case LebensendeZustand::Verschleiss: {
        std::string t = "Verschleiß ab Zyklus " + zyklusText(*e.beginn);
        if (e.prognose) {
            t += ", Grenzwert voraussichtlich bei Zyklus " + zyklusText(*e.prognose);
            t += " [" + (e.prognoseU90 ? zyklusText(*e.prognoseU90) : std::string("?")) + " … "
                + (e.prognoseO90 ? zyklusText(*e.prognoseO90) : std::string("∞")) + "]";
        } else {
            t += ", Grenzwert nicht absehbar";
        }
        return t;
    }
    }
    return {};
}

std::string LebensendeKurztext(const LebensendeErgebnis &e)
{
    if (!e.fehler.empty())
        return "–";
    switch (e.zustand) {
    case LebensendeZustand::Gesund:
        return "gesund";
    case LebensendeZustand::Ende:
        return "Ende " + zyklusText(*e.grenzeErreicht);
    case LebensendeZustand::Verschleiss:
        return e.prognose ? "Verschleiß → " + zyklusText(*e.prognose) : std::string("Verschleiß");
    }
    return {};
}

} // namespace auswertung

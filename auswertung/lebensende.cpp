#include "lebensende.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <cstdio>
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

std::string zyklusText(double z)
{
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(0);
    o << std::llround(z);
    return o.str();
}


// Values in the window of the end rule: odd, at least 9 (a spike or two cannot end a device, and a
// device that only touches the limit now and then does not end by chance over a long test), more
// where the scatter is large against the limit, so that the window's median is known to a sixteenth
// of the limit and its majority is a level, not noise.
int EndeFenster(double sigma, double grenze)
{
    const double g = std::abs(grenze);
    const double noetig = g > 0 ? std::pow(1.2533 * sigma * 16.0 / g, 2) : 3.0;
    int w = int(std::ceil(std::min(noetig, 63.0)));
    w = std::max(9, w | 1);
    return std::min(w, 63);
}

} // namespace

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


namespace {

// The evaluation of the closed blocks at one moment.
struct Analyse {
    std::vector<double> korrigiert; // block medians with the steps taken out
    std::vector<double> ueber; // rise of each block over the early trend
    std::vector<LebensendeSprung> spruenge;
    double versatz = 0; // sum of the steps taken out at the last block
    double sprungVarianz = 0; // variance of the steps' heights taken out
    double h = 0, rest = 0; // threshold and the rise of the last blocks over the early trend
    bool alarm = false;
    bool bereit = false; // enough blocks for a verdict
    bool sprungErklaert = false; // the rise is one jump with the level flat after it
    size_t beginn = 0; // onset block
};

constexpr size_t kMindestBloecke = 8;

// The offset between two groups of blocks [l0, l1) and [r0, r1) with one straight line each and a
// common slope (`nurLinks`: the slope of the left group alone, for a jump with too few blocks after
// it): the jump at the transition, its standard error in units of one block median's, and the change
// the slope predicts between the groups' centres.
struct Versatz {
    double sprung = 0, se = 0, steigung = 0, vorhergesagt = 0;
    double roh = 0, seRoh = 0; // the difference of the groups' means, and its standard error
};
Versatz versatzZwischen(const std::vector<LebensendeBlock> &bl, const std::vector<double> &c, size_t l0, size_t l1,
    size_t r0, size_t r1, bool nurLinks = false)
{
    Versatz v;
    auto mittel = [&](size_t von, size_t bis, double &mx, double &my) {
        mx = my = 0;
        for (size_t k = von; k < bis; ++k)
            mx += bl[k].zyklus, my += c[k];
        mx /= double(bis - von);
        my /= double(bis - von);
    };
    double xl, yl, xr, yr;
    mittel(l0, l1, xl, yl);
    mittel(r0, r1, xr, yr);
    double sxx = 0, sxy = 0;
    for (size_t k = l0; k < l1; ++k)
        sxx += (bl[k].zyklus - xl) * (bl[k].zyklus - xl), sxy += (bl[k].zyklus - xl) * (c[k] - yl);
    if (!nurLinks)
        for (size_t k = r0; k < r1; ++k)
            sxx += (bl[k].zyklus - xr) * (bl[k].zyklus - xr), sxy += (bl[k].zyklus - xr) * (c[k] - yr);
    v.steigung = sxx > 0 ? sxy / sxx : 0.0;
    v.vorhergesagt = std::abs(v.steigung) * (xr - xl);
    v.roh = yr - yl;
    v.seRoh = std::sqrt(1.0 / double(l1 - l0) + 1.0 / double(r1 - r0));
    v.sprung = yr - yl - v.steigung * (xr - xl);
    v.se = std::sqrt(1.0 / double(l1 - l0) + 1.0 / double(r1 - r0) + (sxx > 0 ? (xr - xl) * (xr - xl) / sxx : 0.0));
    return v;
}

Analyse analysieren(const std::vector<LebensendeBlock> &bl, double sigma, int blockWerte, const LebensendeOptionen &o)
{
    Analyse a;
    const size_t K = bl.size();
    a.korrigiert.resize(K);
    a.ueber.assign(K, 0.0);
    for (size_t j = 0; j < K; ++j)
        a.korrigiert[j] = bl[j].median;
    if (K < kMindestBloecke)
        return a;
    a.bereit = true;
    // Standard error of one block median (the median of L normal values: 1.2533 σ/√L).
    const double sm = std::max(1e-9, 1.2533 * sigma / std::sqrt(double(std::max(1, blockWerte))));
    const double grenze = std::abs(o.grenzeProzent);
    const double sprungMin = o.sprungGrenzeAnteil * grenze;
    auto &c = a.korrigiert;
    // Steps. A step is a jump between neighbouring blocks that is large against the change the local
    // slope predicts: on either side of a transition block (the jump may lie inside it) up to five
    // blocks, a straight line with one common slope through both sides (a healthy drift goes on
    // across a bond-wire step), and the jump is the offset between the two lines. A smooth rise,
    // however steep or bent, leaves that offset near 0 (a parabola exactly 0, an accelerating rise
    // below 0), so it is never taken for a step.
    for (size_t j = 3; j + 3 < K; ++j) {
        const size_t seite = std::min<size_t>({ 5, j, K - 1 - j });
        const Versatz v = versatzZwischen(bl, c, j - seite, j, j + 1, j + 1 + seite);
        if (!(v.sprung > std::max(sprungMin, o.sprungSigma * v.se * sm) && v.sprung > v.vorhergesagt))
            continue;
        // The transition block with the largest jump among its neighbours.
        if (j + 4 < K) {
            const size_t s2 = std::min<size_t>({ 5, j + 1, K - 2 - j });
            if (versatzZwischen(bl, c, j + 1 - s2, j + 1, j + 2, j + 2 + s2).sprung > v.sprung)
                continue;
        }
        // Its height from up to ten blocks either side (the more blocks, the better the slope is
        // known); the uncertainty that stays goes into the threshold of the rise.
        const Versatz w = versatzZwischen(
            bl, c, j - std::min<size_t>(10, j), j, j + 1, j + 1 + std::min<size_t>(10, K - 1 - j));
        const double sprung = std::max(w.sprung, 0.5 * v.sprung);
        a.sprungVarianz += (w.se * sm) * (w.se * sm);
        const double links = c[j - 1] + w.steigung * (bl[j].zyklus - bl[j - 1].zyklus);
        const double teil = std::clamp(c[j] - links, 0.0, sprung);
        c[j] -= teil;
        for (size_t k = j + 1; k < K; ++k)
            c[k] -= sprung;
        // Where in the transition block: at its start when it already stands at the new level.
        a.spruenge.push_back({ bl[j].von + (1.0 - teil / sprung) * (bl[j].bis - bl[j].von), sprung });
        a.versatz += sprung;
        j += 3;
    }
    // The early trend: a straight line through the blocks of the first half of the cycles so far.
    const double x0 = bl.front().zyklus, x1 = bl.back().zyklus;
    const double mitte = x0 + 0.5 * (x1 - x0);
    size_t n = 0;
    double sx = 0, sy = 0;
    for (size_t j = 0; j < K && (bl[j].zyklus <= mitte || n < 3); ++j, ++n) {
        sx += bl[j].zyklus;
        sy += c[j];
    }
    const double mx = sx / double(n), my = sy / double(n);
    double sxx = 0, sxy = 0;
    for (size_t j = 0; j < n; ++j) {
        sxx += (bl[j].zyklus - mx) * (bl[j].zyklus - mx);
        sxy += (bl[j].zyklus - mx) * (c[j] - my);
    }
    // A falling early trend (settling) is not carried forward: a healthy device settles and then
    // stays or drifts up, it does not keep falling, and a line through the settling would put
    // every later value above it.
    const double steigung = sxx > 0 ? std::max(0.0, sxy / sxx) : 0.0;
    auto linie = [&](double x) { return my + steigung * (x - mx); };
    for (size_t j = 0; j < K; ++j)
        a.ueber[j] = c[j] - linie(bl[j].zyklus);
    // The level of the last two blocks over the line, and its standard error.
    const double xl = 0.5 * (bl[K - 2].zyklus + bl[K - 1].zyklus);
    a.rest = 0.5 * (a.ueber[K - 2] + a.ueber[K - 1]);
    const double se = std::sqrt(sm * sm * (0.5 + 1.0 / double(n) + (sxx > 0 ? (xl - mx) * (xl - mx) / sxx : 0.0))
        + a.sprungVarianz);
    a.h = std::max(o.hSigma * se, o.hGrenzeAnteil * grenze) + o.rProzentJeZyklus * (x1 - mitte);
    a.alarm = a.rest > a.h;
    // Wear-out needs a continued rise: a rise that one jump explains (the level over the early trend
    // without the jump stays below h) is a step, or may still turn out one while too few blocks
    // after it show it. The jump is the one the slope around it does not predict, so a smooth rise
    // explains nothing.
    if (a.rest > 0.5 * a.h) {
        for (size_t j = 3; j < K && !a.sprungErklaert; ++j) {
            // Three blocks after it show a step's flat continuation: one slope through both sides (up to
            // ten blocks each, so that the slope is known well). With fewer, the slope comes from the
            // blocks before it alone.
            const bool frisch = j + 3 >= K;
            const size_t seite = std::min<size_t>(frisch ? 8 : 10, j);
            const size_t r0 = j + 1 < K ? j + 1 : j, r1 = std::min(K, r0 + 10);
            const Versatz v = versatzZwischen(bl, c, j - seite, j, r0, r1, frisch);
            // Fewer than three blocks after it: a jump of at least two standard errors between the
            // means that the slope before it predicts less than half of defers the verdict. Later,
            // the jump the common slope leaves, at two and a half standard errors.
            bool erklaert = frisch ? v.roh > 2.0 * v.seRoh * sm && v.vorhergesagt < 0.5 * v.roh
                                   : v.sprung > 2.5 * v.se * sm;
            // ... and a step stays flat after it: the rise over the early trend from the block after
            // it to the last must not be significant (a wear-out goes on rising).
            if (erklaert && !frisch) {
                double mx = 0, my = 0;
                for (size_t k = j + 1; k < K; ++k)
                    mx += bl[k].zyklus, my += a.ueber[k];
                mx /= double(K - j - 1);
                my /= double(K - j - 1);
                double sxx = 0, sxy = 0;
                for (size_t k = j + 1; k < K; ++k)
                    sxx += (bl[k].zyklus - mx) * (bl[k].zyklus - mx), sxy += (bl[k].zyklus - mx) * (a.ueber[k] - my);
                if (sxx > 0 && sxy / sxx > 2.0 * sm / std::sqrt(sxx))
                    erklaert = false;
            }
            if (!erklaert || a.rest - v.sprung >= a.h)
                continue;
            a.sprungErklaert = true;
        }
    }
    if (a.sprungErklaert)
        a.alarm = false;
    // The onset: the last block at or below the early trend.
    a.beginn = 0;
    for (size_t j = K; j-- > 0;)
        if (a.ueber[j] <= 0) {
            a.beginn = j;
            break;
        }
    return a;
}

} // namespace

LebensendeVerfolgung::LebensendeVerfolgung(LebensendeOptionen optionen)
    : m_opt(std::move(optionen))
{
    m_opt.einlaufWerte = std::max(1, m_opt.einlaufWerte);
    m_opt.startBlockWerte = std::max(2, m_opt.startBlockWerte);
    m_opt.maxBloecke = std::max(int(2 * kMindestBloecke), m_opt.maxBloecke + m_opt.maxBloecke % 2);
    m_blockWerte = m_opt.startBlockWerte;
    if (m_opt.referenz && (!std::isfinite(*m_opt.referenz) || *m_opt.referenz <= 0))
        m_opt.referenz.reset();
    if (m_opt.referenz)
        m_referenz = m_opt.referenz;
}

double LebensendeVerfolgung::rauschen() const
{
    constexpr double kMad = 1.4826 / 1.4142135623730951; // σ of one value from the MAD of differences
    if (!m_bloecke.empty()) {
        std::vector<double> s;
        s.reserve(m_bloecke.size());
        for (const auto &b : m_bloecke)
            s.push_back(b.streuung);
        return kMad * median(s);
    }
    const auto &w = m_offen.size() >= 3 ? m_offen : m_letzte;
    if (w.size() < 3)
        return 0;
    std::vector<double> d;
    for (size_t i = 1; i < w.size(); ++i)
        d.push_back(std::abs(w[i].second - w[i - 1].second));
    return kMad * median(d);
}

bool LebensendeVerfolgung::Hinzufuegen(double zyklus, double wert)
{
    if (!gueltig(wert) || !std::isfinite(zyklus)) {
        ++m_fehlend;
        return false;
    }
    ++m_werte;
    m_letzterZyklus = zyklus;
    const bool endeVorher = bool(m_ende);
    const size_t bloeckeVorher = m_bloecke.size();
    const int laengeVorher = m_blockWerte;
    if (!m_referenz) {
        m_einlauf.emplace_back(zyklus, wert);
        if (int(m_einlauf.size()) < m_opt.einlaufWerte)
            return false;
        std::vector<double> w;
        for (const auto &p : m_einlauf)
            w.push_back(p.second);
        m_referenz = median(w);
        m_referenzAusEinlauf = true;
        auto einlauf = std::move(m_einlauf);
        m_einlauf.clear();
        for (const auto &[z, v] : einlauf)
            wertRelativ(z, (v / *m_referenz - 1.0) * 100.0);
    } else {
        wertRelativ(zyklus, (wert / *m_referenz - 1.0) * 100.0);
    }
    return bool(m_ende) != endeVorher || m_bloecke.size() != bloeckeVorher || m_blockWerte != laengeVorher;
}

void LebensendeVerfolgung::wertRelativ(double zyklus, double y)
{
    m_offen.emplace_back(zyklus, y);
    // The end rule: the majority of the last values at or above the limit. The window grows with
    // the scatter against the limit (its median then stays within an eighth of the limit).
    constexpr size_t kMaxFenster = 63;
    m_letzte.emplace_back(zyklus, y);
    if (m_letzte.size() > kMaxFenster + 1)
        m_letzte.erase(m_letzte.begin());
    if (!m_ende) {
        const size_t w = size_t(EndeFenster(rauschen(), m_opt.grenzeProzent));
        if (m_letzte.size() >= w) {
            const size_t von = m_letzte.size() - w;
            size_t ueber = 0;
            for (size_t i = von; i < m_letzte.size(); ++i)
                ueber += m_letzte[i].second >= m_opt.grenzeProzent;
            if (2 * ueber > w) {
                // The window's median crossed the limit about its middle: the end is the first look
                // at or above the limit from there (the majority guarantees one).
                size_t erster = von + w / 2;
                while (erster < m_letzte.size() && m_letzte[erster].second < m_opt.grenzeProzent)
                    ++erster;
                if (erster == m_letzte.size())
                    for (erster = von; m_letzte[erster].second < m_opt.grenzeProzent;)
                        ++erster;
                m_ende = m_letzte[erster].first;
                m_letzterUnter = erster > 0 ? m_letzte[erster - 1].first : 0.0;
            }
        }
    }
    if (int(m_offen.size()) >= m_blockWerte)
        blockSchliessen();
}

void LebensendeVerfolgung::blockSchliessen()
{
    LebensendeBlock b;
    std::vector<double> v, d;
    v.reserve(m_offen.size());
    double sz = 0;
    for (size_t i = 0; i < m_offen.size(); ++i) {
        sz += m_offen[i].first;
        v.push_back(m_offen[i].second);
        if (i > 0)
            d.push_back(std::abs(m_offen[i].second - m_offen[i - 1].second));
    }
    b.von = m_offen.front().first;
    b.bis = m_offen.back().first;
    b.zyklus = sz / double(m_offen.size());
    b.median = median(v);
    b.werte = int(m_offen.size());
    b.streuung = d.empty() ? 0.0 : median(d);
    m_offen.clear();
    m_bloecke.push_back(b);
    if (int(m_bloecke.size()) >= m_opt.maxBloecke) {
        // Neighbours merged in pairs: the blocks follow the length of the series.
        std::vector<LebensendeBlock> neu;
        neu.reserve(m_bloecke.size() / 2);
        for (size_t i = 0; i + 1 < m_bloecke.size(); i += 2) {
            const auto &p = m_bloecke[i], &q = m_bloecke[i + 1];
            LebensendeBlock m;
            m.von = p.von;
            m.bis = q.bis;
            m.werte = p.werte + q.werte;
            m.zyklus = (p.zyklus * p.werte + q.zyklus * q.werte) / double(m.werte);
            m.median = (p.median * p.werte + q.median * q.werte) / double(m.werte);
            m.streuung = 0.5 * (p.streuung + q.streuung);
            neu.push_back(m);
        }
        m_bloecke = std::move(neu);
        m_blockWerte *= 2;
    }
    pruefen();
}

void LebensendeVerfolgung::pruefen()
{
    if (m_werte < m_opt.mindestWerte)
        return;
    const Analyse a = analysieren(m_bloecke, rauschen(), m_bloecke.empty() ? m_blockWerte : m_bloecke.back().werte, m_opt);
    if (!a.bereit)
        return;
    // Once alarmed, the state holds while the rise stays above half of h.
    const bool alarm = a.alarm || (m_alarm && !a.sprungErklaert && a.rest > 0.5 * a.h);
    if (alarm && !m_alarm) {
        m_alarm = m_letzterZyklus;
        m_beginn = m_bloecke[a.beginn].zyklus;
    } else if (!alarm) {
        m_alarm.reset();
        m_beginn.reset();
    }
}

LebensendeErgebnis LebensendeVerfolgung::Ergebnis() const
{
    LebensendeErgebnis e;
    e.grenzeProzent = m_opt.grenzeProzent;
    e.werte = m_werte;
    e.fehlend = m_fehlend;
    e.letzterZyklus = m_letzterZyklus;
    e.bloecke = m_bloecke;
    e.blockWerte = m_blockWerte;
    const double sigma = rauschen();
    e.rauschenProzent = sigma;
    e.endeFenster = EndeFenster(sigma, m_opt.grenzeProzent);
    if (m_referenz) {
        e.referenz = *m_referenz;
        e.referenzAusEinlauf = m_referenzAusEinlauf;
    } else if (!m_einlauf.empty()) {
        std::vector<double> w;
        for (const auto &p : m_einlauf)
            w.push_back(p.second);
        e.referenz = median(w);
        e.referenzAusEinlauf = true;
    }
    const Analyse a = analysieren(m_bloecke, sigma, m_bloecke.empty() ? m_blockWerte : m_bloecke.back().werte, m_opt);
    e.spruenge = a.spruenge;
    e.hProzent = a.h;
    for (size_t j = 0; j < e.bloecke.size(); ++j)
        e.bloecke[j].cusum = a.ueber[j];
    if (m_ende) {
        e.zustand = LebensendeZustand::Ende;
        e.grenzeErreicht = m_ende;
        e.letzterUnter = m_letzterUnter;
        e.alarm = m_alarm;
        e.beginn = m_beginn;
        return e;
    }
    const int fehlt = std::max(m_opt.mindestWerte - m_werte,
        a.bereit ? 0 : int(kMindestBloecke - m_bloecke.size()) * m_blockWerte - int(m_offen.size()));
    if (!m_referenz || fehlt > 0 || !a.bereit) {
        e.zustand = LebensendeZustand::ZuWenigDaten;
        e.fehlendeWerte = std::max(1, fehlt);
        return e;
    }
    e.zustand = LebensendeZustand::Gesund;
    if (!m_alarm)
        return e;
    e.zustand = LebensendeZustand::Verschleiss;
    e.alarm = m_alarm;
    e.beginn = m_beginn;
    // The forecast: a quadratic through the blocks from the onset (at least three), steps taken out,
    // up to the limit less the steps.
    const size_t K = m_bloecke.size();
    size_t start = K;
    for (size_t j = 0; j < K; ++j)
        if (m_bloecke[j].zyklus >= *m_beginn) {
            start = j;
            break;
        }
    start = std::min(start, K - 3);
    std::vector<double> x, y;
    for (size_t j = start; j < K; ++j) {
        x.push_back(m_bloecke[j].zyklus);
        y.push_back(a.korrigiert[j]);
    }
    LebensendeFit fit = QuadratFit(x, y, x.front());
    fit.versatz = a.versatz;
    e.fit = fit;
    const auto kreuzung = FitKreuzung(fit, m_opt.grenzeProzent - a.versatz, m_letzterZyklus);
    if (!kreuzung)
        return e;
    // Never at or before the last stored cycle: at least one block's spacing of values ahead.
    const auto &letzter = m_bloecke.back();
    const double abstand = letzter.werte > 1 ? (letzter.bis - letzter.von) / double(letzter.werte - 1) : 1.0;
    const double prognose = std::max(*kreuzung, m_letzterZyklus + std::max(1.0, abstand) * double(e.endeFenster));
    const double rest = prognose - m_letzterZyklus;
    e.prognose = prognose;
    e.prognoseU90 = m_letzterZyklus + std::min(m_opt.restFaktorU90, 0.99) * rest;
    e.prognoseO90 = m_letzterZyklus + std::max(m_opt.restFaktorO90, 1.01) * rest;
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
    if (!std::is_sorted(zyklen.begin(), zyklen.end()))
        std::stable_sort(
            ordnung.begin(), ordnung.end(), [&](size_t a, size_t b) { return zyklen[a] < zyklen[b]; });
    LebensendeVerfolgung v(optionen);
    for (size_t i : ordnung)
        v.Hinzufuegen(zyklen[i], werte[i]);
    return v.Ergebnis();
}

std::string LebensendeSprungText(const LebensendeErgebnis &e)
{
    std::string t;
    for (const auto &s : e.spruenge) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f", s.prozent);
        std::string p = b;
        std::replace(p.begin(), p.end(), '.', ',');
        if (!t.empty())
            t += "; ";
        t += "Sprung um " + p + " % bei Zyklus " + zyklusText(s.zyklus);
    }
    return t;
}

std::string LebensendeText(const LebensendeErgebnis &e)
{
    if (!e.fehler.empty())
        return e.fehler;
    std::string t;
    switch (e.zustand) {
    case LebensendeZustand::ZuWenigDaten:
        t = "zu wenig Daten (noch " + std::to_string(e.fehlendeWerte) + " Werte)";
        break;
    case LebensendeZustand::Gesund:
        t = "gesund";
        break;
    case LebensendeZustand::Ende:
        t = "Lebensende bei Zyklus " + zyklusText(*e.grenzeErreicht);
        break;
    case LebensendeZustand::Verschleiss:
        t = "Verschleiß ab Zyklus " + zyklusText(*e.beginn);
        if (e.prognose)
            t += ", Grenzwert voraussichtlich bei Zyklus " + zyklusText(*e.prognose) + " ["
                + zyklusText(*e.prognoseU90) + " … " + zyklusText(*e.prognoseO90) + "]";
        else
            t += ", Grenzwert nicht absehbar";
        break;
    }
    const std::string s = LebensendeSprungText(e);
    return s.empty() ? t : t + "; " + s;
}

std::string LebensendeKurztext(const LebensendeErgebnis &e)
{
    if (!e.fehler.empty())
        return "–";
    switch (e.zustand) {
    case LebensendeZustand::ZuWenigDaten:
        return "zu wenig Daten";
    case LebensendeZustand::Gesund:
        return e.spruenge.empty() ? "gesund" : "Sprung";
    case LebensendeZustand::Ende:
        return "Ende " + zyklusText(*e.grenzeErreicht);
    case LebensendeZustand::Verschleiss:
        return e.prognose ? "Verschleiß → " + zyklusText(*e.prognose) : std::string("Verschleiß");
    }
    return {};
}

GeraetLebensende EntscheideGeraetLebensende(
    const std::vector<LebensendeErgebnis> &ergebnisse, const std::vector<bool> &gewaehlt)
{
    GeraetLebensende g;
    for (size_t q = 0; q < ergebnisse.size() && q < gewaehlt.size(); ++q) {
        const auto &e = ergebnisse[q];
        if (!gewaehlt[q] || e.zustand != LebensendeZustand::Ende || !e.grenzeErreicht)
            continue;
        if (!g.ende || *e.grenzeErreicht < g.zyklus) {
            g.ende = true;
            g.zyklus = *e.grenzeErreicht;
            g.letzterUnter = e.letzterUnter.value_or(0.0);
            g.groesse = int(q);
        }
    }
    return g;
}

} // namespace auswertung

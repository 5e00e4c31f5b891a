#include "zth.h"

#include "nnls.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <limits>
#include <random>

namespace auswertung {

namespace {
// A number in the notes as the programs print numbers: decimal comma.
std::string zahl(double v, int stellen)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", stellen, v);
    std::string t = text;
    std::replace(t.begin(), t.end(), '.', ',');
    return t;
}

double quantil(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const double pos = p * double(v.size() - 1);
    const size_t i = size_t(std::floor(pos));
    const double f = pos - double(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v.back();
}

// A least-squares problem ‖A·x − b‖ with its Gram matrix computed once; every right-hand side b
// then costs one product Aᵀb.
struct Verdichtet {
    const Eigen::MatrixXd *A = nullptr;
    Eigen::MatrixXd G;
    void setze(const Eigen::MatrixXd &a)
    {
        A = &a;
        G = a.transpose() * a;
    }
    NnlsErgebnis loese(const Eigen::VectorXd &b, const std::vector<int> &start) const
    {
        return NnlsGram(G, A->transpose() * b, start);
    }
};

// The fits of one curve, built once and solved again for every bootstrap draw.
struct Modell {
    Eigen::VectorXd gewicht; // √(Δ ln t) per used sample
    Eigen::MatrixXd modellA; // weighted [+1, −1, P·kernel(t, τ_j)] for T(t)
    std::vector<double> modellTau;
    Eigen::VectorXd start0; // T(0) contribution of each model term per unit coefficient (·P)
    Eigen::MatrixXd spektrumA; // weighted kernel columns for Zth(t)
    Eigen::MatrixXd spektrumRoh; // the same unweighted (for the fitted curve)
    std::vector<double> spektrumTau;
    double leistung = 0;
    std::vector<int> modellPassiv, spektrumPassiv; // warm starts for the bootstrap
    Verdichtet modellV, spektrumV;

    struct Loesung {
        double tj0 = 0, tRef = 0, rth = 0;
        double zthEnde = 0; // the fitted Zth at the last sample
        Eigen::VectorXd xModell, a;
    };

    Loesung loese(const Eigen::VectorXd &temp, bool merken)
    {
        Loesung l;
        const Eigen::VectorXd b = gewicht.cwiseProduct(temp);
        const NnlsErgebnis m = modellV.loese(b, modellPassiv);
        l.xModell = m.x;
        l.tRef = m.x(0) - m.x(1);
        l.tj0 = l.tRef + start0.dot(m.x.tail(m.x.size() - 2));
        const Eigen::VectorXd zth = (l.tj0 - temp.array()).matrix() / leistung;
        const NnlsErgebnis s = spektrumV.loese(gewicht.cwiseProduct(zth), spektrumPassiv);
        l.a = s.x;
        l.rth = s.x.sum();
        l.zthEnde = spektrumRoh.row(spektrumRoh.rows() - 1).dot(s.x);
        if (merken) {
            modellPassiv = m.passiv;
            spektrumPassiv = s.passiv;
        }
        return l;
    }
};
} // namespace

std::vector<double> TauGitter(double tauMin, double tauMax, int proDekade)
{
    std::vector<double> g;
    if (!(tauMin > 0) || !(tauMax > tauMin) || proDekade < 1)
        return g;
    const double dekaden = std::log10(tauMax / tauMin);
    const int n = std::max(1, int(std::ceil(dekaden * proDekade - 1e-9)));
    for (int k = 0; k <= n; ++k)
        g.push_back(tauMin * std::pow(tauMax / tauMin, double(k) / n));
    return g;
}

bool WurzelTFit(const std::vector<double> &zeit, const std::vector<double> &temperatur, double p1, double p2,
    double &a, double &b)
{
    // Centred sums keep the 2×2 normal equations well conditioned.
    double sx = 0, sy = 0;
    int n = 0;
    for (size_t i = 0; i < zeit.size() && i < temperatur.size(); ++i)
        if (zeit[i] >= p1 && zeit[i] <= p2 && std::isfinite(temperatur[i])) {
            sx += std::sqrt(zeit[i]);
            sy += temperatur[i];
            ++n;
        }
    if (n < 2)
        return false;
    const double mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < zeit.size() && i < temperatur.size(); ++i)
        if (zeit[i] >= p1 && zeit[i] <= p2 && std::isfinite(temperatur[i])) {
            const double dx = std::sqrt(zeit[i]) - mx;
            sxx += dx * dx;
            sxy += dx * (temperatur[i] - my);
        }
    if (!(sxx > 0))
        return false;
    b = sxy / sxx;
    a = my - b * mx;
    return true;
}

ZthErgebnis ZthAuswerten(
    const std::vector<double> &zeit, const std::vector<double> &temperatur, const ZthOptionen &o)
{
    ZthErgebnis e;
    if (!(o.leistung > 0) || !std::isfinite(o.leistung)) {
        e.fehler = "Die Leistung muss größer als 0 W sein.";
        return e;
    }
    if (zeit.size() != temperatur.size()) {
        e.fehler = "Zeiten und Temperaturen sind nicht gleich viele.";
        return e;
    }
    if (zeit.size() > kZthHoechstWerte) {
        e.fehler = "Mehr als " + std::to_string(kZthHoechstWerte) + " Werte: eine Kurve hat höchstens "
            + std::to_string(kZthHoechstWerte) + " Werte.";
        return e;
    }
    if (o.bootstrap != 0 && o.bootstrap < kZthMindestZiehungen) {
        e.fehler = "Für ein 90-%-Intervall sind mindestens " + std::to_string(kZthMindestZiehungen)
            + " Bootstrap-Ziehungen nötig (" + std::to_string(o.bootstrap) + " verlangt).";
        return e;
    }
    double p1 = o.wurzelP1, p2 = o.wurzelP2;
    double tMin = o.ab > 0 ? o.ab : (p1 > 0 ? p1 : 0);
    for (size_t i = 0; i < zeit.size(); ++i)
        if (zeit[i] > 0 && std::isfinite(zeit[i]) && std::isfinite(temperatur[i]) && zeit[i] >= tMin) {
            e.t.push_back(zeit[i]);
            e.temp.push_back(temperatur[i]);
        }
    for (size_t i = 1; i < e.t.size(); ++i)
        if (!(e.t[i] > e.t[i - 1])) {
            e.fehler = "Die Zeiten steigen nicht streng an (Wert " + std::to_string(i + 1) + ").";
            e.t.clear();
            e.temp.clear();
            return e;
        }
    const size_t n = e.t.size();
    if (n < 20) {
        e.fehler = "Zu wenige verwertbare Werte: " + std::to_string(n) + " (mindestens 20).";
        e.t.clear();
        e.temp.clear();
        return e;
    }
    tMin = e.t.front();
    const double tEnde = e.t.back();
    {
        const size_t k = std::max<size_t>(1, n / 20);
        double anfang = 0, ende = 0;
        for (size_t i = 0; i < k; ++i) {
            anfang += e.temp[i];
            ende += e.temp[n - 1 - i];
        }
        if (!(anfang > ende)) {
            e.fehler = "Die Kurve fällt nicht: keine Abkühlung.";
            e.t.clear();
            e.temp.clear();
            return e;
        }
    }
    if (!(p1 > 0) && !(p2 > 0)) {
        p1 = tMin;
        p2 = 10 * tMin;
    }
    const double P = o.leistung;
    const bool puls = o.puls > 0;
    e.naeherungsweise = puls;
    auto kern = [&](double t, double tau) {
        const double k = std::exp(-t / tau);
        return puls ? k * -std::expm1(-o.puls / tau) : k;
    };
    auto pulsFaktor = [&](double tau) { return puls ? -std::expm1(-o.puls / tau) : 1.0; };

    Eigen::VectorXd gewicht(Eigen::Index(n), 1);
    for (size_t i = 0; i < n; ++i) {
        // Δ ln t of the sample's own share of the log axis, so that the densely sampled linear
        // start of a time base does not outweigh the decades after it.
        const double links = i > 0 ? std::log(e.t[i] / e.t[i - 1]) : std::log(e.t[1] / e.t[0]);
        const double rechts = i + 1 < n ? std::log(e.t[i + 1] / e.t[i]) : links;
        gewicht(Eigen::Index(i)) = std::sqrt((links + rechts) / 2);
    }
    // Builds the fits on given time-constant grids (in place: the solvers keep pointers into it).
    auto bauen = [&](Modell &m, std::vector<double> modellTau, std::vector<double> spektrumTau) {
        m.leistung = P;
        m.gewicht = gewicht;
        m.modellTau = std::move(modellTau);
        m.spektrumTau = std::move(spektrumTau);
        m.modellPassiv.clear();
        m.spektrumPassiv.clear();
        const Eigen::Index nm = Eigen::Index(m.modellTau.size()), ns = Eigen::Index(m.spektrumTau.size());
        m.modellA.resize(Eigen::Index(n), nm + 2);
        m.start0.resize(nm);
        for (Eigen::Index j = 0; j < nm; ++j)
            m.start0(j) = P * pulsFaktor(m.modellTau[size_t(j)]);
        m.spektrumRoh.resize(Eigen::Index(n), ns);
        for (size_t i = 0; i < n; ++i) {
            const Eigen::Index r = Eigen::Index(i);
            m.modellA(r, 0) = 1;
            m.modellA(r, 1) = -1;
            for (Eigen::Index j = 0; j < nm; ++j)
                m.modellA(r, j + 2) = P * kern(e.t[i], m.modellTau[size_t(j)]);
            for (Eigen::Index j = 0; j < ns; ++j) {
                const double tau = m.spektrumTau[size_t(j)];
                m.spektrumRoh(r, j) = -std::expm1(-e.t[i] / tau) * pulsFaktor(tau);
            }
        }
        m.modellA = m.gewicht.asDiagonal() * m.modellA;
        m.spektrumA = m.gewicht.asDiagonal() * m.spektrumRoh;
        m.modellV.setze(m.modellA);
        m.spektrumV.setze(m.spektrumA);
        if (o.glaettung > 0)
            m.spektrumV.G.diagonal().array() += o.glaettung * m.spektrumV.G.diagonal().mean();
    };
    const double tauMax = std::max(std::max(o.tauMaxFaktor, 1e-3) * tEnde, 2 * tMin);
    Modell m;
    bauen(m, TauGitter(tMin, tauMax, o.proDekade), TauGitter(tMin / 10, tauMax, o.proDekade));

    const Eigen::VectorXd temp = Eigen::Map<const Eigen::VectorXd>(e.temp.data(), Eigen::Index(n));
    const Modell::Loesung l = m.loese(temp, true);
    e.tj0 = l.tj0;
    e.tRef = l.tRef;
    e.rthGesamt = l.rth;

    // Fitted T(t), Zth, the spectrum's fit and the residuals
    Eigen::MatrixXd roh = m.modellA;
    roh = m.gewicht.cwiseInverse().asDiagonal() * roh;
    const Eigen::VectorXd tempFit = roh * l.xModell;
    const Eigen::VectorXd zthFit = m.spektrumRoh * l.a;
    e.tempFit.assign(tempFit.data(), tempFit.data() + n);
    e.zthFit.assign(zthFit.data(), zthFit.data() + n);
    e.zth.resize(n);
    for (size_t i = 0; i < n; ++i)
        e.zth[i] = (e.tj0 - e.temp[i]) / P;
    const Eigen::VectorXd rest = temp - tempFit;
    e.restRms = std::sqrt(rest.squaredNorm() / double(n));

    e.tau = m.spektrumTau;
    e.a.assign(l.a.data(), l.a.data() + l.a.size());
    // The part of Rth the data do not show: what each term still lacks at the last sample.
    double jenseits = 0;
    for (size_t j = 0; j < e.tau.size(); ++j)
        if (e.a[j] > 0) {
            e.foster.push_back({ e.a[j], e.tau[j] });
            jenseits += e.a[j] * std::exp(-tEnde / e.tau[j]);
        }
    e.terme = int(e.foster.size());
    e.extrapoliertAnteil = e.rthGesamt > 0 ? jenseits / e.rthGesamt : 0;
    if (puls) {
        e.zthEnde = 0;
        for (const auto &g : e.foster)
            e.zthEnde += g.r * -std::expm1(-tEnde / g.tau);
    } else {
        e.zthEnde = e.zth.back();
    }

    // √t estimate
    double wa = 0, wb = 0;
    std::vector<double> tw, Tw;
    if (WurzelTFit(e.t, e.temp, p1, p2, wa, wb)) {
        e.tj0Wurzel = wa;
        e.rthWurzel = (wa - e.tRef) / P;
        if (std::abs(e.tj0Wurzel - e.tj0) > o.toleranzT0)
            e.warnungen.push_back("T(0) von Modell und √t weichen um "
                + zahl(std::abs(e.tj0Wurzel - e.tj0), 2) + " K ab (Toleranz " + zahl(o.toleranzT0, 2)
                + " K).");
    } else {
        e.tj0Wurzel = e.rthWurzel = std::nan("");
        e.warnungen.push_back("√t-Fenster " + zahl(p1 * 1e6, 0) + "…" + zahl(p2 * 1e6, 0)
            + " µs enthält weniger als zwei Werte.");
    }

    // The model's own error: the same fits on shifted and coarser/finer time-constant grids. On
    // a clean curve the residuals are near zero and the bootstrap alone would give an interval
    // narrower than the grid's own bias.
    {
        const double stufe = std::pow(10.0, 1.0 / (2.0 * o.proDekade));
        auto verschoben = [&](double von) {
            std::vector<double> g = TauGitter(von * stufe, tauMax / stufe, o.proDekade);
            g.insert(g.begin(), von);
            g.push_back(tauMax);
            return g;
        };
        const int grob = std::max(2, o.proDekade * 2 / 3), fein = o.proDekade * 4 / 3;
        const std::vector<double> gitter[][2] = {
            { verschoben(tMin), verschoben(tMin / 10) },
            { TauGitter(tMin, tauMax, grob), TauGitter(tMin / 10, tauMax, grob) },
            { TauGitter(tMin, tauMax, fein), TauGitter(tMin / 10, tauMax, fein) },
        };
        Modell alt;
        for (const auto &g : gitter) {
            bauen(alt, g[0], g[1]);
            const Modell::Loesung la = alt.loese(temp, false);
            e.modellfehlerRth = std::max(e.modellfehlerRth, std::abs(la.rth - e.rthGesamt));
            e.modellfehlerTj0 = std::max(e.modellfehlerTj0, std::abs(la.tj0 - e.tj0));
        }
    }
    // Rth is determined when the record shows most of it: beyond kZthNichtBestimmt of the fitted
    // total after the last sample the slowest stage is not resolved (the fit can only guess its
    // size, and guesses low).
    e.rthBestimmt = !(e.extrapoliertAnteil > kZthNichtBestimmt);

    // Residual bootstrap: the whole fit again on the fitted curve plus resampled residuals.
    e.rthU90 = e.rthO90 = e.rthGesamt;
    e.tj0U90 = e.tj0O90 = e.tj0;
    double zthEndeU90 = l.zthEnde;
    if (o.bootstrap > 0) {
        std::mt19937_64 zufall(o.seed);
        std::uniform_int_distribution<size_t> wahl(0, n - 1);
        std::vector<double> rth, tj0, ende;
        rth.reserve(size_t(o.bootstrap));
        tj0.reserve(size_t(o.bootstrap));
        ende.reserve(size_t(o.bootstrap));
        Eigen::VectorXd stern = Eigen::VectorXd::Zero(Eigen::Index(n));
        for (int b = 0; b < o.bootstrap; ++b) {
            for (Eigen::Index i = 0; i < Eigen::Index(n); ++i)
                stern(i) = tempFit(i) + rest(Eigen::Index(wahl(zufall)));
            const Modell::Loesung s = m.loese(stern, false);
            rth.push_back(s.rth);
            tj0.push_back(s.tj0);
            ende.push_back(s.zthEnde);
        }
        // Basic (reverse-percentile) interval: the bootstrap's own shift from the estimate is the
        // estimate's shift from the truth (NNLS lifts Σ a_j under noise), so it is mirrored; then
        // widened by the model's own error, and above by the part of Rth beyond the record.
        e.rthU90 = 2 * e.rthGesamt - quantil(rth, 0.95) - e.modellfehlerRth;
        e.rthO90 = 2 * e.rthGesamt - quantil(rth, 0.05) + e.modellfehlerRth + jenseits;
        e.tj0U90 = 2 * e.tj0 - quantil(tj0, 0.95) - e.modellfehlerTj0;
        e.tj0O90 = 2 * e.tj0 - quantil(tj0, 0.05) + e.modellfehlerTj0;
        zthEndeU90 = 2 * l.zthEnde - quantil(ende, 0.95) - e.modellfehlerRth;
    }
    if (!e.rthBestimmt) {
        // What the curve shows up to its last sample is a lower bound of Rth; above it the data
        // set no limit.
        e.rthU90 = std::min(zthEndeU90, e.rthGesamt);
        e.rthO90 = std::numeric_limits<double>::infinity();
        e.warnungen.push_back("Rth nicht bestimmt: die Aufzeichnung ist zu kurz für die langsamste "
                              "Zeitkonstante ("
            + zahl(100 * e.extrapoliertAnteil, 1) + " % der angepassten Rth lägen nach dem letzten Wert); Rth ≥ "
            + zahl(e.rthU90, 5) + " K/W.");
    }

    if (e.extrapoliertAnteil > 0.02)
        e.warnungen.push_back("Extrapolierter Anteil " + zahl(100 * e.extrapoliertAnteil, 1)
            + " % der Rth jenseits des letzten Werts.");
    if (puls)
        e.warnungen.push_back("näherungsweise: die Kurve folgt einem Lastpuls, keinem stationären Zustand.");

    // Networks: the Cauer ladder is kept only when it reproduces the Foster impedance.
    e.cauer = FosterNachCauer(e.foster);
    if (e.cauer.ok) {
        for (double tau : e.tau) {
            const double zf = FosterImpedanz(e.foster, 1 / tau), zc = CauerImpedanz(e.cauer.glieder, 1 / tau);
            if (!(std::abs(zf - zc) <= 1e-6 * std::abs(zf) + 1e-12)) {
                e.cauer.ok = false;
                e.cauer.glieder.clear();
                e.cauer.meldung = "Netzwerk nicht auflösbar: Rücktransformation weicht ab";
                break;
            }
        }
    }
    if (e.cauer.ok)
        e.struktur = Strukturfunktionen(e.cauer.glieder);
    else
        e.warnungen.push_back(e.cauer.meldung);
    e.ok = true;
    return e;
}

} // namespace auswertung

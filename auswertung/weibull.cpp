#include "weibull.h"

#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <set>

namespace auswertung {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// ℓ and, when asked, its gradient and Hessian in (β…, log σ). With z = (log N − xᵀβ − versatz)/σ:
// a failure adds log f = z − eᶻ − log σ − log N, a suspension log S = −eᶻ.
struct Wert {
    double l = 0;
    VectorXd g;
    MatrixXd H;
};

// The devices with equal log N, mark, covariates and offset are one row with a weight (ties are
// common: suspensions at the test's end, cycle counts of a stop); every evaluation is then a few
// vector operations over the distinct rows.
struct Daten {
    MatrixXd X; // distinct rows
    VectorXd y; // log N
    Eigen::ArrayXd w; // devices of the row
    Eigen::ArrayXd wd; // failures of the row (w or 0)
    VectorXd versatz;
    // Failures known only between two looks, one row each: covariates, log of the first look after
    // the failure, the last look before it (≤ 0: before the first look), offset.
    MatrixXd iX;
    VectorXd iy, ia, iversatz;
};

// The interval failures (a, b] add ℓ = log(S(a) − S(b)), S(z) = exp(−eᶻ); a ≤ 0 means S(a) = 1.
// With Δ = e^z_b − e^z_a: S(a)/D = 1/(1 − e^−Δ), S(b)/D = 1/(e^Δ − 1), which keeps narrow intervals
// and far tails finite. Gradient and Hessian in θ = (β…, log σ) are added to g and H.
bool IntervallTerme(const Daten &dat, const VectorXd &theta, bool ableitungen, Wert &w)
{
    const int p = int(dat.iX.cols());
    const double sigma = std::exp(theta(p));
    for (Eigen::Index i = 0; i < dat.iX.rows(); ++i) {
        const double eta = dat.iX.row(i).dot(theta.head(p)) + dat.iversatz(i);
        const double a = dat.ia(i);
        const bool links = !(a > 0); // failed before the first look
        const double zb = (dat.iy(i) - eta) / sigma;
        const double za = links ? 0.0 : (std::log(a) - eta) / sigma;
        const double eb = std::exp(zb), ea = links ? 0.0 : std::exp(za);
        const double delta = eb - ea;
        if (!std::isfinite(eb) || !(delta > 0))
            return false;
        w.l += -ea + std::log(-std::expm1(-delta));
        if (!ableitungen)
            continue;
        const double ra = 1.0 / -std::expm1(-delta), rb = 1.0 / std::expm1(delta);
        const VectorXd x = dat.iX.row(i).transpose();
        // dz/dθ and d²z/dθ² for z = (y − xᵀβ − versatz)/σ
        VectorXd dza = VectorXd::Zero(p + 1), dzb(p + 1);
        dzb.head(p) = -x / sigma;
        dzb(p) = -zb;
        if (!links) {
            dza.head(p) = -x / sigma;
            dza(p) = -za;
        }
        auto zweite = [&](double z) {
            MatrixXd m = MatrixXd::Zero(p + 1, p + 1);
            m.col(p).head(p) = x / sigma;
            m.row(p).head(p) = x.transpose() / sigma;
            m(p, p) = z;
            return m;
        };
        const double ga = links ? 0.0 : -ea * ra, gb = -eb * rb; // S'(z)/D
        const double ha = links ? 0.0 : ea * (ea - 1) * ra, hb = eb * (eb - 1) * rb; // S''(z)/D
        const VectorXd g = ga * dza - gb * dzb;
        w.g += g;
        w.H += ha * dza * dza.transpose() - hb * dzb * dzb.transpose() - gb * zweite(zb) - g * g.transpose();
        if (!links)
            w.H += ga * zweite(za);
    }
    return true;
}

bool IstIntervall(const std::vector<bool> &ausfall, const std::vector<double> &unten, size_t i)
{
    return ausfall[i] && i < unten.size() && !std::isnan(unten[i]);
}

Daten Verdichten(const MatrixXd &X, const std::vector<double> &zyklen, const std::vector<bool> &ausfall,
    const VectorXd &versatz, const std::vector<double> &unten = {})
{
    const Eigen::Index n = X.rows(), p = X.cols();
    auto off = [&](Eigen::Index i) { return versatz.size() ? versatz(i) : 0.0; };
    std::vector<Eigen::Index> idx, intervalle;
    for (Eigen::Index i = 0; i < n; ++i)
        (IstIntervall(ausfall, unten, size_t(i)) ? intervalle : idx).push_back(i);
    auto vergleich = [&](Eigen::Index a, Eigen::Index b) {
        if (zyklen[size_t(a)] != zyklen[size_t(b)])
            return zyklen[size_t(a)] < zyklen[size_t(b)];
        if (ausfall[size_t(a)] != ausfall[size_t(b)])
            return bool(ausfall[size_t(b)]);
        if (off(a) != off(b))
            return off(a) < off(b);
        for (Eigen::Index j = 0; j < p; ++j)
            if (X(a, j) != X(b, j))
                return X(a, j) < X(b, j);
        return false;
    };
    std::sort(idx.begin(), idx.end(), vergleich);
    std::vector<Eigen::Index> erste; // first index of each distinct row
    std::vector<double> anzahl;
    for (size_t k = 0; k < idx.size(); ++k) {
        if (k == 0 || vergleich(idx[k - 1], idx[k])) {
            erste.push_back(idx[k]);
            anzahl.push_back(0);
        }
        anzahl.back() += 1;
    }
    const Eigen::Index m = Eigen::Index(erste.size());
    Daten d { MatrixXd(m, p), VectorXd(m), Eigen::ArrayXd(m), Eigen::ArrayXd(m), VectorXd(m) };
    for (Eigen::Index r = 0; r < m; ++r) {
        const Eigen::Index i = erste[size_t(r)];
        d.X.row(r) = X.row(i);
        d.y(r) = std::log(zyklen[size_t(i)]);
        d.w(r) = anzahl[size_t(r)];
        d.wd(r) = ausfall[size_t(i)] ? anzahl[size_t(r)] : 0.0;
        d.versatz(r) = off(i);
    }
    const Eigen::Index q = Eigen::Index(intervalle.size());
    d.iX.resize(q, p);
    d.iy.resize(q);
    d.ia.resize(q);
    d.iversatz.resize(q);
    for (Eigen::Index r = 0; r < q; ++r) {
        const Eigen::Index i = intervalle[size_t(r)];
        d.iX.row(r) = X.row(i);
        d.iy(r) = std::log(zyklen[size_t(i)]);
        d.ia(r) = unten[size_t(i)];
        d.iversatz(r) = off(i);
    }
    return d;
}

// One pass over the rows in blocks that stay in the cache: z and eᶻ of a block at once (the
// exponential vectorised), then everything summed on the way; no temporaries of the data's size.
bool Bewerte(const Daten &dat, const VectorXd &theta, bool ableitungen, Wert &w)
{
    const int p = int(dat.X.cols());
    const Eigen::Index m = dat.X.rows();
    const double tau = theta(p);
    const double sigma = std::exp(tau), inv = 1 / sigma;
    double l = 0, gs = 0, hss = 0;
    VectorXd gb = VectorXd::Zero(p), hbs = VectorXd::Zero(p);
    MatrixXd hbb = MatrixXd::Zero(p, p);
    constexpr Eigen::Index kBlock = 1024;
    Eigen::Array<double, kBlock, 1> zb, eb, gzb, hzb;
    for (Eigen::Index a = 0; a < m; a += kBlock) {
        const Eigen::Index k = std::min(kBlock, m - a);
        auto z = zb.head(k);
        auto e = eb.head(k);
        z = (dat.y.segment(a, k) - dat.versatz.segment(a, k) - dat.X.middleRows(a, k) * theta.head(p)).array()
            * inv;
        e = z.exp();
        if (!z.allFinite() || !e.allFinite())
            return false;
        const auto wBlock = dat.w.segment(a, k);
        const auto wdBlock = dat.wd.segment(a, k);
        // a failure adds z − eᶻ − log σ − log N, a suspension −eᶻ
        l += (wdBlock * (z - tau - dat.y.segment(a, k).array())).sum() - (wBlock * e).sum();
        if (!ableitungen)
            continue;
        auto gz = gzb.head(k);
        auto hz = hzb.head(k);
        hz = -(wBlock * e); // d²ℓ/dz²
        gz = wdBlock + hz; // dℓ/dz
        gs += (gz * z).sum();
        hss += (hz * z * z + gz * z).sum();
        const auto Xb = dat.X.middleRows(a, k);
        gb.noalias() += Xb.transpose() * gz.matrix();
        hbs.noalias() += Xb.transpose() * (hz * z + gz).matrix();
        hbb.noalias() += Xb.transpose() * (Xb.array().colwise() * hz).matrix();
    }
    w.l = l;
    if (ableitungen) {
        w.g.resize(p + 1);
        w.H.resize(p + 1, p + 1);
        w.g.head(p) = -gb * inv;
        w.g(p) = -gs - dat.wd.sum();
        w.H.topLeftCorner(p, p) = hbb * (inv * inv);
        w.H.col(p).head(p) = hbs * inv;
        w.H.row(p).head(p) = w.H.col(p).head(p).transpose();
        w.H(p, p) = hss;
    }
    if (dat.iX.rows() > 0 && !IntervallTerme(dat, theta, ableitungen, w))
        return false;
    return std::isfinite(w.l);
}

// Newton direction for maximising: (−H)⁻¹g, made safe where −H is not positive definite by a
// growing diagonal shift (far from the maximum the plain step may point downhill).
VectorXd Richtung(const MatrixXd &H, const VectorXd &g)
{
    MatrixXd A = -H;
    double lambda = 0;
    const double skala = std::max(1e-12, A.diagonal().cwiseAbs().maxCoeff());
    for (int versuch = 0; versuch < 60; ++versuch) {
        MatrixXd B = A;
        B.diagonal().array() += lambda;
        Eigen::LDLT<MatrixXd> ldlt(B);
        if (ldlt.info() == Eigen::Success && ldlt.isPositive() && (ldlt.vectorD().array() > 0).all()) {
            VectorXd s = ldlt.solve(g);
            if (s.allFinite())
                return s;
        }
        lambda = lambda == 0 ? 1e-6 * skala : lambda * 10;
    }
    return g / skala; // gradient ascent as the last resort
}

// Maximises ℓ over θ by Newton's method with step halving. `frei` maps the free variables φ to θ
// and returns the Jacobian dθ/dφ and the extra Hessian term (Σ gₖ ∂²θₖ/∂φ²) for a profile.
struct Abbildung {
    std::function<VectorXd(const VectorXd &)> theta;
    std::function<void(const VectorXd &phi, const VectorXd &gTheta, MatrixXd &J, MatrixXd &zusatz)> ableitung;
};

struct Ergebnis {
    bool ok = false;
    VectorXd phi;
    double l = 0;
    int iterationen = 0, halbierungen = 0;
};

Ergebnis Maximiere(
    const Daten &dat, const Abbildung &abb, VectorXd phi, double relTol, int maxIter, bool polieren)
{
    Ergebnis erg;
    Wert w;
    if (!Bewerte(dat, abb.theta(phi), true, w))
        return erg;
    for (int it = 1; it <= maxIter; ++it) {
        erg.iterationen = it;
        MatrixXd J, zusatz;
        abb.ableitung(phi, w.g, J, zusatz);
        const VectorXd g = J.transpose() * w.g;
        const MatrixXd H = J.transpose() * w.H * J + zusatz;
        const VectorXd schritt = Richtung(H, g);
        double faktor = 1;
        Wert neu;
        bool besser = false;
        for (int h = 0; h <= 40; ++h) {
            const VectorXd kandidat = phi + faktor * schritt;
            if (Bewerte(dat, abb.theta(kandidat), true, neu) && neu.l >= w.l) {
                phi = kandidat;
                besser = true;
                break;
            }
            faktor /= 2;
            ++erg.halbierungen;
        }
        if (!besser) {
            // No improvement along the step: at the maximum within rounding when the gradient is
            // small against the curvature, else a failure.
            const double rest = std::abs(g.dot(schritt));
            erg.ok = rest <= 1e-8 * std::max(1.0, std::abs(w.l));
            erg.phi = phi;
            erg.l = w.l;
            return erg;
        }
        const double delta = std::abs(neu.l - w.l);
        w = neu;
        if (delta <= relTol * std::max(std::abs(w.l), 1e-300)) {
            if (polieren) {
                // One further full Newton step from the converged point: quadratic convergence
                // makes it the maximum to the last digits for the intervals built on it.
                abb.ableitung(phi, w.g, J, zusatz);
                const VectorXd s = Richtung(J.transpose() * w.H * J + zusatz, J.transpose() * w.g);
                Wert p2;
                if (Bewerte(dat, abb.theta(phi + s), true, p2) && p2.l >= w.l) {
                    phi += s;
                    w = p2;
                }
            }
            erg.ok = true;
            erg.phi = phi;
            erg.l = w.l;
            return erg;
        }
    }
    erg.phi = phi;
    erg.l = w.l;
    return erg;
}

Abbildung Identitaet(int k)
{
    Abbildung a;
    a.theta = [](const VectorXd &phi) { return phi; };
    a.ableitung = [k](const VectorXd &, const VectorXd &, MatrixXd &J, MatrixXd &zusatz) {
        J = MatrixXd::Identity(k, k);
        zusatz = MatrixXd::Zero(k, k);
    };
    return a;
}

// θ with coordinate k held at `wert`
Abbildung Festgehalten(int anzahl, int k, double wert)
{
    auto einsetzen = [anzahl, k, wert](const VectorXd &phi) {
        VectorXd t(anzahl);
        for (int i = 0, j = 0; i < anzahl; ++i)
            t(i) = i == k ? wert : phi(j++);
        return t;
    };
    Abbildung a;
    a.theta = einsetzen;
    a.ableitung = [anzahl, k](const VectorXd &, const VectorXd &, MatrixXd &J, MatrixXd &zusatz) {
        J = MatrixXd::Zero(anzahl, anzahl - 1);
        for (int i = 0, j = 0; i < anzahl; ++i)
            if (i != k)
                J(i, j++) = 1;
        zusatz = MatrixXd::Zero(anzahl - 1, anzahl - 1);
    };
    return a;
}

// θ with the log-quantile u = β₀ + c·σ held at `wert`: β₀ = u − c·e^τ, the rest free
Abbildung QuantilFest(int anzahl, double c, double wert)
{
    const int p = anzahl - 1;
    Abbildung a;
    a.theta = [anzahl, p, c, wert](const VectorXd &phi) {
        VectorXd t(anzahl);
        t.tail(anzahl - 1) = phi;
        t(0) = wert - c * std::exp(t(p));
        return t;
    };
    a.ableitung = [anzahl, p, c](const VectorXd &phi, const VectorXd &gTheta, MatrixXd &J, MatrixXd &zusatz) {
        J = MatrixXd::Zero(anzahl, anzahl - 1);
        J.bottomRows(anzahl - 1).setIdentity();
        const double es = std::exp(phi(p - 1));
        J(0, p - 1) = -c * es;
        zusatz = MatrixXd::Zero(anzahl - 1, anzahl - 1);
        zusatz(p - 1, p - 1) = gTheta(0) * (-c * es);
    };
    return a;
}

// Profile log-likelihood with one quantity held; `start` is a warm start in θ and is updated.
double ProfilLoglik(const Daten &dat, int anzahl, int art, double c, double wert, VectorXd &start)
{
    // art: 0..anzahl-1 a coordinate; −1 the quantile
    Abbildung abb;
    VectorXd phi;
    if (art >= 0) {
        abb = Festgehalten(anzahl, art, wert);
        phi.resize(anzahl - 1);
        for (int i = 0, j = 0; i < anzahl; ++i)
            if (i != art)
                phi(j++) = start(i);
    } else {
        abb = QuantilFest(anzahl, c, wert);
        phi = start.tail(anzahl - 1);
    }
    const Ergebnis e = Maximiere(dat, abb, phi, 1e-13, 200, false);
    if (!e.ok)
        return -std::numeric_limits<double>::infinity();
    start = abb.theta(e.phi);
    return e.l;
}

// The two roots of 2(ℓ̂ − ℓₚ(v)) = χ², searched outwards from the estimate.
Intervall LRGrenzen(
    const Daten &dat, const VectorXd &thetaHat, double lHat, int art, double c, double vHat, double se)
{
    const int anzahl = int(thetaHat.size());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Intervall erg { vHat, nan, nan };
    const double schritt0 = std::max(se, 1e-6 * std::max(1.0, std::abs(vHat)));
    for (int seite : { -1, 1 }) {
        VectorXd warm = thetaHat;
        auto D = [&](double v) { return 2 * (lHat - ProfilLoglik(dat, anzahl, art, c, v, warm)) - kChi2_90; };
        double innen = vHat, aussen = vHat + seite * schritt0 * kZ90;
        double dAussen = D(aussen);
        int n = 0;
        while (dAussen < 0 && n++ < 60) {
            innen = aussen;
            aussen = vHat + seite * (std::abs(aussen - vHat) * 1.6);
            dAussen = D(aussen);
        }
        if (!(dAussen >= 0))
            continue; // the likelihood stays flat: no limit on this side
        double a = std::min(innen, aussen), b = std::max(innen, aussen);
        std::uintmax_t maxIter = 200;
        warm = thetaHat;
        const auto [lo, hi] = boost::math::tools::toms748_solve(
            D, a, b, boost::math::tools::eps_tolerance<double>(38), maxIter);
        const double v = (lo + hi) / 2;
        (seite < 0 ? erg.unten : erg.oben) = v;
    }
    return erg;
}

int RangVon(const MatrixXd &X)
{
    if (X.rows() == 0)
        return 0;
    // columns scaled to unit length so that cycles, kelvins and logarithms weigh alike
    MatrixXd S = X;
    for (int j = 0; j < S.cols(); ++j) {
        const double nrm = S.col(j).norm();
        if (nrm > 0)
            S.col(j) /= nrm;
    }
    Eigen::ColPivHouseholderQR<MatrixXd> qr(S);
    qr.setThreshold(1e-10);
    return int(qr.rank());
}

} // namespace

double B10Quantil()
{
    return std::log(-std::log(0.9));
}

double WeibullLoglik(const MatrixXd &X, const std::vector<double> &zyklen, const std::vector<bool> &ausfall,
    const VectorXd &versatz, const VectorXd &theta)
{
    const Daten dat = Verdichten(X, zyklen, ausfall, versatz);
    Wert w;
    return Bewerte(dat, theta, false, w) ? w.l : -std::numeric_limits<double>::infinity();
}

WeibullFit WeibullAnpassen(const MatrixXd &X, const std::vector<double> &zyklen,
    const std::vector<bool> &ausfall, const VectorXd &versatz, const WeibullOptionen &optionen)
{
    WeibullFit fit;
    const int n = int(X.rows());
    const int p = int(X.cols());
    fit.n = n;
    if (int(zyklen.size()) != n || int(ausfall.size()) != n || (versatz.size() && versatz.size() != n)) {
        fit.fehler = "Die Anzahl der Zyklenzahlen, Ausfallmarken und Einflussgrößen stimmt nicht überein";
        return fit;
    }
    double ersterAusfall = std::numeric_limits<double>::infinity(), letzterAusfall = 0, letzterAussetzer = 0;
    for (int i = 0; i < n; ++i) {
        if (!(zyklen[i] > 0) || !std::isfinite(zyklen[i])) {
            fit.fehler = "Zyklenzahl " + std::to_string(zyklen[i]) + " von Gerät " + std::to_string(i + 1)
                + " ist keine positive Zahl";
            return fit;
        }
        if (ausfall[i]) {
            ++fit.ausfaelle;
            ersterAusfall = std::min(ersterAusfall, zyklen[i]);
            letzterAusfall = std::max(letzterAusfall, zyklen[i]);
        } else {
            letzterAussetzer = std::max(letzterAussetzer, zyklen[i]);
        }
    }
    if (fit.ausfaelle < 2) {
        fit.fehler = "Weniger als zwei Ausfälle (" + std::to_string(fit.ausfaelle)
            + "): keine Weibull-Anpassung möglich";
        return fit;
    }
    // Failures at one cycle count alone leave σ → 0 ever more likely; a device that ran on beyond
    // them bounds it (an interior maximum).
    if (ersterAusfall == letzterAusfall && !(letzterAussetzer > letzterAusfall)) {
        fit.fehler = "Alle Ausfälle bei derselben Zyklenzahl: die Streuung ist nicht bestimmbar";
        return fit;
    }
    if (p < 1 || RangVon(X) < p) {
        fit.fehler = "Singulärer Versuchsplan: die Einflussgrößen sind voneinander abhängig";
        return fit;
    }

    for (int i = 0; i < n; ++i)
        if (IstIntervall(ausfall, optionen.intervallUnten, size_t(i)) && !(optionen.intervallUnten[size_t(i)] < zyklen[i])) {
            fit.fehler = "Gerät " + std::to_string(i + 1) + ": die letzte Prüfung vor dem Ausfall ("
                + std::to_string(optionen.intervallUnten[size_t(i)]) + ") liegt nicht vor der ersten danach ("
                + std::to_string(zyklen[i]) + ")";
            return fit;
        }
    const Daten dat = Verdichten(X, zyklen, ausfall, versatz, optionen.intervallUnten);

    VectorXd theta(p + 1);
    if (optionen.start.size() == p + 1) {
        theta = optionen.start;
    } else {
        // least squares on log N of every device (rows weighted by their devices; an interval
        // failure at the middle of its interval on the log scale), σ from the residuals of the failures
        std::vector<double> mitte = zyklen;
        for (int i = 0; i < n; ++i)
            if (IstIntervall(ausfall, optionen.intervallUnten, size_t(i)) && optionen.intervallUnten[size_t(i)] > 0)
                mitte[size_t(i)] = std::sqrt(zyklen[i] * optionen.intervallUnten[size_t(i)]);
        const Daten start = Verdichten(X, mitte, ausfall, versatz);
        const Eigen::ArrayXd wurzel = start.w.sqrt();
        const MatrixXd Xw = start.X.array().colwise() * wurzel;
        const VectorXd b = Xw.colPivHouseholderQr().solve(((start.y - start.versatz).array() * wurzel).matrix());
        const Eigen::ArrayXd r = (start.y - start.versatz - start.X * b).array();
        const double s2 = (start.wd * r * r).sum();
        const double m = start.wd.sum();
        double sigma = std::sqrt(s2 / std::max(1.0, m)) * std::sqrt(6.0) / M_PI;
        if (!(sigma > 1e-6) || !std::isfinite(sigma))
            sigma = 0.5;
        theta.head(p) = b;
        theta(p) = std::log(sigma);
    }

    const Ergebnis e
        = Maximiere(dat, Identitaet(p + 1), theta, optionen.relToleranz, optionen.maxIterationen, true);
    fit.iterationen = e.iterationen;
    fit.halbierungen = e.halbierungen;
    if (!e.ok) {
        fit.fehler
            = "Die Weibull-Anpassung konvergiert nicht (" + std::to_string(e.iterationen) + " Schritte)";
        return fit;
    }
    Wert w;
    Bewerte(dat, e.phi, true, w);
    Eigen::LDLT<MatrixXd> ldlt(-w.H);
    if (ldlt.info() != Eigen::Success || !ldlt.isPositive() || !(ldlt.vectorD().array() > 0).all()) {
        fit.fehler = "Die Informationsmatrix ist singulär: keine Vertrauensbereiche möglich";
        return fit;
    }
    fit.beta = e.phi.head(p);
    fit.logSigma = e.phi(p);
    fit.loglik = e.l;
    fit.kovarianz = ldlt.solve(MatrixXd::Identity(p + 1, p + 1));
    fit.ok = true;
    return fit;
}

WeibullAuswertung WeibullEinzelgruppe(
    const std::vector<double> &zyklen, const std::vector<bool> &ausfall, const WeibullOptionen &optionen)
{
    WeibullAuswertung a;
    const int n = int(zyklen.size());
    a.n = n;
    for (bool b : ausfall)
        (b ? a.ausfaelle : a.aussetzer)++;
    const MatrixXd X = MatrixXd::Ones(n, 1);
    a.fit = WeibullAnpassen(X, zyklen, ausfall, {}, optionen);
    if (!a.fit.ok)
        return a;
    const auto &V = a.fit.kovarianz;
    const double mu = a.fit.beta(0), tau = a.fit.logSigma, sigma = std::exp(tau);
    const double seMu = std::sqrt(V(0, 0)), seTau = std::sqrt(V(1, 1));
    const double c = B10Quantil();
    a.form = { 1 / sigma, std::exp(-(tau + kZ90 * seTau)), std::exp(-(tau - kZ90 * seTau)) };
    a.skala = { std::exp(mu), std::exp(mu - kZ90 * seMu), std::exp(mu + kZ90 * seMu) };
    const double u = mu + sigma * c;
    // delta method: du/dμ = 1, du/dτ = c·σ
    const double seU = std::sqrt(V(0, 0) + 2 * c * sigma * V(0, 1) + c * c * sigma * sigma * V(1, 1));
    a.b10 = { std::exp(u), std::exp(u - kZ90 * seU), std::exp(u + kZ90 * seU) };

    const Daten dat = Verdichten(X, zyklen, ausfall, {}, optionen.intervallUnten);
    VectorXd thetaHat(2);
    thetaHat << mu, tau;
    const Intervall lrTau = LRGrenzen(dat, thetaHat, a.fit.loglik, 1, 0, tau, seTau);
    const Intervall lrMu = LRGrenzen(dat, thetaHat, a.fit.loglik, 0, 0, mu, seMu);
    const Intervall lrU = LRGrenzen(dat, thetaHat, a.fit.loglik, -1, c, u, seU);
    a.formLR = { a.form.wert, std::exp(-lrTau.oben), std::exp(-lrTau.unten) };
    a.skalaLR = { a.skala.wert, std::exp(lrMu.unten), std::exp(lrMu.oben) };
    a.b10LR = { a.b10.wert, std::exp(lrU.unten), std::exp(lrU.oben) };
    return a;
}

std::vector<WeibullPlotpunkt> BernardRaenge(
    const std::vector<double> &zyklen, const std::vector<bool> &ausfall)
{
    const int n = int(zyklen.size());
    std::vector<int> idx(n);
    std::iota(idx.begin(), idx.end(), 0);
    // at equal cycles a failure comes before a suspension (the suspended device outlived it)
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
        if (zyklen[a] != zyklen[b])
            return zyklen[a] < zyklen[b];
        return ausfall[a] && !ausfall[b];
    });
    std::vector<WeibullPlotpunkt> punkte;
    punkte.reserve(n);
    double rang = 0;
    for (int pos = 0; pos < n; ++pos) {
        const int i = idx[pos];
        WeibullPlotpunkt pkt { zyklen[i], bool(ausfall[i]), 0 };
        if (ausfall[i]) {
            const double rueckwaerts = n - pos; // reverse rank
            rang = (rueckwaerts * rang + n + 1) / (rueckwaerts + 1);
            pkt.f = (rang - 0.3) / (n + 0.4);
        }
        punkte.push_back(pkt);
    }
    return punkte;
}

} // namespace auswertung

#include "nnls.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace auswertung {

namespace {
// Least squares on the passive columns from the normal equations G_PP·z = (Aᵀb)_P; returns the
// full-length vector (zeros elsewhere).
Eigen::VectorXd teilLoesung(
    const Eigen::MatrixXd &G, const Eigen::VectorXd &Atb, const std::vector<int> &spalten)
{
    Eigen::VectorXd z = Eigen::VectorXd::Zero(G.cols());
    const Eigen::Index k = Eigen::Index(spalten.size());
    if (k == 0)
        return z;
    Eigen::MatrixXd Gp(k, k);
    Eigen::VectorXd r(k);
    for (Eigen::Index i = 0; i < k; ++i) {
        r(i) = Atb(spalten[size_t(i)]);
        for (Eigen::Index j = 0; j < k; ++j)
            Gp(i, j) = G(spalten[size_t(i)], spalten[size_t(j)]);
    }
    Eigen::VectorXd zp;
    const Eigen::LDLT<Eigen::MatrixXd> ldlt(Gp);
    const Eigen::VectorXd d = ldlt.vectorD();
    const double dMax = d.cwiseAbs().maxCoeff();
    if (ldlt.info() == Eigen::Success && d.minCoeff() > 1e-13 * dMax)
        zp = ldlt.solve(r);
    else
        zp = Gp.colPivHouseholderQr().solve(r);
    for (Eigen::Index i = 0; i < k; ++i)
        z(spalten[size_t(i)]) = zp(i);
    return z;
}
} // namespace

NnlsErgebnis Nnls(
    const Eigen::MatrixXd &A, const Eigen::VectorXd &b, const std::vector<int> &start, double toleranz)
{
    return NnlsGram(A.transpose() * A, A.transpose() * b, start, toleranz);
}

NnlsErgebnis NnlsGram(
    const Eigen::MatrixXd &G, const Eigen::VectorXd &Atb, const std::vector<int> &start, double toleranz)
{
    const Eigen::Index n = G.cols();
    NnlsErgebnis e;
    e.x = Eigen::VectorXd::Zero(n);
    if (toleranz <= 0)
        toleranz = 1e-12 * std::max(Atb.cwiseAbs().maxCoeff(), std::numeric_limits<double>::min());
    std::vector<char> imPassiv(size_t(n), 0);
    std::vector<int> passiv;
    for (int j : start)
        if (j >= 0 && j < n && !imPassiv[size_t(j)]) {
            imPassiv[size_t(j)] = 1;
            passiv.push_back(j);
        }
    std::sort(passiv.begin(), passiv.end());

    // Warm start: the passive set given, less the columns the unconstrained solve turns negative,
    // until the solution on it is feasible; the active-set search goes on from there.
    while (!passiv.empty()) {
        const Eigen::VectorXd z = teilLoesung(G, Atb, passiv);
        std::vector<int> bleibt;
        for (int j : passiv) {
            if (z(j) > 0)
                bleibt.push_back(j);
            else
                imPassiv[size_t(j)] = 0;
        }
        if (bleibt.size() == passiv.size()) {
            e.x = z;
            break;
        }
        passiv.swap(bleibt);
    }

    // Brings x to the least-squares solution on the passive set while keeping it feasible: where
    // the unconstrained solution turns a column negative, step to the boundary and drop it.
    auto innen = [&]() {
        for (int runde = 0; runde < 3 * n + 3; ++runde) {
            const Eigen::VectorXd z = teilLoesung(G, Atb, passiv);
            double alpha = 1;
            int bindend = -1;
            for (int j : passiv)
                if (z(j) <= 0) {
                    const double d = e.x(j) - z(j);
                    const double a = d > 0 ? e.x(j) / d : 0.0;
                    if (bindend < 0 || a < alpha) {
                        alpha = a;
                        bindend = j;
                    }
                }
            if (bindend < 0) {
                e.x = z;
                return;
            }
            e.x += alpha * (z - e.x);
            e.x(bindend) = 0; // the binding column leaves even when rounding kept it a hair above 0
            std::vector<int> bleibt;
            for (int j : passiv) {
                if (e.x(j) <= 0) {
                    e.x(j) = 0;
                    imPassiv[size_t(j)] = 0;
                } else {
                    bleibt.push_back(j);
                }
            }
            passiv.swap(bleibt);
        }
    };

    const int grenze = int(3 * n + 10);
    for (e.iterationen = 0; e.iterationen < grenze; ++e.iterationen) {
        Eigen::VectorXd w = Atb;
        for (int j : passiv)
            w -= G.col(j) * e.x(j);
        int beste = -1;
        double groesste = toleranz;
        for (Eigen::Index j = 0; j < n; ++j)
            if (!imPassiv[size_t(j)] && w(j) > groesste) {
                groesste = w(j);
                beste = int(j);
            }
        if (beste < 0) {
            e.konvergiert = true;
            break;
        }
        imPassiv[size_t(beste)] = 1;
        passiv.insert(std::upper_bound(passiv.begin(), passiv.end(), beste), beste);
        const Eigen::VectorXd vorher = e.x;
        innen();
        // The new column was dropped at once and nothing changed: the gradient and the solve
        // disagree at rounding level, so the search is over.
        if (!imPassiv[size_t(beste)] && (e.x - vorher).cwiseAbs().maxCoeff() == 0) {
            e.konvergiert = true;
            break;
        }
    }
    e.passiv = passiv;
    return e;
}

} // namespace auswertung

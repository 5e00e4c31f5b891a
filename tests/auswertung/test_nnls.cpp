// NNLS against exact references: the optimality conditions of min ‖Ax − b‖ with x ≥ 0 and, on
// small problems, the exhaustive search over all active sets.

#include "nnls.h"
#include "zth.h"
#include "zth_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace auswertung;

namespace {

// Optimality of min ‖Ax − b‖, x ≥ 0: x ≥ 0, w = Aᵀ(b − Ax) ≤ tol where x = 0, |w| ≤ tol where x > 0.
void PruefeOptimal(const Eigen::MatrixXd &A, const Eigen::VectorXd &b, const Eigen::VectorXd &x, double tol)
{
    const Eigen::VectorXd w = A.transpose() * (b - A * x);
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        ASSERT_GE(x(j), 0.0);
        if (x(j) > 0)
            EXPECT_LE(std::abs(w(j)), tol) << "j=" << j;
        else
            EXPECT_LE(w(j), tol) << "j=" << j;
    }
}

} // namespace

TEST(Nnls, OptimalityConditionsAndExhaustiveSearch)
{
    std::mt19937_64 zufall(7);
    std::normal_distribution<double> normal;
    for (int fall = 0; fall < 40; ++fall) {
        const int m = 8 + fall % 7, n = 2 + fall % 7;
        Eigen::MatrixXd A(m, n);
        Eigen::VectorXd b(m);
        for (int i = 0; i < m; ++i) {
            b(i) = normal(zufall);
            for (int j = 0; j < n; ++j)
                A(i, j) = normal(zufall);
        }
        const NnlsErgebnis e = Nnls(A, b);
        ASSERT_TRUE(e.konvergiert);
        PruefeOptimal(A, b, e.x, 1e-10);
        // The convex problem has one minimum: the best feasible unconstrained solve over all
        // column subsets is it.
        double beste = b.squaredNorm();
        for (int maske = 1; maske < (1 << n); ++maske) {
            std::vector<int> s;
            for (int j = 0; j < n; ++j)
                if (maske & (1 << j))
                    s.push_back(j);
            Eigen::MatrixXd As(m, Eigen::Index(s.size()));
            for (size_t k = 0; k < s.size(); ++k)
                As.col(Eigen::Index(k)) = A.col(s[k]);
            const Eigen::VectorXd z = As.colPivHouseholderQr().solve(b);
            if ((z.array() >= 0).all())
                beste = std::min(beste, (As * z - b).squaredNorm());
        }
        EXPECT_NEAR((A * e.x - b).squaredNorm(), beste, 1e-9 * (1 + beste)) << "fall " << fall;
        // A warm start from any passive set reaches the same minimum.
        const NnlsErgebnis w = Nnls(A, b, { 0, n - 1 });
        EXPECT_NEAR((A * w.x - b).squaredNorm(), beste, 1e-9 * (1 + beste));
    }
    // Ill-conditioned exponential columns, as in the spectrum: still optimal.
    const auto t = zth_test::Zeitbasis(250);
    const auto tau = TauGitter(1e-6, 10, 24);
    Eigen::MatrixXd A(250, Eigen::Index(tau.size()));
    Eigen::VectorXd b(250);
    for (int i = 0; i < 250; ++i) {
        b(i) = zth_test::Bauteile()[1].zth(t[size_t(i)]);
        for (size_t j = 0; j < tau.size(); ++j)
            A(i, Eigen::Index(j)) = -std::expm1(-t[size_t(i)] / tau[j]);
    }
    const NnlsErgebnis e = Nnls(A, b);
    EXPECT_TRUE(e.konvergiert);
    PruefeOptimal(A, b, e.x, 1e-9);
    EXPECT_LT((A * e.x - b).norm(), 1e-4 * b.norm()); // the grid misses the exact τ by a little
}

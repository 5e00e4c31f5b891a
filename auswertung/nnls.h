#pragma once
// Non-negative least squares by the active-set method of Lawson and Hanson: min ‖A·x − b‖ with
// x ≥ 0. The steps work on the normal equations of the passive columns (an LDLᵀ of their small
// Gram block, a column-pivoted QR when that block is not safely positive definite), so one Gram
// matrix AᵀA serves every right-hand side of the same A (the bootstrap of a fit).

#include <Eigen/Dense>

#include <vector>

namespace auswertung {

struct NnlsErgebnis {
    Eigen::VectorXd x; // the solution, every element ≥ 0
    std::vector<int> passiv; // indices of the columns with x > 0, ascending
    int iterationen = 0; // outer steps (columns brought in)
    bool konvergiert = false; // false: the step limit ended the search (x is still feasible)
};

// Solves min ‖A·x − b‖, x ≥ 0. `start` may name a passive set to begin with (a warm start from a
// neighbouring problem, e.g. the same fit on resampled data); columns found negative there leave
// it at once. The result satisfies the optimality conditions to `toleranz` on the gradient
// w = Aᵀ(b − A·x): w_j ≤ toleranz where x_j = 0 and |w_j| ≤ toleranz where x_j > 0.
// toleranz ≤ 0: 1e-12·‖Aᵀb‖∞.
NnlsErgebnis Nnls(const Eigen::MatrixXd &A, const Eigen::VectorXd &b, const std::vector<int> &start = {},
    double toleranz = 0);

// The same from the Gram matrix G = AᵀA and Aᵀb.
NnlsErgebnis NnlsGram(const Eigen::MatrixXd &G, const Eigen::VectorXd &Atb,
    const std::vector<int> &start = {}, double toleranz = 0);

} // namespace auswertung

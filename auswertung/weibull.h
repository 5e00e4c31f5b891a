#pragma once
// Lifetime statistics of devices run to failure: the Weibull model in its accelerated-failure-time
// form, log N = xᵀβ + versatz + σ·W with W the standard minimum extreme-value variable, fitted by
// maximum likelihood with right-censored units (devices that survived the test are suspensions).
// Shape = 1/σ; for a single group scale = exp(β₀). The log-likelihood is that of the cycle counts
// (with the Jacobian of log N), so it equals what statistics packages report for the Weibull fit.

#include <Eigen/Dense>

#include <string>
#include <vector>

namespace auswertung {

struct WeibullOptionen {
    double relToleranz = 1e-9; // stop when |Δℓ| ≤ relToleranz·|ℓ|
    int maxIterationen = 100;
    // Start values (β…, log σ); empty: least squares on log N
    Eigen::VectorXd start;
    // Failures known only between two looks (interval-censored): per device the last look before
    // the failure; its cycle count is then the first look after it, and the likelihood term is
    // F(zyklen) − F(unten). Empty, or NaN for a device: an exact failure (or a suspension); 0: failed
    // before the first look.
    std::vector<double> intervallUnten;
};

struct WeibullFit {
    bool ok = false;
    std::string fehler; // German text when ok is false
    Eigen::VectorXd beta; // coefficients of the columns of X
    double logSigma = 0; // log σ
    Eigen::MatrixXd kovarianz; // inverse observed information of (β…, log σ)
    double loglik = 0; // on the cycles scale
    int iterationen = 0;
    int halbierungen = 0; // step halvings taken
    int n = 0, ausfaelle = 0;
};

// Fits the model. X: one row per device (the first column is normally 1), zyklen > 0, ausfall:
// true for a failure, false for a suspension (optionen.intervallUnten: failures between two looks);
// versatz: a fixed part of log N per device (may be empty). Refuses with a message: fewer than two failures, all failures at one cycle count, a
// singular design, no convergence.
WeibullFit WeibullAnpassen(const Eigen::MatrixXd &X, const std::vector<double> &zyklen,
    const std::vector<bool> &ausfall, const Eigen::VectorXd &versatz = {},
    const WeibullOptionen &optionen = {});

// Log-likelihood at given parameters (β…, log σ) (cycles scale).
double WeibullLoglik(const Eigen::MatrixXd &X, const std::vector<double> &zyklen,
    const std::vector<bool> &ausfall, const Eigen::VectorXd &versatz, const Eigen::VectorXd &theta);

struct Intervall {
    double wert = 0, unten = 0, oben = 0;
};

// z of the two-sided 90 % interval and the χ²₁ quantile of the likelihood-ratio interval
constexpr double kZ90 = 1.6448536269514722;
constexpr double kChi2_90 = 2.7055434540954142;
// ln(−ln 0.9): the 10 % quantile of W
double B10Quantil();

// A single group: shape, scale and B10 (cycles) with their 90 % Wald intervals (on the log scale)
// and their likelihood-ratio intervals (profile likelihood).
struct WeibullAuswertung {
    WeibullFit fit;
    int n = 0, ausfaelle = 0, aussetzer = 0;
    Intervall form, skala, b10; // Wald ("Fisher matrix")
    Intervall formLR, skalaLR, b10LR; // likelihood ratio
    bool ok() const { return fit.ok; }
};

WeibullAuswertung WeibullEinzelgruppe(const std::vector<double> &zyklen, const std::vector<bool> &ausfall,
    const WeibullOptionen &optionen = {});

// The probability plot: failures at Bernard's median ranks, adjusted for the suspensions before
// them (Johnson's rank increments): F = (j − 0.3)/(n + 0.4), j the adjusted order number.
struct WeibullPlotpunkt {
    double zyklen = 0;
    bool ausfall = false;
    double f = 0; // unreliability, only for failures
};
std::vector<WeibullPlotpunkt> BernardRaenge(
    const std::vector<double> &zyklen, const std::vector<bool> &ausfall);

} // namespace auswertung

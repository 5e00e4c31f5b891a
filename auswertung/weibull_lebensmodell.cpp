/*
 * Fits a Weibull regression of cycles to failure on ln ΔTj and, on request, 1/Tj and ln t_on,
 * across devices from several test conditions. LebensmodellAnpassen checks the devices and counts
 * the distinct conditions. It adds each requested term as a column only when the data can identify
 * it, and otherwise folds the term into a fixed offset. It then calls WeibullAnpassen and turns
 * the coefficients into named Wald intervals. B10 rebuilds the linear predictor from those named
 * coefficients.
 */
#include "weibull_lebensmodell.h"

#include <cmath>
#include <algorithm>
#include <tuple>

namespace auswertung {

namespace {
// Scales each nonzero column to unit length first, so the 1e-10 threshold judges dependence
// regardless of units; a 1/Tj column near 0.003 would otherwise look negligible beside the column
// of ones.
int Rang(const Eigen::MatrixXd &X)
{
    Eigen::MatrixXd S = X;
    for (int j = 0; j < S.cols(); ++j)
        if (S.col(j).norm() > 0)
            S.col(j) /= S.col(j).norm();
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(S);
    qr.setThreshold(1e-10);
    return int(qr.rank());
}

// Takes its argument by value so the caller's vector stays unsorted; sort then unique counts the
// distinct entries.
template <typename T> size_t verschiedene(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return size_t(std::unique(v.begin(), v.end()) - v.begin());
}
} // namespace

// Returns 0 unless the fit succeeded. Held terms count too, since they sit in koeffizienten with
// wert set to their fixed value; n is subtracted because it is stored with the sign flipped.
double LebensmodellErgebnis::B10(double deltaTj, double tjKelvin, double ton) const
{
    if (!ok)
        return 0;
    double u = 0;
    for (const auto &k : koeffizienten) {
        if (k.name == "ln A")
            u += k.wert;
        else if (k.name == "n")
            u -= k.wert * std::log(deltaTj);
        else if (k.name == "Q")
            u += k.wert / tjKelvin;
        else if (k.name == "p")
            u += k.wert * std::log(ton);
    }
    // The 10 % quantile of log N is u + σ·ln(−ln 0.9).
    return std::exp(u + std::exp(fit.logSigma) * B10Quantil());
}

LebensmodellErgebnis LebensmodellAnpassen(
    const std::vector<LebensdauerEinheit> &einheiten, const LebensmodellOptionen &opt)
{
    LebensmodellErgebnis erg;
    const int n = int(einheiten.size());
    erg.n = n;
    std::vector<double> zyklen(n);
    std::vector<bool> ausfall(n);
    std::vector<double> unten(n);
    // distinct values by sorting (a set per device would take far more memory on large files)
    std::vector<std::tuple<double, double, double>> einstellungen;
    std::vector<int> gruppen, ausfallGruppen;
    // A single device with einstellung 0 switches the count from test keys to distinct (ΔTj, Tj,
    // t_on) tuples.
    bool alleGruppiert = n > 0;
    std::vector<double> temperaturen, pulse, ausfallSwings; // ΔTj of the failures
    einstellungen.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const auto &e = einheiten[i];
        if (!(e.deltaTj > 0) || (opt.mitTemperatur && !(e.tjKelvin > 0))
            || (opt.mitPulsdauer && !(e.ton > 0))) {
            erg.fehler = "Gerät " + std::to_string(i + 1)
                + ": ΔTj, Tj (K) und Pulsdauer müssen positive Zahlen sein";
            return erg;
        }
        zyklen[i] = e.zyklen;
        ausfall[i] = e.ausfall;
        unten[i] = e.ausfall ? e.von : std::numeric_limits<double>::quiet_NaN();
        erg.ausfaelle += e.ausfall ? 1 : 0;
        // Unrequested terms enter as 0, so their values never split one condition into several.
        einstellungen.push_back({ e.deltaTj, opt.mitTemperatur ? e.tjKelvin : 0, opt.mitPulsdauer ? e.ton : 0 });
        gruppen.push_back(e.einstellung);
        alleGruppiert = alleGruppiert && e.einstellung != 0;
        temperaturen.push_back(e.tjKelvin);
        pulse.push_back(e.ton);
        if (e.ausfall) {
            ausfallSwings.push_back(e.deltaTj);
            ausfallGruppen.push_back(e.einstellung);
        }
    }
    erg.einstellungen = int(alleGruppiert ? verschiedene(gruppen) : verschiedene(einstellungen));

    // Columns: 1, ln ΔTj, then each requested term that the settings can carry; the others held.
    struct Term {
        std::string name;
        bool gewuenscht;
        bool variiert;
        double fest;
        double (*wert)(const LebensdauerEinheit &);
    };
    const Term terme[] = {
        { "Q", opt.mitTemperatur, verschiedene(temperaturen) > 1, opt.festTemperatur,
            [](const LebensdauerEinheit &e) { return 1 / e.tjKelvin; } },
        { "p", opt.mitPulsdauer, verschiedene(pulse) > 1, opt.festPulsdauer,
            [](const LebensdauerEinheit &e) { return std::log(e.ton); } },
    };
    if (erg.einstellungen < 2) {
        erg.fehler = "Zu wenige verschiedene Prüfbedingungen (" + std::to_string(erg.einstellungen)
            + ") für den Exponenten von ΔTj: mindestens 2 nötig";
        return erg;
    }
    // With failures at one swing only, the devices at the others are suspensions alone: the
    // likelihood rises without end as the exponent runs off, there is no estimate.
    if (erg.ausfaelle >= 2 && (alleGruppiert ? verschiedene(ausfallGruppen) : verschiedene(ausfallSwings)) < 2) {
        erg.fehler = "Exponent nicht bestimmbar: Ausfälle bei nur einem Temperaturhub";
        return erg;
    }
    Eigen::MatrixXd X(n, 2);
    for (int i = 0; i < n; ++i) {
        X(i, 0) = 1;
        X(i, 1) = std::log(einheiten[i].deltaTj);
    }
    Eigen::VectorXd versatz = Eigen::VectorXd::Zero(n);
    std::vector<std::pair<const Term *, bool>> gewaehlt; // term, fitted
    for (const auto &t : terme) {
        if (!t.gewuenscht)
            continue;
        bool anpassen = false;
        // A term becomes a column only if it varies and there is at least one condition per column
        // after adding it: with 3 conditions and 2 columns, Q can be fitted (3 ≥ 3), after which p
        // would need 4.
        if (t.variiert && erg.einstellungen >= int(X.cols()) + 1) {
            Eigen::MatrixXd Y(n, X.cols() + 1);
            Y.leftCols(X.cols()) = X;
            for (int i = 0; i < n; ++i)
                Y(i, X.cols()) = t.wert(einheiten[i]);
            // A column that depends on the others (for example Tj tied to ΔTj) is rejected and the
            // term is held.
            if (Rang(Y) == Y.cols()) {
                X = Y;
                anpassen = true;
            }
        }
        // A held term enters as fest·wert per device, added to versatz so the fit treats it as
        // known.
        if (!anpassen)
            for (int i = 0; i < n; ++i)
                versatz(i) += t.fest * t.wert(einheiten[i]);
        gewaehlt.push_back({ &t, anpassen });
    }
    if (erg.einstellungen < int(X.cols())) {
        erg.fehler = "Zu wenige verschiedene Prüfbedingungen (" + std::to_string(erg.einstellungen) + ") für "
            + std::to_string(X.cols() - 1) + " Exponenten";
        return erg;
    }
    WeibullOptionen wo = opt.weibull;
    wo.intervallUnten = unten;
    erg.fit = WeibullAnpassen(X, zyklen, ausfall, versatz, wo);
    if (!erg.fit.ok) {
        erg.fehler = erg.fit.fehler;
        return erg;
    }
    const auto &V = erg.fit.kovarianz;
    auto koeff = [&](const std::string &name, int spalte, double vorzeichen) {
        ModellKoeffizient k;
        k.name = name;
        // vorzeichen −1 turns the ln ΔTj coefficient into n of ΔTj^−n; the standard error is
        // unaffected by the sign.
        k.wert = vorzeichen * erg.fit.beta(spalte);
        k.se = std::sqrt(V(spalte, spalte));
        k.unten = k.wert - kZ90 * k.se;
        k.oben = k.wert + kZ90 * k.se;
        return k;
    };
    erg.koeffizienten.push_back(koeff("ln A", 0, 1));
    erg.koeffizienten.push_back(koeff("n", 1, -1));
    int spalte = 2;
    // Fitted terms take columns 2, 3… in the order they were appended to X.
    for (const auto &[t, angepasst] : gewaehlt) {
        if (angepasst) {
            erg.koeffizienten.push_back(koeff(t->name, spalte++, 1));
        } else {
            ModellKoeffizient k;
            k.name = t->name;
            k.wert = k.unten = k.oben = t->fest;
            k.fest = true;
            erg.koeffizienten.push_back(k);
        }
    }
    const auto &kn = erg.koeffizienten[1];
    erg.exponent = { kn.wert, kn.unten, kn.oben };
    erg.form = std::exp(-erg.fit.logSigma);
    erg.ok = true;
    return erg;
}

} // namespace auswertung

/*
 * Builds each device type's layered heat path, cuts every layer into equal RC elements and turns
 * the ladder into Foster terms by an eigen-decomposition, so that the junction temperature is the
 * plain sum of the per-term states. build() runs at construction and after every setLayerFactor(),
 * and it refreshes the Foster terms, eigenvectors and node weights together, so they always match
 * the current factors. The Foster state vector is held by the caller: layerTopTemp() reads node
 * temperatures from it, and setLayerFactor() rewrites it so that the node temperatures survive a
 * change of resistance.
 */
#include "thermalladder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace benchsim {

std::vector<LayerSpec> defaultLayers(DeviceType type)
{
    // R = d/(λ·A) and C = c_v·d·A per layer with textbook material data and the area widened at
    // about 45° from the chip outward (the evaluation's default tables, README of auswertung/).
    switch (type) {
    case DeviceType::IgbtModule:
        // Seven layers, so the ladder has 8 chip elements plus 6 × 3 others, 26 nodes in all; the
        // first elements of the layers are 0, 8, 11, 14, 17, 20 and 23.
        return { { "Chip", LayerRole::Chip, 0.0081, 0.0199 }, { "Chiplot", LayerRole::DieAttach, 0.0140, 0.0134 },
            { "Substrat", LayerRole::Substrate, 0.1163, 0.4832 },
            { "Systemlot", LayerRole::SystemSolder, 0.0120, 0.0626 },
            { "Bodenplatte", LayerRole::BasePlate, 0.0154, 5.175 },
            { "Wärmeleitschicht", LayerRole::Interface, 0.1250, 0.128 },
            { "Kühler", LayerRole::Cooler, 0.100, 150.0 } };
    case DeviceType::To247:
        return { { "Chip", LayerRole::Chip, 0.054, 0.0083 }, { "Chiplot", LayerRole::DieAttach, 0.035, 0.0021 },
            { "Leadframe", LayerRole::BasePlate, 0.100, 0.290 },
            { "Wärmeleitschicht", LayerRole::Interface, 0.350, 0.180 },
            { "Kühler", LayerRole::Cooler, 0.400, 80.0 } };
    case DeviceType::PressPack:
        return { { "Chip", LayerRole::Chip, 0.0035, 0.650 },
            { "Kontakt Chip/Mo", LayerRole::DieAttach, 0.0030, 0.050 },
            { "Mo-Scheibe", LayerRole::Substrate, 0.0040, 1.400 },
            { "Kupferpol", LayerRole::BasePlate, 0.0060, 30.0 },
            { "Wärmeleitschicht", LayerRole::Interface, 0.0080, 1.50 },
            { "Kühler", LayerRole::Cooler, 0.0150, 600.0 } };
    }
    // An enum value outside the cases gives an empty table.
    return {};
}

const char *deviceTypeName(DeviceType type)
{
    switch (type) {
    case DeviceType::IgbtModule:
        return "IGBT-Modul";
    case DeviceType::To247:
        return "TO-247";
    case DeviceType::PressPack:
        return "Press-Pack";
    }
    // An enum value outside the cases gives an empty name.
    return "";
}

bool parseDeviceType(const std::string &text, DeviceType &type)
{
    // Separators are dropped and letters lowered, so "TO-247" becomes "to247" and "Press_Pack"
    // becomes "presspack"; on no match `type` is left as it was.
    std::string k;
    for (char c : text)
        if (c != '-' && c != ' ' && c != '_')
            k += char(std::tolower(static_cast<unsigned char>(c)));
    if (k == "igbtmodul" || k == "igbt" || k == "modul" || k == "igbtmodule") {
        type = DeviceType::IgbtModule;
        return true;
    }
    if (k == "to247") {
        type = DeviceType::To247;
        return true;
    }
    if (k == "presspack") {
        type = DeviceType::PressPack;
        return true;
    }
    return false;
}

namespace {

// Eigenvalues and eigenvectors of a symmetric tridiagonal matrix (diagonal d, off-diagonal e[i]
// between i and i+1), implicit QL with Wilkinson shifts; z (n×n, row-major) receives the
// eigenvectors as columns.
void tridiagonalEigen(std::vector<double> &d, std::vector<double> e, std::vector<double> &z)
{
    const int n = int(d.size());
    // z starts as the identity, so the accumulated rotations leave the eigenvectors in its
    // columns.
    z.assign(size_t(n) * size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        z[size_t(i) * size_t(n) + size_t(i)] = 1.0;
    e.resize(size_t(n), 0.0);
    // The last off-diagonal entry is a zero sentinel, so the split search below always stops at n
    // − 1.
    e[size_t(n - 1)] = 0.0;
    for (int l = 0; l < n; ++l) {
        int iter = 0;
        int m = l;
        do {
            // Looks for an off-diagonal entry that is negligible against its two diagonal
            // neighbours; m == l means d[l] has converged and the next eigenvalue is taken.
            for (m = l; m < n - 1; ++m) {
                const double dd = std::abs(d[size_t(m)]) + std::abs(d[size_t(m + 1)]);
                if (std::abs(e[size_t(m)]) <= 1e-17 * dd)
                    break;
            }
            if (m != l) {
                if (iter++ == 100)
                    throw std::runtime_error("thermal ladder: eigenvalues do not converge");
                // Wilkinson shift from the leading 2×2 block of the unreduced part.
                double g = (d[size_t(l + 1)] - d[size_t(l)]) / (2.0 * e[size_t(l)]);
                double r = std::hypot(g, 1.0);
                g = d[size_t(m)] - d[size_t(l)] + e[size_t(l)] / (g + (g >= 0 ? r : -r));
                double s = 1.0, c = 1.0, p = 0.0;
                int i = m - 1;
                for (; i >= l; --i) {
                    double f = s * e[size_t(i)];
                    const double b = c * e[size_t(i)];
                    r = std::hypot(f, g);
                    e[size_t(i + 1)] = r;
                    // A zero rotation radius deflates early; the check after the loop then repeats
                    // the sweep without the final update of d[l] and e[l].
                    if (r == 0.0) {
                        d[size_t(i + 1)] -= p;
                        e[size_t(m)] = 0.0;
                        break;
                    }
                    s = f / r;
                    c = g / r;
                    g = d[size_t(i + 1)] - p;
                    r = (d[size_t(i)] - g) * s + 2.0 * c * b;
                    p = s * r;
                    d[size_t(i + 1)] = g + p;
                    g = c * r - b;
                    // Applies the same plane rotation to columns i and i + 1 of z.
                    for (int k = 0; k < n; ++k) {
                        double &zi1 = z[size_t(k) * size_t(n) + size_t(i + 1)];
                        double &zi = z[size_t(k) * size_t(n) + size_t(i)];
                        f = zi1;
                        zi1 = s * zi + c * f;
                        zi = c * zi - s * f;
                    }
                }
                if (r == 0.0 && i >= l)
                    continue;
                d[size_t(l)] -= p;
                e[size_t(l)] = g;
                e[size_t(m)] = 0.0;
            }
        } while (m != l);
    }
}

} // namespace

ThermalLadder::ThermalLadder(const std::vector<LayerSpec> &layers)
    : m_layers(layers)
    , m_factor(layers.size(), 1.0)
{
    build();
}

int ThermalLadder::layerOfRole(LayerRole role) const
{
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].role == role)
            return int(i);
    return -1;
}

double ThermalLadder::totalR() const
{
    double r = 0;
    for (int i = 0; i < layerCount(); ++i)
        r += layerR(i);
    return r;
}

void ThermalLadder::build()
{
    m_r.clear();
    m_c.clear();
    m_firstElement.clear();
    for (size_t l = 0; l < m_layers.size(); ++l) {
        const int parts = m_layers[l].role == LayerRole::Chip ? ChipElements : LayerElements;
        m_firstElement.push_back(int(m_r.size()));
        for (int k = 0; k < parts; ++k) {
            // The factor scales only resistance; capacitances never change, which setLayerFactor()
            // relies on when it reuses √c across a rebuild. Example: a die attach of 0.0140 K/W at
            // factor 1.2 gives three elements of 0.0056 K/W.
            m_r.push_back(m_layers[l].r * m_factor[l] / parts);
            m_c.push_back(m_layers[l].c / parts);
        }
    }
    const int n = int(m_r.size());
    // G·θ + C·θ' = P·e_0 with G tridiagonal (element k's R joins node k to node k+1, the last to the
    // coolant). A = C^-1/2·G·C^-1/2 is symmetric; it is ordered from the coolant inward, so that its
    // small entries come first, as the QL sweep wants for a graded matrix.
    std::vector<double> d(static_cast<size_t>(n), 0.0), e(static_cast<size_t>(n), 0.0);
    // Node 0, the junction, gets the last matrix index, and the coolant side comes first.
    auto at = [n](int node) { return n - 1 - node; }; // matrix index of a node
    for (int k = 0; k < n; ++k) {
        const double g = 1 / m_r[size_t(k)];
        // Node k is joined inward by element k − 1 and outward by element k; the junction has only
        // its outward conductance, and the last element leads to the coolant, which is the
        // reference and not a node.
        const double gv = k ? 1 / m_r[size_t(k - 1)] : 0.0;
        d[size_t(at(k))] = (g + gv) / m_c[size_t(k)];
        if (k + 1 < n)
            e[size_t(at(k + 1))] = -g / std::sqrt(m_c[size_t(k)] * m_c[size_t(k + 1)]);
    }
    std::vector<double> z;
    tridiagonalEigen(d, e, z);
    // Term i: λ_i, junction component u_0i; Z(s) = Σ u_0i²/c_0/(s + λ_i), so R_i = u_0i²/(c_0·λ_i).
    std::vector<int> order(static_cast<size_t>(n), 0);
    std::iota(order.begin(), order.end(), 0);
    // Ascending λ is descending τ = 1/λ, the order that foster() promises.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return d[size_t(a)] < d[size_t(b)]; });
    m_foster.assign(size_t(n), {});
    m_vectors.assign(size_t(n) * size_t(n), 0.0);
    m_weight.assign(size_t(n) * size_t(n), 0.0);
    const double c0 = m_c[0];
    for (int i = 0; i < n; ++i) {
        const int col = order[size_t(i)];
        const double lambda = d[size_t(col)];
        for (int k = 0; k < n; ++k)
            m_vectors[size_t(k) * size_t(n) + size_t(i)] = z[size_t(at(k)) * size_t(n) + size_t(col)];
        const double u0 = m_vectors[size_t(i)];
        // The R_i sum to Z(0), the junction's DC resistance to the coolant, which for this ladder
        // is totalR().
        m_foster[size_t(i)] = { u0 * u0 / (c0 * lambda), 1 / lambda };
        for (int k = 0; k < n; ++k) {
            const double uk = m_vectors[size_t(k) * size_t(n) + size_t(i)];
            m_weight[size_t(k) * size_t(n) + size_t(i)]
                = u0 != 0 ? uk * std::sqrt(c0) / (u0 * std::sqrt(m_c[size_t(k)])) : 0.0;
        }
    }
}

std::vector<double> ThermalLadder::nodeTemps(const std::vector<double> &theta) const
{
    const size_t n = m_r.size();
    std::vector<double> t(n, 0.0);
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n && i < theta.size(); ++i)
            t[k] += m_weight[k * n + i] * theta[i];
    return t;
}

double ThermalLadder::layerTopTemp(const std::vector<double> &theta, int layer) const
{
    // layer == layerCount() is the coolant, 0 K over itself; a negative layer is clamped to the
    // junction below.
    if (layer >= layerCount())
        return 0;
    const size_t n = m_r.size();
    const size_t k = size_t(m_firstElement[size_t(std::max(0, layer))]);
    double t = 0;
    for (size_t i = 0; i < n && i < theta.size(); ++i)
        t += m_weight[k * n + i] * theta[i];
    return t;
}

void ThermalLadder::setLayerFactor(int layer, double factor, std::vector<double> *theta)
{
    // An out-of-range layer changes nothing, theta included.
    if (layer < 0 || layer >= layerCount())
        return;
    std::vector<double> nodes;
    // The node temperatures must be read with the old weights, before build() replaces them.
    if (theta)
        nodes = nodeTemps(*theta);
    m_factor[size_t(layer)] = factor;
    build();
    if (!theta)
        return;
    // The node temperatures stay; their modal coordinates y = Uᵀ·C^1/2·θ_nodes, and the Foster state
    // θ_i = u_0i·y_i/√c_0.
    const size_t n = m_r.size();
    theta->assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        double y = 0;
        for (size_t k = 0; k < n; ++k)
            y += m_vectors[k * n + i] * std::sqrt(m_c[k]) * nodes[k];
        (*theta)[i] = m_vectors[i] * y / std::sqrt(m_c[0]);
    }
}

} // namespace benchsim

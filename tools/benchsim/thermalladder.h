#pragma once
// The heat path of a simulated device as a Cauer ladder of physical layers (chip, die attach,
// substrate, system solder, base plate, thermal interface, cooler), each layer cut into a few equal
// elements; its Foster equivalent by the eigenvalues of the ladder, so that the junction's response
// (and every cooling curve) follows the ladder exactly, and the node temperatures for the sensors.

#include <string>
#include <vector>

namespace benchsim {

// Device types with their layer tables (the same defaults as the evaluation's layer tables).
enum class DeviceType { IgbtModule, To247, PressPack };

// Role of a layer: which failure mode acts on it and where the sensors sit.
enum class LayerRole { Chip, DieAttach, Substrate, SystemSolder, BasePlate, Interface, Cooler };

struct LayerSpec {
    std::string name; // as in the evaluation's table ("Chip", "Chiplot", …)
    LayerRole role = LayerRole::Chip;
    double r = 0; // K/W
    double c = 0; // J/K
};

std::vector<LayerSpec> defaultLayers(DeviceType type);
// "IGBT-Modul", "TO-247", "Press-Pack"; parse accepts those and "igbt", "to247", "presspack".
const char *deviceTypeName(DeviceType type);
bool parseDeviceType(const std::string &text, DeviceType &type);

struct FosterTerm {
    double r = 0; // K/W
    double tau = 0; // s
};

class ThermalLadder
{
public:
    // Elements per layer: the chip finer (its early response is the √t part of the cooling).
    static constexpr int ChipElements = 8;
    static constexpr int LayerElements = 3;

    ThermalLadder() = default;
    explicit ThermalLadder(const std::vector<LayerSpec> &layers);

    // Resistance factor of one layer (1 = as built); rebuilds the Foster form. `theta` (the Foster
    // state, one temperature per term) is carried over through the node temperatures.
    void setLayerFactor(int layer, double factor, std::vector<double> *theta = nullptr);

    int layerCount() const { return int(m_layers.size()); }
    const LayerSpec &layer(int i) const { return m_layers[size_t(i)]; }
    double layerFactor(int i) const { return m_factor[size_t(i)]; }
    double layerR(int i) const { return m_layers[size_t(i)].r * m_factor[size_t(i)]; }
    int layerOfRole(LayerRole role) const; // −1: none
    double totalR() const;

    const std::vector<FosterTerm> &foster() const { return m_foster; }
    int terms() const { return int(m_foster.size()); }
    // Temperature over the coolant of the node at the top of layer `layer` (its first element), from
    // the Foster state; layer == layerCount() is the coolant itself (0).
    double layerTopTemp(const std::vector<double> &theta, int layer) const;

    // The ladder's elements from the junction outward (R to the next node or the coolant, C of the node).
    const std::vector<double> &elementR() const { return m_r; }
    const std::vector<double> &elementC() const { return m_c; }

private:
    void build();
    std::vector<double> nodeTemps(const std::vector<double> &theta) const;

    std::vector<LayerSpec> m_layers;
    std::vector<double> m_factor;
    std::vector<int> m_firstElement; // per layer
    std::vector<double> m_r, m_c; // per element
    std::vector<FosterTerm> m_foster; // sorted by falling τ
    // Node k's temperature is Σ_i m_weight[k·n + i]·theta_i.
    std::vector<double> m_weight;
    // Eigenvectors of C^-1/2 G C^-1/2 (column i for term i), for carrying a state across a rebuild.
    std::vector<double> m_vectors;
};

} // namespace benchsim

// Where the user erased the grass: the share of ground cover to keep at each place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "marl-retouche/edit_list.hpp"

namespace marl::retouche {

/// Covers only the edited area; all the ground cover stays outside it.
struct VegetationMask {
    double x0 = 0;
    double y0 = 0;
    double cell = 1;  ///< Metres between nodes, a power of two.
    size_t nx = 0;
    size_t ny = 0;
    std::vector<float> values;  ///< Row-major; 1 keeps every plant, 0 none.
};

/// From the visible `Herbe` and `Vide` edits, in order; none without any. A stroke costs the nodes along its path,
/// whose number `measured_nodes` receives when given.
[[nodiscard]] std::optional<VegetationMask> build_ground_cover_mask(std::span<const Retouche> edits, Geo origin,
                                                                    uint64_t* measured_nodes = nullptr);

/// Whether a plant may stand at `position` (local metres). A position always gets the same answer.
[[nodiscard]] bool keep_plant(const VegetationMask& mask, Vec2 position);

}  // namespace marl::retouche

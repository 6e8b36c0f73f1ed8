#pragma once

#include <array>

#include "marl-stage/corridor/layer_mesh.hpp"
#include "marl-stage/vegetation/cell_map.hpp"

namespace marl::stage {

/// The carriageway as it is drawn, seen from above: where nothing may grow or stand.
class GrassIndex {
public:
    [[nodiscard]] static GrassIndex build(const LayerMesh& unpaved, const LayerMesh& paved);

    /// Whether (x, y) lies on the carriageway or within `reach_m` of it. Safe to call from several threads.
    [[nodiscard]] bool query(double x, double y, double reach_m) const;

private:
    static constexpr double cell_size_m = 2;

    std::vector<std::array<Vec2, 3>> triangles_;
    CellMap<uint32_t> cells_{cell_size_m};
};

}  // namespace marl::stage

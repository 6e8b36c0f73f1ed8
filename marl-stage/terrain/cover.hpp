#pragma once

#include <optional>
#include <vector>

#include "marl-stage/corridor/lattice.hpp"
#include "marl-stage/corridor/road_mesh.hpp"

namespace marl::stage {

/// The road's triangles, filed by the cells of a lattice. Borrows the meshes.
class RoadTriangleIndex {
public:
    RoadTriangleIndex(const Lattice& lattice, const RoadMeshes& road);

    /// The highest road surface over a point, or within 6 mm of it.
    [[nodiscard]] std::optional<double> surface_at(Vec2 point) const;

private:
    struct Entry {
        uint32_t column = 0;
        uint32_t triangle = 0;
        const LayerMesh* mesh = nullptr;
    };

    /// Calls `visit(column, row)` for each cell that a box touches.
    template <class Visit>
    void for_cells(const Rect& box, const Visit& visit) const;

    Lattice lattice_;
    std::vector<std::vector<Entry>> rows_;  ///< Each sorted by column.
};

/// `height`, lowered where need be to stay under the road: by 1 cm on its edge and 3 cm inside.
[[nodiscard]] double cover_height(const RoadTriangleIndex& road, Vec2 point, double height, bool on_road_edge);

}  // namespace marl::stage

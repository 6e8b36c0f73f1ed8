#pragma once

#include <vector>

#include "marl-stage/corridor/route.hpp"

namespace marl::stage {

struct SurfaceChange {
    double distance = 0;
    bool paved = false;  ///< From there on.

    bool operator==(const SurfaceChange&) const = default;
};

/// What earns a call besides the road's shape, by distance along the main line.
struct NoteMarks {
    std::vector<double> junctions{};
    std::vector<SurfaceChange> surface_changes{};
};

/// The forks where another road carries straight on, and the changes between two surfaces that both last 50 m.
[[nodiscard]] NoteMarks note_marks(const Route& route);

}  // namespace marl::stage

/*
 * Reads a route's plan polyline and picks out the distances that deserve a call whatever the bends
 * do there. Surface names are reduced to paved or not. Arms index the same distance list.
 */
#include "marl-stage/race/notes/note_marks.hpp"

#include <algorithm>
#include <span>

#include "marl-stage/level/polyline.hpp"

namespace marl::stage {
namespace {

constexpr double min_surface_length_m = 50;

// Walks runs of equal paving, where `previous` is the start of the run before. The first run is
// compared with itself, so it gives no change. A run's length stops at its own last point.
std::vector<SurfaceChange> lasting_surface_changes(std::span<const std::string> surfaces,
                                                   std::span<const double> distances) {
    const size_t count = std::min(surfaces.size(), distances.size());
    std::vector<SurfaceChange> changes;
    size_t previous = 0;
    for (size_t first = 0, end = 0; first < count; previous = first, first = end) {
        const bool paved = is_paved(surfaces[first]);
        while (end < count && is_paved(surfaces[end]) == paved) ++end;
        if (distances[first] - distances[previous] >= min_surface_length_m &&
            distances[end - 1] - distances[first] >= min_surface_length_m) {
            changes.push_back({distances[first], paved});
        }
    }
    return changes;
}

}  // namespace

NoteMarks note_marks(const Route& route) {
    const std::vector<double> distances = plan_distances(route.center);
    NoteMarks marks{.surface_changes = lasting_surface_changes(route.surface, distances)};
    for (const Arm& arm : route.arms) {
        // An arm index past the polyline has no distance, so it is passed over.
        if (arm.kind == ArmKind::Embranchement && arm.continues && arm.at < distances.size()) {
            marks.junctions.push_back(distances[arm.at]);
        }
    }
    return marks;
}

}  // namespace marl::stage

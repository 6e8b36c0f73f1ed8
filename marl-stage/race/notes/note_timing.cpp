/*
 * Converts note positions from plan distance to length along a 3D spline. It first tabulates the
 * spline's length against its key, then turns each distance into a key by proportion and looks
 * that key up. The proportion holds only because the points are evenly spread over the main line.
 */
#include "marl-stage/race/notes/note_timing.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/splines.hpp"

namespace marl::stage {
namespace {

constexpr double m_per_cm = 0.01;
constexpr int entries_per_segment = 10;

/// A row of the table through which the engine measures a spline. Point i of the spline has the key i.
struct SplineMark {
    double distance = 0;
    double key = 0;
};

// Each segment gives ten rows, at t = 0 to 0.9, and one last row closes the table at the final
// point. Keys therefore rise strictly.
std::vector<SplineMark> measure_spline(std::span<const Vec3> points_cm) {
    const std::vector<Vec3> tangents_cm = auto_tangents(points_cm, false);
    std::vector<SplineMark> table;
    double distance = 0;
    for (size_t i = 0; i + 1 < points_cm.size(); ++i) {
        const auto length_to = [&](double t) {
            return segment_length(points_cm[i] * m_per_cm, tangents_cm[i] * m_per_cm, points_cm[i + 1] * m_per_cm,
                                  tangents_cm[i + 1] * m_per_cm, t);
        };
        for (double entry = 0; entry < entries_per_segment; ++entry) {
            const double t = entry / entries_per_segment;
            table.push_back({distance + length_to(t), static_cast<double>(i) + t});
        }
        distance += length_to(1);
    }
    table.push_back({distance, static_cast<double>(points_cm.size() - 1)});
    return table;
}

double spline_distance_at(std::span<const SplineMark> table, double key) {
    // Leaving the first and last rows out of the search means that both neighbours exist, even for
    // a key at either end.
    const auto after = std::ranges::upper_bound(table.begin() + 1, table.end() - 1, key, {}, &SplineMark::key);
    const SplineMark& before = after[-1];
    return mix(before.distance, after->distance, clamp((key - before.key) / (after->key - before.key), 0, 1));
}

}  // namespace

std::vector<Pacenote> time_note_calls(std::vector<Pacenote> notes, std::span<const Vec3> points_cm,
                                      double main_length) {
    const std::vector<SplineMark> table = measure_spline(points_cm);
    const auto on_spline = [&](double distance) {
        // With 101 points over 1000 m, distance 255 becomes key 25.5.
        return spline_distance_at(table, clamp(distance / main_length, 0, 1) * table.back().key);
    };
    for (Pacenote& note : notes) {
        // The end must be converted before the position is overwritten, as it is the sum of the
        // old values.
        const double end = on_spline(note.position + note.length);
        note.position = on_spline(note.position);
        note.length = end - note.position;
    }
    return notes;
}

}  // namespace marl::stage

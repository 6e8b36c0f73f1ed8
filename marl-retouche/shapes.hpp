// Strokes and polygons of the edits, placed in a route's local frame (metres, x east, y north).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "marl-base/math.hpp"
#include "marl-base/rect.hpp"
#include "marl-base/vec.hpp"
#include "marl-retouche/edit_list.hpp"

namespace marl::retouche {

/// `point` in the local frame whose origin is `origin`.
[[nodiscard]] Vec2 to_local(Geo point, Geo origin);

/// The zone's polygon in the local frame.
[[nodiscard]] std::vector<Vec2> to_local(const Zone& zone, Geo origin);

/// A cell of a stroke's index: the square of side `rayon` from (col, row) · `rayon`.
struct IndexCell {
    int32_t col = 0;
    int32_t row = 0;

    friend bool operator==(IndexCell, IndexCell) = default;
};

[[nodiscard]] IndexCell index_cell_of(Vec2 point, double side_m);
[[nodiscard]] IndexCell index_cell_of(uint64_t key);
[[nodiscard]] uint64_t index_key(IndexCell cell);

/// A `Trait` ready to apply.
struct Stroke {
    std::vector<Vec2> points;  ///< At most a quarter of the radius apart; 20,000 at most.
    std::unordered_map<uint64_t, std::vector<uint32_t>> index;  ///< Point numbers by cell of side `rayon`.
    Vec2 origin;
    double rayon = 0;
    double force = 0;
    double douceur = 0;
};

[[nodiscard]] Stroke prepare_stroke(const Trait& trait, Geo origin);

/// Distance from `point` to the nearest point of the stroke, when that is at most its radius.
[[nodiscard]] std::optional<double> stroke_distance(const Stroke& stroke, Vec2 point);

/// The width of the softest brush's edge.
inline constexpr double min_brush_edge_m = 0.25;

/// The brush's profile, before its force: 1 in the core, easing to 0 at the radius. Inline: brushes ask it of every
/// node that they reach.
[[nodiscard]] inline double brush_weight(const Stroke& stroke, double distance_m) {
    const double core_m = std::min((1 - stroke.douceur) * stroke.rayon, stroke.rayon - min_brush_edge_m);
    if (distance_m >= stroke.rayon) return 0;
    if (distance_m <= core_m) return 1;
    return smoothstep((stroke.rayon - distance_m) / (stroke.rayon - core_m));
}

/// `brush_weight` at the distance from `point` to the stroke.
[[nodiscard]] double stroke_falloff(const Stroke& stroke, Vec2 point);

/// Even-odd rule, closing edge included.
[[nodiscard]] bool polygon_contains(std::span<const Vec2> polygon, Vec2 point);

[[nodiscard]] Rect extent_of(std::span<const Vec2> points);
[[nodiscard]] Rect extent_of(const Stroke& stroke);  ///< Everything the brush touches.
[[nodiscard]] Rect extent_around(Vec2 centre, double radius_m);
[[nodiscard]] Rect grown(const Rect& extent, double margin_m);
[[nodiscard]] Rect united(const Rect& a, const Rect& b);

}  // namespace marl::retouche

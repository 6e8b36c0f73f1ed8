// Relief edits: brush strokes and flat zones applied to a height raster.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "marl-retouche/edit_list.hpp"
#include "marl-retouche/raster_view.hpp"
#include "marl-retouche/shapes.hpp"

namespace marl::retouche {

struct StrokeShape {
    Stroke stroke;
    ReliefTool outil = ReliefTool::Monter;
    std::optional<double> hauteur;  ///< What `Aplanir` flattens to.
};

struct FlatShape {
    std::vector<Vec2> polygon;
    double hauteur = 0;
    double bord = 0;
};

/// One relief edit in the route's local frame.
using ReliefShape = std::variant<StrokeShape, FlatShape>;

struct ReliefResult {
    uint64_t shapes = 0;
    uint64_t cells = 0;  ///< Nodes written.
    double lowest = 0;   ///< Deepest change, metres; at most 0.
    double highest = 0;  ///< Highest change, metres; at least 0.
};

/// The visible `Relief` and `ZonePlane` edits, in list order.
[[nodiscard]] std::vector<ReliefShape> relief_shapes(std::span<const Retouche> edits, Geo origin);

/// Applies the shapes in order, limits the slope of their total change, and adds it to `heights`.
/// Nodes without data (not finite) stay so.
ReliefResult apply_relief(std::span<const ReliefShape> shapes, RasterView<float> heights);

/// `apply_relief` for the ground under a road being designed: tells `notice` what changed.
void apply_relief_edits(const RetouchesDocument& edits, Geo origin, RasterView<float> heights,
                        const std::function<void(std::string_view)>& notice);

}  // namespace marl::retouche

// A whole edit list applied to a route. The stage build and the previews both start here, so they agree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "marl-retouche/edit_list.hpp"
#include "marl-retouche/ground_cover_mask.hpp"
#include "marl-retouche/raster_view.hpp"

namespace marl::retouche {

// Positions are in the route's local frame, in metres; angles in degrees.

/// How far from a tree or an object the user may have clicked: an edit that names one by its place takes the nearest
/// within this distance.
inline constexpr double pick_radius_m = 2.5;

struct TreeAdd {
    std::optional<Essence> essence;
    Vec2 position;
    double hauteur = 0;
};

struct TreeRemove {
    Vec2 position;
};

struct TreeMove {
    Vec2 from;
    Vec2 to;
};

struct ObjectAdd {
    std::string modele;
    Vec2 position;
    double angle = 0;
};

struct ObjectRemove {
    std::string modele;
    Vec2 position;
};

struct ObjectMove {
    std::string modele;
    Vec2 from;
    Vec2 to;
    double angle = 0;
};

/// Removes what stands inside; see `polygon_contains`.
struct Clear {
    std::vector<Vec2> polygon;
};

using TreeEdit = std::variant<TreeAdd, TreeRemove, TreeMove, Clear>;
using ObjectEdit = std::variant<ObjectAdd, ObjectRemove, ObjectMove, Clear>;

/// What was done to the rasters, and the edits that no raster can express.
struct RetoucheOutcome {
    double lowest = 0;   ///< Deepest change of the terrain, metres; at most 0.
    double highest = 0;  ///< Highest change; at least 0.
    uint64_t shapes = 0;
    uint64_t cells = 0;
    uint64_t crowns = 0;
    uint64_t lowered = 0;
    uint64_t classes = 0;
    std::array<std::optional<Vec2>, repere_words.size()> markers;  ///< Indexed by `RepereKind`.
    std::vector<TreeEdit> tree_edits;
    std::vector<ObjectEdit> object_edits;
    std::optional<VegetationMask> ground_cover;
};

/// A raster that the route lacks stays a default view.
struct EditedRasters {
    RasterView<float> terrain{};
    RasterView<float> canopy{};
    RasterView<uint8_t> forest{};
};

/// Changes the rasters in place: the relief first, then the vegetation, each in list order.
RetoucheOutcome apply_retouches(std::span<const Retouche> edits, Geo origin, const EditedRasters& rasters);

/// The two lines, each with its line end, that tell the user what the list holds and what it changed.
[[nodiscard]] std::string retouches_report(std::span<const Retouche> edits, const RetoucheOutcome& outcome);

}  // namespace marl::retouche

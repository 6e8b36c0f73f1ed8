#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/vec.hpp"
#include "marl-geo/data/layers.hpp"
#include "marl-geo/route/structures.hpp"

namespace marl::geo {

/// The source label of everything on a generated terrain.
inline constexpr std::string_view invented_world_source = "monde inventé";

enum class ArmKind : uint8_t {
    Avant,          ///< The road before the start.
    Apres,          ///< The road after the finish.
    Embranchement,  ///< A road that branches off.
};

/// "avant", "apres" or "embranchement".
[[nodiscard]] std::string_view arm_kind_name(ArmKind kind);

/// A short piece of a road that joins or continues the stage.
struct Arm {
    ArmKind kind = ArmKind::Embranchement;
    size_t at = 0;                     ///< The station where it meets the stage.
    std::optional<size_t> back;        ///< The station where its far end meets the stage again.
    std::optional<ArmKind> continues;  ///< For a branch: the part of the stage whose road it carries on.
    int64_t osm_way = 0;
    std::string highway;
    std::optional<std::string> name;
    double width = 0;
    std::string surface;
    std::vector<Vec3> center;  ///< From the junction outwards.
    std::vector<double> bank;
};

struct ProfileStats {
    std::string source;  ///< The relief that the profile was designed on.
    double lambda = 0;
    double ypp_p50 = 0;  ///< Vertical curvature over a 2 m lag, in 1/m.
    double ypp_p95 = 0;
    double ypp_max = 0;
};

/// A road and its surroundings, ready to be written. Metres in the local frame at `origin`.
struct DesignedRoute {
    std::string name;
    std::vector<std::string> attribution;
    LatLon origin;
    std::vector<int64_t> osm_ways;
    double step = 0;
    double length = 0;
    std::vector<Vec3> center;
    std::vector<double> width;  ///< One per centre point, as are `bank` and `surface`.
    std::vector<double> bank;   ///< Cross slope as a fraction, positive when the left side is higher.
    std::vector<std::string> surface;
    std::vector<Span> structures;
    std::vector<Arm> arms;
    ProfileStats profile;
    std::string terrain_source;
    RouteRasters rasters;
};

/// A route's name without control characters, cut to 120 characters.
[[nodiscard]] std::string printable_name(std::string_view name);

/// The same, trimmed.
[[nodiscard]] std::string clean_name(std::string_view name);

/// The credit lines: OpenStreetMap first, then each IGN product that was used.
[[nodiscard]] std::vector<std::string> attribution(ElevationSources elevation, bool used_bd_foret, bool used_bd_ortho);

/// The credit lines of a road designed on a relief from `relief_sources` and dressed with `layers`.
[[nodiscard]] std::vector<std::string> attribution(ElevationSources relief_sources, const IgnLayers& layers);

}  // namespace marl::geo

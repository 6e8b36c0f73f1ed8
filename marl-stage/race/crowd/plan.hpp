#pragma once

// Who stands where along the road. Positions are stage metres; a station is a distance along the main line.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "marl-base/json.hpp"
#include "marl-stage/race/site.hpp"

namespace marl::stage {

/// One spectator of a formation.
struct WardrobeElement {
    Json value{};     ///< as the host stores it
    Vec2 position{};  ///< x along the road, y towards it
};

/// One of the host's formations of spectators.
struct WardrobeSetup {
    std::string tag;
    std::vector<WardrobeElement> elements;  ///< at least one

    /// Detailed enough to be seen from the car at a standstill.
    [[nodiscard]] bool is_close_up() const { return tag.starts_with("HighRes"); }
};

using Wardrobe = std::vector<WardrobeSetup>;

struct CrowdMember {
    size_t element = 0;  ///< in the group's setup
    Vec3 position;
    double slope_deg = 0;
};

/// A formation laid beside the road, less the spectators who found no footing.
struct CrowdGroup {
    std::vector<CrowdMember> members{};
    double station = 0;
    RoadSide side = RoadSide::Right;
    size_t setup = 0;  ///< in the wardrobe
    Vec3 origin{};     ///< as high as the lowest member
    double yaw = 0;    ///< heading of the formation's x axis; its y axis is a quarter turn clockwise
    bool mirrored = false;
};

struct MarshalPost {
    size_t style = 0;  ///< which of the host's marshals stands there
    Vec3 position;
    double yaw = 0;
    bool alternate = false;  ///< keeps the special animation of the host's marshal
};

struct BendClassCount {
    size_t inside = 0;
    size_t total = 0;
};

struct Percentiles {
    double p10 = 0;
    double p50 = 0;
    double p90 = 0;
};

/// The radii that part the classes of bends.
inline constexpr std::array bend_class_limits_m = {30.0, 60.0, 150.0, 400.0};

struct CrowdStats {
    std::array<BendClassCount, bend_class_limits_m.size() + 1> bends{};
    double groups_per_km = 0;
    double people_per_km = 0;
    Percentiles distance;  ///< to the centre line
    Percentiles height;    ///< above the road
    size_t outside_fast_bend = 0;
};

/// Groups and marshals are in the order of the road.
struct CrowdPlan {
    Wardrobe wardrobe{};
    std::vector<CrowdGroup> groups{};
    std::vector<MarshalPost> marshals{};
    std::optional<std::string> note{};  ///< why the plan is empty
    size_t empty_places = 0;
    CrowdStats stats{};
};

struct CrowdSummary {
    std::optional<std::string> note;
    size_t groups = 0;
    size_t people = 0;
    size_t close_up_groups = 0;
    size_t cells = 0;
    size_t empty_places = 0;
    CrowdStats stats;
    size_t marshals = 0;
};

}  // namespace marl::stage

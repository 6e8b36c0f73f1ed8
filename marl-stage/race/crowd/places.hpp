#pragma once

// Where spectators would like to stand: at tight bends, at junctions, and around the start and the finish.

#include <span>
#include <vector>

#include "marl-base/split_mix.hpp"
#include "marl-stage/level/anchors.hpp"
#include "marl-stage/race/site.hpp"

namespace marl::stage {

/// A stretch of the main line, ends included.
struct Stretch {
    double from = 0;
    double to = 0;

    [[nodiscard]] double length() const { return to - from; }
    [[nodiscard]] bool contains(double station) const { return station >= from && station <= to; }
    /// For a stretch that is measured from one of the anchors.
    [[nodiscard]] Stretch around(double anchor) const { return {anchor + from, anchor + to}; }
    /// A station in the `index`-th of `count` equal parts, `share` of the way through that part.
    [[nodiscard]] double station_in_part(size_t index, size_t count, double share) const {
        return from + length() * (static_cast<double>(index) + share) / static_cast<double>(count);
    }
};

struct CrowdPlace {
    double station = 0;
    RoadSide side = RoadSide::Right;
    bool close_up = false;
};

/// The stretch that has spectators. Its length is negative when the anchors leave none.
[[nodiscard]] Stretch crowd_range(const Axis& axis, const Anchors& anchors);

/// The stations where other roads meet the main one: ascending, more than 10 m apart.
[[nodiscard]] std::vector<double> junction_stations(const Axis& axis);

/// Places for about `wanted_groups` groups, and up to six close-up places, by ascending station. None is on the
/// outside of a fast bend.
[[nodiscard]] std::vector<CrowdPlace> draw_crowd_places(const Axis& axis, const Anchors& anchors,
                                                        std::span<const double> junctions, double wanted_groups,
                                                        SplitMix64& random);

/// Adds `count` places, one in each equal part of `stretch`, on the left and on the right in turn.
void draw_alternating_places(std::vector<CrowdPlace>& places, Stretch stretch, size_t count, SplitMix64& random);

void sort_by_station(std::vector<CrowdPlace>& places);

}  // namespace marl::stage

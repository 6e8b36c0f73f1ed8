#pragma once

#include <span>

#include "marl-base/split_mix.hpp"
#include "marl-stage/race/crowd/bends.hpp"
#include "marl-stage/race/crowd/plan.hpp"
#include "marl-stage/race/footprint.hpp"

namespace marl::stage {

/// The roadside as it fills with people.
struct Roadside {
    const SiteContext& site;
    const FastBendMask& fast_bends;
    std::vector<FootprintBox> obstacles{};

    /// Makes an obstacle of each member.
    void admit(const CrowdGroup& group);
};

/// Lays a formation near `station`, as close to a drawn set-back as the ground allows. Spectators without a sound and
/// safe footing are left out; none when fewer than half remain wherever it is tried. Always draws twice.
/// The group's `setup` is left for the caller to fill.
[[nodiscard]] std::optional<CrowdGroup> draw_crowd_groups(const Roadside& roadside, double station, RoadSide side,
                                                          std::span<const WardrobeElement> formation,
                                                          SplitMix64& random);

/// In degrees; none where the ground is not known all round.
[[nodiscard]] std::optional<double> ground_slope(const GroundFunction& ground, Vec2 point);

}  // namespace marl::stage

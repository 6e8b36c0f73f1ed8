#pragma once

#include "marl-stage/race/crowd/group.hpp"
#include "marl-stage/race/crowd/places.hpp"

namespace marl::stage {

/// Posts marshals by the largest gatherings of `groups`, and around the start, the finish and the stop. They stand by
/// the rules of spectators, on a `roadside` that already holds the groups.
[[nodiscard]] std::vector<MarshalPost> post_marshals(Roadside roadside, const Anchors& anchors,
                                                     std::span<const CrowdGroup> groups, SplitMix64 random);

}  // namespace marl::stage

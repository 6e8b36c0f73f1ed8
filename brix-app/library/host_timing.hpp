#pragma once

#include <optional>

#include "brix-app/library/edits.hpp"
#include "brix-app/library/game.hpp"
#include "marl-stage/level/marker_map.hpp"

// What the game times of a stage, which the page tells, and a build request checks, before a build fails on it.

namespace brix::app {

/// The race markers of this game's host level. None without a game and its type mappings, or when they cannot be read.
[[nodiscard]] std::optional<marl::stage::HostMarkers> read_host_markers(const InstalledGame& game);

/// The shortest road that the build can time, in metres; none when it times no road.
[[nodiscard]] std::optional<double> shortest_timed_road(const marl::stage::HostMarkers& host);

/// What the build of the stage would time too short, read as the build reads it: the route's centre line and the
/// markers that its edit list wants. None where it times enough, and where the route or the edits cannot be read or
/// placed, which the build then tells in its own words.
[[nodiscard]] std::optional<marl::stage::TimingShortfall> build_timing_shortfall(const StageFolder& stage,
                                                                                 const marl::stage::HostMarkers& host);
/// The same, of the edits as the request read them (`retouches_for_job`).
[[nodiscard]] std::optional<marl::stage::TimingShortfall> build_timing_shortfall(
    const StageFolder& stage, const marl::stage::HostMarkers& host,
    const LibraryResult<std::optional<marl::retouche::RetouchesDocument>>& edits);

}  // namespace brix::app

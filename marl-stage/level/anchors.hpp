#pragma once

#include <string>
#include <string_view>

#include "marl-base/result.hpp"
#include "marl-stage/level/marker_map.hpp"

namespace marl::uasset {
class GameIndex;
struct Schema;
}  // namespace marl::uasset

namespace marl::stage {

/// The four points that time a stage, in metres along the main line.
struct Anchors {
    double control = 0;  ///< where the car waits
    double start = 0;
    double finish = 0;
    double stop = 0;
};

/// "Anchors { control: 80.0, start: 120.0, finish: 980.5, stop: 990.0 }"
[[nodiscard]] std::string to_string(const Anchors& anchors);

/// Where the markers of the game cell at `cell_path` land on a road of that length: fitted once, then followed by the
/// furniture and by the edit of the game cell. Wanted markers that break the spacing rules give way to the default
/// layout without a word here: the map keeps the refusal, which the edit of the game cell reports.
[[nodiscard]] Result<MarkerMap> fit_markers(const uasset::GameIndex& game, uasset::Schema& schema,
                                            std::string_view cell_path, double road_length_m,
                                            const WantedMarkers& wanted);

/// The four points of a fitted map.
[[nodiscard]] Anchors anchors_of(const MarkerMap& map);

/// The anchors of `fit_markers`.
[[nodiscard]] Result<Anchors> compute_anchors(const uasset::GameIndex& game, uasset::Schema& schema,
                                              std::string_view cell_path, double road_length_m,
                                              const WantedMarkers& wanted);

/// Where the markers of the game cell at `cell_path` lie along the host's road.
[[nodiscard]] Result<HostMarkers> read_host_markers(const uasset::GameIndex& game, uasset::Schema& schema,
                                                    std::string_view cell_path);

/// The shortest road that the markers of the game cell at `cell_path` time, in metres: what a stage must at least
/// measure for its build to pass.
[[nodiscard]] Result<double> shortest_timed_road(const uasset::GameIndex& game, uasset::Schema& schema,
                                                 std::string_view cell_path);

}  // namespace marl::stage

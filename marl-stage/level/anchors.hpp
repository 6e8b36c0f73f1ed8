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

/// Where the markers of the game cell at `cell_path` land on a road of that length. Wanted markers that break the
/// spacing rules give way to the default layout without a word: the edit of the game cell reports it.
[[nodiscard]] Result<Anchors> compute_anchors(const uasset::GameIndex& game, uasset::Schema& schema,
                                              std::string_view cell_path, double road_length_m,
                                              const WantedMarkers& wanted);

/// The shortest road that the markers of the game cell at `cell_path` time, in metres: what a stage must at least
/// measure for its build to pass.
[[nodiscard]] Result<double> shortest_timed_road(const uasset::GameIndex& game, uasset::Schema& schema,
                                                 std::string_view cell_path);

}  // namespace marl::stage

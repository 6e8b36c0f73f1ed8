#include "brix-app/library/host_timing.hpp"

#include <cmath>

#include "marl-stage/level/anchors.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-uasset/asset/game_index.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix::app {
namespace {

Result<double> read_from_game(const Path& paks, const Path& usmap) {
    MARL_TRY(auto schema, uasset::read_schema_file(usmap));
    MARL_TRY(const auto game, uasset::GameIndex::load(paks));
    return stage::shortest_timed_road(game, schema, stage::host_cell_path(stage::HOST_LEVEL.game_cell));
}

}  // namespace

std::optional<double> shortest_timed_road(const InstalledGame& game) {
    if (!game.paks_dir || !game.usmap_path) return std::nullopt;
    const auto metres = read_from_game(*game.paks_dir, *game.usmap_path);
    return metres && std::isfinite(*metres) ? std::optional(*metres) : std::nullopt;
}

}  // namespace brix::app

/*
 * Reads tree heights, crown profiles and physics bounds from the installed game, one step after
 * another, and gives up at the first that fails.
 */
#include "brix-app/rendu/host_information.hpp"

#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/vegetation/plant_meshes.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix::app {
namespace {

Result<HostInformation> read_from_game(const Path& paks, const Path& usmap) {
    // Comes first because both the tree meshes and the level are read with this schema.
    MARL_TRY(auto schema, uasset::read_schema_file(usmap));
    MARL_TRY(const auto game, uasset::GameIndex::load(paks));
    MARL_TRY(auto trees, stage::load_tree_meshes(game, schema));
    MARL_TRY(const auto level, stage::open_game_package(game, schema, stage::HOST_LEVEL.level));
    MARL_TRY(const auto bounds, stage::read_physics_bounds(level, schema));
    return HostInformation{trees.heights, std::move(trees.crowns), bounds};
}

}  // namespace

std::optional<HostInformation> read_host_information(const InstalledGame& game) {
    if (!game.paks_dir || !game.usmap_path) return std::nullopt;
    auto host = read_from_game(*game.paks_dir, *game.usmap_path);
    // The error's text is dropped here, so unreadable files look the same to the caller as no
    // game.
    return host ? std::optional(*std::move(host)) : std::nullopt;
}

}  // namespace brix::app

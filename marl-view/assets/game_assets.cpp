/*
 * Loads the container index and the property schema, then serves packages, export properties and
 * bulk chunks to the material and texture readers. An object path is cut to its package name,
 * whose id finds the package; the asset opened from it is handed back in to read one of its
 * exports. Failures carry the package or export they concern, but for bulk data a failure is just
 * an empty result.
 */
#include "marl-view/assets/game_assets.hpp"

#include <algorithm>

#include "marl-uasset/property/usmap.hpp"

namespace marl::view {
namespace {

/// Arrays this long are no parameter lists, and are left undecoded.
constexpr size_t blob_threshold = 4096;
constexpr uint64_t max_ubulk_size = 256 << 20;

}  // namespace

Result<GameAssets> GameAssets::open(const Path& paks, const Path& usmap) {
    MARL_TRY(auto index, uasset::GameIndex::load(paks));
    MARL_TRY(auto schema, uasset::read_schema_file(usmap));
    return GameAssets{std::move(index), std::move(schema)};
}

std::string package_of(std::string_view object_path) {
    // With no separator, find_first_of gives npos and substr keeps the whole path, so a package
    // path comes through unchanged.
    return std::string(object_path.substr(0, object_path.find_first_of(".:")));
}

ViewResult<uasset::Asset> open_game_asset(GameAssets& game, std::string_view package) {
    MARL_TRY(auto bytes, about(package, game.index.read_package(iostore::package_id_from_name(package))));
    return about(package, uasset::Asset::open(game.index, game.schema, std::move(bytes)));
}

ViewResult<uasset::ExportProps> read_export_properties(const GameAssets& game, const uasset::Asset& asset,
                                                       size_t export_index) {
    return about(asset.export_paths[export_index], asset.read_properties(game.schema, export_index, blob_threshold));
}

std::optional<Bytes> read_bulk_chunk(const GameAssets& game, std::string_view package) {
    const iostore::ChunkId wanted{.id = iostore::package_id_from_name(package), .type = iostore::ChunkType::BulkData};
    const auto& containers = game.index.containers;
    // Later containers win: a patch at the back holds the newer version of a chunk that an earlier
    // container may hold too.
    for (auto container = containers.rbegin(); container != containers.rend(); ++container) {
        const auto& ids = container->toc.chunk_ids;
        const auto found = std::ranges::find(ids, wanted);
        if (found == ids.end()) continue;
        // An older container is no fallback: the package's offsets would cut another picture out of its chunk.
        auto bytes = container->read_chunk(static_cast<size_t>(found - ids.begin()), max_ubulk_size);
        return bytes ? std::optional(*std::move(bytes)) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace marl::view

/*
 * Turns a texture path into a decoded picture, by way of a cache in GameAssets that holds errors
 * as well as textures. On a miss, the package is opened, the properties of its first Texture2D and
 * its bulk data entries are read, and read_texture_mips picks and decodes a level.
 */
#include "marl-view/assets/textures.hpp"

#include <algorithm>

#include "marl-uasset/package/layout.hpp"

namespace marl::view {
namespace {

Result<std::vector<BulkDataEntry>> read_bulk_entries(const uasset::Asset& asset) {
    namespace field = uasset::bulk_entry;
    MARL_TRY(const auto map, uasset::read_bulk_data_map(asset.package, asset.bytes));
    std::vector<BulkDataEntry> entries;
    for (size_t i = 0; i < map.count; ++i) {
        const uint8_t* entry = &asset.bytes[map.offset + i * field::size];
        const auto at_least_zero = [&](size_t at) {
            // Offsets and sizes are read as signed numbers. A negative one becomes 0, because the
            // cast alone would turn -1 into the largest 64-bit value.
            return static_cast<uint64_t>(std::max<int64_t>(load<int64_t>(entry + at), 0));
        };
        entries.push_back({at_least_zero(field::serial_offset_at), at_least_zero(field::serial_size_at),
                           load<uint32_t>(entry + field::flags_at)});
    }
    return entries;
}

TextureResult read_texture(const GameAssets& game, const uasset::Asset& asset, std::string_view package,
                           size_t max_side) {
    const auto exports = asset.exports_of_class("Texture2D");
    if (exports.empty()) return refuse("pas de Texture2D");
    MARL_TRY(const auto props, read_export_properties(game, asset, exports.front()));
    MARL_TRY(const auto entries, read_bulk_entries(asset));

    const bool needs_ubulk = std::ranges::any_of(entries, &BulkDataEntry::in_ubulk);
    // Empty both when no entry needs the chunk and when it cannot be read; read_texture_mips
    // reports the absence if the level it wants lies there.
    const auto ubulk = needs_ubulk ? read_bulk_chunk(game, package) : std::nullopt;
    MARL_TRY(auto texture, read_texture_mips(props.trailing, {entries, ubulk}, max_side));
    texture.srgb = props.properties["SRGB"].as_bool().value_or(true);
    return std::make_shared<const GameTexture>(std::move(texture));
}

TextureResult open_texture(GameAssets& game, std::string_view package, size_t max_side) {
    MARL_TRY(const auto asset, open_game_asset(game, package));
    return about(package, read_texture(game, asset, package, max_side));
}

}  // namespace

TextureResult resolve_texture(GameAssets& game, std::string_view path, size_t max_side) {
    // "/Game/T_Red" and "/Game/T_Red.T_Red" share one entry, while sides of 512 and 8 make two.
    const std::pair key{package_of(path), max_side};
    if (const auto known = game.textures.find(key); known != game.textures.end()) return known->second;
    return game.textures.emplace(key, open_texture(game, key.first, max_side)).first->second;
}

}  // namespace marl::view

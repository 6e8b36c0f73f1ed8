/*
 * Decodes one level of a tiled texture into a single RGBA picture. The cursor is read strictly in
 * sequence, the tile shape first and then the level tables, since a list starts where the one
 * before it ended. `read_virtual_texture` then picks a level, finds the chunk of the .ubulk that
 * holds it, and pastes in the tiles, looked up by the Morton address of their column and row. The
 * bounds tested while reading the tables are what lets the later steps index and divide without
 * testing again.
 */
#include "marl-view/texture/virtual_texture.hpp"

#include <algorithm>

namespace marl::view {
namespace {

constexpr uint32_t min_tile_size = 4;
constexpr uint32_t max_tile_size = 1024;
constexpr uint32_t max_tile_border = 16;
/// A few bytes of tables can claim a level of any size, with no tile to show for it.
constexpr size_t max_level_side = 8192;
// Marks a run of addresses for which no tile is stored, so the matching part of the picture is
// left as it was created.
constexpr uint32_t absent_tile = 0xFFFF'FFFF;
// The 12 bytes skipped for a level, plus the 4-byte counts of its two lists when both are empty.
constexpr size_t min_tile_runs_size = 20;
constexpr size_t min_chunk_size = 29;

using Words = std::vector<uint32_t>;

struct TileShape {
    BlockFormat format;
    size_t size = 0;  ///< Pixels a side, without the border.
    size_t border = 0;

    [[nodiscard]] size_t edge() const { return size + 2 * border; }
    // The border is stored with the tile, so it counts here: size 128 with a border of 4 gives 136
    // pixels a side, or 34 × 34 blocks.
    [[nodiscard]] size_t bytes() const { return blocks_size(format, edge(), edge()); }
};

/// The tiles of a level, as runs of consecutive addresses.
struct TileRuns {
    Words addresses;  ///< Where each run starts; ascending.
    Words offsets;    ///< The number of each run's first tile, or `absent_tile`.

    // `started` is how many runs begin at or before the address, so the last of them holds it.
    // With addresses 0, 4, 9 and offsets 10, `absent_tile`, 12, address 2 gives tile 12, address 5
    // gives none and address 11 gives tile 14. `offsets` may be shorter than `addresses`; a run
    // without an offset counts as absent.
    [[nodiscard]] std::optional<uint32_t> tile_at(uint32_t address) const {
        const auto started = static_cast<size_t>(std::ranges::upper_bound(addresses, address) - addresses.begin());
        if (started == 0 || started > offsets.size() || offsets[started - 1] == absent_tile) return std::nullopt;
        return offsets[started - 1] + (address - addresses[started - 1]);
    }
};

struct LevelTables {
    uint32_t count = 0;
    Words chunk_by_level;
    Words offset_by_level;  ///< Bytes, in the level's chunk.
    std::vector<TileRuns> runs_by_level;
    Words bulk_index_by_chunk;
};

Result<Words> read_u32_list(Cursor& cursor, std::string_view label) {
    MARL_TRY(const auto count, cursor.read_count(sizeof(uint32_t), label));
    Words words(count);
    for (uint32_t& word : words) {
        MARL_TRY(word, cursor.read_u32(label));
    }
    return words;
}

ViewResult<TileShape> read_tile_shape(Cursor& cursor, BlockFormat format) {
    MARL_TRY(const auto layers, cursor.read_u32("NumLayers"));
    MARL_TRY(cursor.skip(12, "blocs"));
    MARL_TRY(const auto size, cursor.read_u32("TileSize"));
    MARL_TRY(const auto border, cursor.read_u32("TileBorderSize"));
    const TileShape shape{format, size, border};
    // A size of at least 4 keeps the loops of `paste_tiles` advancing and their divisions defined.
    // The edge must be a whole number of blocks because tiles are decoded by blocks, border
    // included.
    if (layers != 1 || size < min_tile_size || size > max_tile_size || border > max_tile_border ||
        shape.edge() % block_side != 0) {
        return refuse("texture virtuelle : {} couches, tuiles {} + {}", layers, size, border);
    }
    MARL_TRY(const auto layer_ends, read_u32_list(cursor, "TileDataOffsetPerLayer"));
    if (layer_ends.empty()) return refuse("TileDataOffsetPerLayer vide");
    // With a single layer, its end is the size of the tile. `paste_tiles` uses that size as the
    // distance between tiles, so a mismatch would shift all tiles after the first.
    if (layer_ends.back() != shape.bytes()) return refuse("tuile de {} octets", layer_ends.back());
    return shape;
}

// Reads the runs of each level and puts their starts in ascending order, which the binary search
// of `tile_at` needs. Starts 0, 8, 4 become 0, 4, 4: addresses 5 and 9 both find the third run, as
// the last one that starts at or before them.
Result<std::vector<TileRuns>> read_tile_runs(Cursor& cursor) {
    MARL_TRY(const auto count, cursor.read_count(min_tile_runs_size, "TileOffsetData"));
    std::vector<TileRuns> levels(count);
    for (auto& [addresses, offsets] : levels) {
        MARL_TRY(cursor.skip(12, "TileOffsetData"));
        MARL_TRY(addresses, read_u32_list(cursor, "Addresses"));
        MARL_TRY(offsets, read_u32_list(cursor, "Offsets"));
        // The last run that starts at or before an address holds it. Emptying the runs that a later one hides keeps
        // that answer and sorts the list, whatever the file holds.
        for (size_t i = addresses.size(); i > 1; --i) addresses[i - 2] = std::min(addresses[i - 2], addresses[i - 1]);
    }
    return levels;
}

// A chunk's number is its position in this list. Its other fields are stepped over, but they must
// be counted exactly, or the next record would be read from the wrong place.
Result<Words> read_chunk_bulk_indexes(Cursor& cursor) {
    MARL_TRY(const auto count, cursor.read_count(min_chunk_size, "Chunks"));
    Words indexes(count);
    for (uint32_t& index : indexes) {
        MARL_TRY(cursor.skip(20, "SHA-1"));
        MARL_TRY(cursor.skip(8, "tailles"));
        MARL_TRY(cursor.skip(1, "codecs"));
        MARL_TRY(cursor.skip(4, "charges utiles"));
        MARL_TRY(index, cursor.read_u32("index de bulk"));
    }
    return indexes;
}

ViewResult<LevelTables> read_level_tables(Cursor& cursor, const GameTexture& texture) {
    LevelTables tables;
    MARL_TRY(tables.count, cursor.read_u32("NumMips"));
    MARL_TRY(const auto width, cursor.read_u32("Width"));
    MARL_TRY(const auto height, cursor.read_u32("Height"));
    MARL_TRY(tables.chunk_by_level, read_u32_list(cursor, "ChunkIndexPerMip"));
    MARL_TRY(tables.offset_by_level, read_u32_list(cursor, "BaseOffsetPerMip"));
    MARL_TRY(tables.runs_by_level, read_tile_runs(cursor));
    // These lists have lengths of their own, so they must be read for the cursor to reach the
    // fields that follow.
    for (const auto unused : {"TileIndexPerChunk", "TileIndexPerMip", "TileOffsetInChunk"}) {
        MARL_TRY(read_u32_list(cursor, unused));
    }
    MARL_TRY(cursor.read_fstring("LayerTypes"));
    MARL_TRY(cursor.skip(16, "LayerFallbackColors"));
    MARL_TRY(tables.bulk_index_by_chunk, read_chunk_bulk_indexes(cursor));

    // The shortest of the three tables limits the levels that can be looked up. Once `count` is
    // known not to exceed it, a level below `count` can index them all without another test.
    const size_t described =
        std::min({tables.chunk_by_level.size(), tables.offset_by_level.size(), tables.runs_by_level.size()});
    if (tables.count == 0 || described < tables.count || width != texture.size_x || height != texture.size_y) {
        return refuse("texture virtuelle : mips incohérents");
    }
    return tables;
}

// Goes from level to chunk number, from there to the index of a bulk entry, and from the entry to
// its bytes in the .ubulk. `level` must be below `tables.count`; the chunk number comes from the
// file and is tested here.
ViewResult<ByteView> chunk_of_level(const LevelTables& tables, size_t level, const BulkData& bulk) {
    const uint32_t chunk = tables.chunk_by_level[level];
    if (chunk >= tables.bulk_index_by_chunk.size()) return refuse("morceau absent");
    MARL_TRY(const auto entry, bulk.entry(tables.bulk_index_by_chunk[chunk]));
    if (!bulk.ubulk) return refuse("texture virtuelle sans .ubulk");
    return entry.payload_in(*bulk.ubulk, "morceau");
}

// Interleaves the bits of both numbers, the column's in the even places and the row's in the odd
// ones: column 3, row 1 gives 7. Sixteen bits of each fill the 32-bit result.
uint32_t morton_address(size_t column, size_t row) {
    size_t address = 0;
    for (size_t bit = 0; bit < 16; ++bit) address |= ((column >> bit & 1) | (row >> bit & 1) << 1) << (2 * bit);
    return static_cast<uint32_t>(address);
}

/// The level's tiles start `first_offset` bytes into `chunk`.
ViewResult<> paste_tiles(const TileShape& shape, const TileRuns& runs, ByteView chunk, uint32_t first_offset,
                         RgbaPicture& picture) {
    RgbaPicture tile(shape.edge(), shape.edge());
    for (size_t y = 0; y < picture.height; y += shape.size) {
        for (size_t x = 0; x < picture.width; x += shape.size) {
            const auto number = runs.tile_at(morton_address(x / shape.size, y / shape.size));
            if (!number) continue;
            // Computed in 64 bits, since a tile number may use all 32 bits before it is multiplied
            // by the tile's size.
            const uint64_t offset = uint64_t{*number} * shape.bytes() + first_offset;
            if (!fits_in(offset, shape.bytes(), chunk.size())) return refuse("tuile hors du morceau");
            decode_bcn(shape.format, chunk.subspan(offset), tile);

            // Tiles at the right and bottom are cut at the picture's edge: with a width of 300 and
            // tiles of 128, the third column starts at 256 and gives 44 pixels. The copy starts
            // inside the border, which is never pasted.
            const size_t row_size = std::min(shape.size, picture.width - x) * picture.channels;
            for (size_t row = 0; row < std::min(shape.size, picture.height - y); ++row) {
                std::copy_n(tile.at(shape.border, shape.border + row), row_size, picture.at(x, y + row));
            }
        }
    }
    return {};
}

}  // namespace

ViewResult<GameTexture> read_virtual_texture(Cursor& cursor, GameTexture texture, BlockFormat format,
                                             const BulkData& bulk, size_t max_side) {
    MARL_TRY(const auto shape, read_tile_shape(cursor, format));
    MARL_TRY(const auto tables, read_level_tables(cursor, texture));

    // For a side of 4096 and a `max_side` of 1000, the sides tried are 4096, 2048, 1024 and 512,
    // so level 3 is taken. The loop stops at the last level even if that is still too large.
    size_t level = 0;
    while (level + 1 < tables.count && std::max(texture.size_x, texture.size_y) >> level > max_side) ++level;
    // A long, thin texture reaches 0 on its short side before the other one does, hence the
    // minimum of 1.
    const size_t width = std::max(texture.size_x >> level, 1U);
    const size_t height = std::max(texture.size_y >> level, 1U);
    // Needed even after the choice above, as the last level can exceed `max_side`. It comes before
    // the picture is allocated.
    if (std::max(width, height) > max_level_side) return refuse("côté {} × {}", width, height);

    MARL_TRY(const auto chunk, chunk_of_level(tables, level, bulk));
    texture.picture = RgbaPicture(width, height);
    MARL_TRY(paste_tiles(shape, tables.runs_by_level[level], chunk, tables.offset_by_level[level], texture.picture));
    // BC5 stores two channels only, so this format needs a further pass, run once over the whole
    // picture when its tiles are in place.
    if (format == BlockFormat::Bc5) complete_normals(texture.picture);
    texture.mip_count = tables.count;
    texture.level = level;
    texture.is_virtual = true;
    return texture;
}

}  // namespace marl::view

/*
 * Cooks Texture2D and virtual texture packages. For a plain texture, a small pattern is reduced to
 * mips, and each of them is encoded first and then repeated to the mip's size, so the cost of
 * compression depends on the pattern and not on the texture. A virtual texture brings its platform
 * data ready-made. Both kinds pass that data to cooked_texture, whose result frames it when the
 * export is written.
 */
#include "standin/game/texture.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "standin/cook/export_writer.hpp"

namespace standin {
namespace {

using uasset::MipLevel;

/// A picture as rows of cells of equal size: pixels, or blocks of 4 × 4.
struct Cells {
    Bytes bytes;
    // Counted in cells: a 16-pixel side is 4 when compressed and 16 when not.
    size_t per_side = 0;
};

Cells encode(const MipLevel& pattern, std::optional<uasset::BlockFormat> format) {
    // Rounded up, because a picture of 2 pixels a side still takes a whole block.
    if (format) return {uasset::compress_picture(*format, pattern.view()), div_ceil(pattern.size, 4)};
    Bytes bgra = pattern.pixels;
    // Pictures keep R in the first byte, while the uncompressed format wants B there.
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return {std::move(bgra), pattern.size};
}

// Copies whole cells, so compressed blocks can be repeated without decoding them. With a pattern
// row of 4 blocks in 32 bytes, 5 columns need 40 bytes: one full copy of 32 and a cut one of 8.
Bytes repeat(const Cells& pattern, size_t columns, size_t rows) {
    const size_t pattern_row_size = pattern.bytes.size() / pattern.per_side;
    const size_t row_size = columns * pattern_row_size / pattern.per_side;
    Bytes out(row_size * rows);
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t* source = &pattern.bytes[row % pattern.per_side * pattern_row_size];
        for (size_t at = 0; at < row_size; at += pattern_row_size) {
            std::copy_n(source, std::min(pattern_row_size, row_size - at), &out[row * row_size + at]);
        }
    }
    return out;
}

/// Appends the list of mips to `platform_data`, and their pixels there or to the package's bulk data.
void put_mips(const Texture& texture, Bytes& platform_data, Package& package) {
    const auto patterns = uasset::build_mip_chain(texture.pattern.pixels, texture.pattern.size);
    // Counts the halvings down to one pixel along the longer side: 64 gives 7 mips, and 18 gives 5
    // with sides 18, 9, 4, 2 and 1.
    const size_t count = texture.has_mips ? std::bit_width(std::max(texture.width, texture.height)) : 1;
    const size_t cell_side = texture.format ? 4 : 1;
    put_count(platform_data, count);
    for (size_t mip = 0; mip < count; ++mip) {
        const size_t width = std::max<size_t>(texture.width >> mip, 1);
        const size_t height = std::max<size_t>(texture.height >> mip, 1);
        // Pattern and texture shrink together, so the number of repeats stays the same from mip to
        // mip. The pattern runs out of mips first when it is the smaller, and its last one then
        // serves for the rest.
        const Cells pattern = encode(patterns[std::min(mip, patterns.size() - 1)], texture.format);
        const Bytes pixels = repeat(pattern, div_ceil(width, cell_side), div_ceil(height, cell_side));

        const bool streamed = mip < texture.streamed_mips;
        // The index must be written before the new entry is pushed, so that it names that entry.
        // It must also come before the offset is taken: for an inline mip the pixels go into
        // platform_data itself, right behind the index.
        put_count(platform_data, package.bulk_map.size());
        Bytes& home = streamed ? package.bulk : platform_data;
        package.bulk_map.push_back({home.size(), pixels.size(), streamed ? bulk_flags_streamed : bulk_flags_inline});
        put_bytes(home, pixels);
        for (const size_t side : {width, height, size_t{1}}) put_count(platform_data, side);
    }
}

NativeData cooked_texture(std::string_view pixel_format, Bytes platform_data) {
    // The writer runs after this function has returned, so it owns its data. The name in
    // particular may be a view of a caller's local string.
    return [pixel_format = std::string(pixel_format), platform_data = std::move(platform_data)](ExportWriter& out) {
        put_u32(out.bytes, false);                // No object Guid.
        put_bytes(out.bytes, Bytes{5, 0, 5, 0});  // The strip flags of Texture and of Texture2D.
        put_u32(out.bytes, true);                 // Cooked,
        put_u32(out.bytes, true);                 // with its mips.
        out.put_name(pixel_format);
        // The size counts its own eight bytes too, so that, added to the position of this field,
        // it leads to the closing name.
        put_u64(out.bytes, platform_data.size() + sizeof(uint64_t));
        put_bytes(out.bytes, platform_data);
        out.put_name("None");  // No other format follows.
    };
}

// Naming "None" first gives it index 0 in the name table.
Package empty_texture_package(std::string path) {
    // The programs expect the closing name to be all zeros.
    return {.path = std::move(path), .names = {"None"}};
}

Json texture_properties(const Package& package, size_t width, size_t height) {
    // The Guid is derived from the path, so cooking the same package again gives the same bytes.
    return Json::object(
        {{"ImportedSize", Json::object({{"X", width}, {"Y", height}})}, {"LightingGuid", guid_of(package.path)}});
}

}  // namespace

MipLevel paint(size_t size, const std::function<uint32_t(size_t x, size_t y)>& colour) {
    MipLevel picture{size, {}};
    for (size_t i = 0; i < size * size; ++i) put_u32(picture.pixels, colour(i % size, i / size));
    return picture;
}

MipLevel checkers(uint32_t even, uint32_t odd) {
    constexpr size_t square = 8;
    return paint(2 * square, [&](size_t x, size_t y) { return (x / square + y / square) % 2 == 0 ? even : odd; });
}

Package texture_package(std::string path, const Texture& texture) {
    Package package = empty_texture_package(std::move(path));
    const std::string_view pixel_format = texture.format ? pixel_format_name(*texture.format) : "PF_B8G8R8A8";
    Bytes platform_data(16);  // No derived data.
    put_count(platform_data, texture.width);
    put_count(platform_data, texture.height);
    put_u32(platform_data, 1);  // One slice.
    put_fstring(platform_data, pixel_format);
    put_u32(platform_data, 0);  // The first mip stored.
    // Comes after the fields above, since the offsets of inline mips count from the start of
    // platform_data, and before the data is moved into the export.
    put_mips(texture, platform_data, package);
    put_u32(platform_data, false);  // Not virtual.

    package.add({package.asset_name(), "Texture2D",
                 overlaid(texture_properties(package, texture.width, texture.height), texture.properties),
                 cooked_texture(pixel_format, std::move(platform_data))});
    return package;
}

Package virtual_texture_package(std::string path, std::string type, size_t size, uasset::VtBuiltData built,
                                std::vector<size_t> chunk_sizes) {
    Package package = empty_texture_package(std::move(path));
    // The chunks lie end to end: sizes of 100 and 50 give offsets 0 and 100. The entries rest on
    // the sizes alone, which lets them describe bulk data that was left empty.
    if (chunk_sizes.empty()) chunk_sizes = {built.bulk.size()};
    uint64_t offset = 0;
    for (const size_t chunk_size : chunk_sizes) {
        package.bulk_map.push_back({offset, chunk_size, bulk_flags_streamed});
        offset += chunk_size;
    }
    package.bulk = std::move(built.bulk);

    // The same layout as in texture_package: 16 bytes, then width, height and slices at 4 bytes
    // each.
    constexpr size_t pixel_format_at = 28;
    // Has to be read before the header is moved away below.
    const std::string pixel_format = Cursor{built.header, pixel_format_at}.read_fstring("format").value_or("");
    Json properties = texture_properties(package, size, size);
    properties.set("VirtualTextureStreaming", true);
    package.add({package.asset_name(), std::move(type), std::move(properties),
                 cooked_texture(pixel_format, std::move(built.header))});
    return package;
}

}  // namespace standin

// An input is a count of bulk data entries, those entries, then the native data of a texture. The whole input also
// serves as the .ubulk.

#include "fuzz/seeding.hpp"
#include "marl-base/cursor.hpp"
#include "marl-base/format.hpp"
#include "marl-base/out.hpp"
#include "marl-view/tests/sample_textures.hpp"

using namespace marl;
using namespace marl::view;

namespace {

constexpr size_t max_side = 64;

// Odd turns give a virtual texture, even ones a plain one. Five formats and a step of two still
// reach every format: turns 0, 2, 4, 6 and 8 pick entries 0, 2, 4, 1 and 3.
Bytes sample_input(unsigned turn) {
    constexpr std::string_view formats[] = {"PF_DXT1", "PF_DXT5", "PF_BC4", "PF_BC5", "PF_BC7"};
    const SampleTexture texture = turn % 2 == 0 ? sample_mips(formats[turn % std::size(formats)])
                                                : sample_virtual_texture({.addresses = {0, 3}, .offsets = {0, 3}});
    // The count takes one byte, which read_entries reads first. The fields below must keep the
    // order and widths that it expects.
    Bytes input{static_cast<uint8_t>(texture.entries.size())};
    for (const BulkDataEntry& entry : texture.entries) {
        put_u64(input, entry.offset);
        put_u64(input, entry.size);
        put_u32(input, entry.flags);
    }
    put_bytes(input, texture.tail);
    put_bytes(input, *texture.ubulk);
    return input;
}

Result<std::vector<BulkDataEntry>> read_entries(Cursor& cursor) {
    MARL_TRY(const auto count, cursor.read_u8("count"));
    // The count is a single byte, so at most 255 entries are set up before a short input is
    // noticed. An entry takes 8 + 8 + 4 = 20 bytes, so three of them end at byte 61.
    std::vector<BulkDataEntry> entries(count);
    for (BulkDataEntry& entry : entries) {
        MARL_TRY(entry.offset, cursor.read_u64("offset"));
        MARL_TRY(entry.size, cursor.read_u64("size"));
        MARL_TRY(entry.flags, cursor.read_u32("flags"));
    }
    return entries;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    return mutate_or_seed(data, size, max_size, seed, sample_input);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Cursor cursor{{data, size}};
    const auto entries = read_entries(cursor);
    if (!entries) return 0;
    const auto texture = read_texture_mips(cursor.rest(), {*entries, cursor.data}, max_side);
    if (!texture) return 0;
    const RgbaPicture& picture = texture->picture;
    // A picture that was accepted must hold exactly four bytes for each pixel, and at least one
    // pixel.
    if (picture.pixels.empty() || picture.pixels.size() != picture.width * picture.height * 4) fatal("no picture");
    // The side limit is only checked for plain textures; a virtual one may come out larger.
    if (!texture->is_virtual && std::max(picture.width, picture.height) > max_side) fatal("level too large");
    return 0;
}

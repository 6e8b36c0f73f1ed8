/*
 * Makes texture packages by copying one of the game's and replacing its pixels. The three writers
 * take the same path: open the copy, patch the native data, save, then read the bulk data map back
 * from the saved bytes and hold it against the payload that is returned beside them.
 * `write_ortho_texture` and `write_virtual_texture` need the model's map to fit the new payload as
 * it stands, while `write_ground_texture` rewrites the one entry of its map and so takes a payload
 * of another size.
 */
#include "marl-stage/terrain/ground_textures.hpp"

#include <algorithm>

#include "marl-base/concatenate.hpp"
#include "marl-base/out.hpp"
#include "marl-stage/terrain/texture_copy.hpp"

namespace marl::stage {
namespace {

constexpr PackageTemplate host_virtual_texture{
    "couleur du sol précalculée", "/Game/Environments/WalesS4HafrenSouth/VirtualTextures/SVT_WalesS4HafrenSouth"};

constexpr uint32_t streamed_bulk_flags = 0x10501;

// The native data of a virtual texture: a word, the flags of a cooked texture, the name of its pixel format, the
// number of bytes that follow, the built data, and an empty name that ends the list of formats.
constexpr size_t cooked_flags_at = 4;
// These twelve bytes run from 4 to 16 and the format's name from 16 to 24, which is why the length
// lies at 24 and the built data starts at 32.
constexpr uint8_t cooked_flags[] = {5, 0, 5, 0, 1, 0, 0, 0, 1, 0, 0, 0};
constexpr size_t length_at = 24;
constexpr size_t built_data_at = 32;
constexpr size_t closing_name_size = 8;

/// The built data in a virtual texture's native data; none when that is laid out otherwise.
std::optional<ByteView> built_data_of(ByteView native) {
    // The size is tested first, because the reads after it would otherwise run past the end. The
    // stored length also counts the closing name: 100 bytes of native data must hold the length
    // 68, of which 60 are built data.
    const bool as_expected = native.size() >= built_data_at + closing_name_size &&
                             std::ranges::equal(native.subspan(cooked_flags_at, sizeof cooked_flags), cooked_flags) &&
                             load<uint64_t>(&native[length_at]) == native.size() - built_data_at &&
                             load<uint64_t>(native.last(closing_name_size).data()) == 0;
    if (!as_expected) return std::nullopt;
    return native.subspan(built_data_at, native.size() - built_data_at - closing_name_size);
}

// Keeps the first 24 bytes and writes the rest anew. The native data must have passed
// `built_data_of`, and a view got from that is no longer good once this has run.
void replace_built_data(Bytes& native, ByteView built_data) {
    native.resize(length_at);
    put_u64(native, built_data.size() + closing_name_size);
    put_bytes(native, built_data);
    put_u64(native, 0);
}

/// Whether two built data differ only by their content: the fallback colour and the hashes of the chunks.
bool have_same_layout(ByteView ours, ByteView hosts, size_t chunk_count) {
    constexpr size_t fallback_and_count_size = 16 + 4;
    constexpr size_t record_size = 37;
    constexpr size_t hash_size = sizeof(uasset::VtChunkHash);
    // The lower bound keeps the subtractions below from wrapping around.
    if (ours.size() != hosts.size() || ours.size() < fallback_and_count_size + record_size * chunk_count) return false;

    const auto agree = [&](size_t at, size_t size) {
        return std::ranges::equal(ours.subspan(at, size), hosts.subspan(at, size));
    };
    // The records are found from the end, since they close the built data. With 3 chunks in 500
    // bytes they start at 389; each is compared after its leading hash, and of the rest bytes 0 to
    // 369 are compared, which leaves out the 20 just before the records.
    const size_t records_at = ours.size() - record_size * chunk_count;
    for (size_t at = records_at; at < ours.size(); at += record_size) {
        if (!agree(at + hash_size, record_size - hash_size)) return false;
    }
    return agree(0, records_at - fallback_and_count_size);
}

/// The first of the pieces of these `sizes` that the bulk data map does not put right after the one before.
std::optional<size_t> first_misplaced(std::span<const size_t> sizes, std::span<const BulkPlace> places,
                                      std::optional<uint32_t> flags) {
    // Sizes of 100, 50 and 20 must lie at the offsets 0, 100 and 150. `places` needs at least as
    // many entries as `sizes`, which the callers test first; without `flags` only offset and size
    // count.
    uint64_t offset = 0;
    for (size_t i = 0; i < sizes.size(); offset += sizes[i++]) {
        const BulkPlace& place = places[i];
        if (place.offset != offset || place.size != sizes[i] || (flags && place.flags != flags)) return i;
    }
    return std::nullopt;
}

// The callers report entry 0 when the number of entries is wrong, and the map may then be empty;
// the message shows a default place in that case.
BulkPlace place_or_nothing(std::span<const BulkPlace> places, size_t index) {
    return index < places.size() ? places[index] : BulkPlace{};
}

// All levels are compressed in one call, and the results keep the order of the chain, which the
// callers use as the mip number.
std::vector<Bytes> compress_mips(uasset::MipLevel picture, uasset::BlockFormat format) {
    const std::vector<uasset::MipLevel> chain = uasset::build_mip_chain(std::move(picture.pixels), picture.size);
    std::vector<uasset::PictureView> views;
    for (const uasset::MipLevel& mip : chain) views.push_back(mip.view());
    return uasset::compress_pictures(format, views);
}

// Walks the native data in its own order: the count, then for each mip its index, its pixels and
// its sides. A streamed mip has no pixels here, so only its index and sides are checked. Both
// templates keep mips inline from 64 texels a side down: 4096 >> 6 and 2048 >> 5. A refusal can
// leave `native` half patched, and the caller then gives up the copy.
Result<> replace_inline_mips(const PackageTemplate& model, const TextureTemplate& texture, std::span<const Bytes> mips,
                             Bytes& native) {
    MARL_TRY(MipPatcher patcher, MipPatcher::open(model, native, pixel_format_name(texture.format)));
    if (!patcher.expect({0, mips.size()})) return model.refuse("{} mips attendus", mips.size());
    for (size_t i = 0; i < mips.size(); ++i) {
        if (!patcher.expect({i})) return model.refuse("mip {}, index inattendu", i);
        if (i >= texture.streamed_mips && !patcher.overwrite(mips[i])) return model.refuse("mip {} tronqué", i);
        if (!patcher.expect({texture.size >> i, texture.size >> i, 1}))
            return model.refuse("mip {}, côtés inattendus", i);
    }
    return {};
}

}  // namespace

Result<TexturePackage> write_ortho_texture(const TemplateSource& source, const TextureTemplate& texture,
                                           std::string_view path, uasset::MipLevel picture) {
    const PackageTemplate model{"photo du sol", texture.path};
    MARL_TRY(OpenExport copy, open_texture_copy(source, model, path, GuidRotation::Picture));
    std::vector<Bytes> mips = compress_mips(std::move(picture), texture.format);
    MARL_TRY(replace_inline_mips(model, texture, mips, copy.props.trailing));
    MARL_TRY(Bytes bytes, copy.save(source.schema));

    // Only the streamed mips go into the bulk data. The cut must come after `replace_inline_mips`,
    // which needs the whole chain.
    mips.resize(texture.streamed_mips);
    std::vector<size_t> sizes;
    for (const Bytes& mip : mips) sizes.push_back(mip.size());
    MARL_TRY(const auto places, read_bulk_places(bytes));
    // The count is tested before `first_misplaced` indexes the map. Entries beyond the streamed
    // mips are accepted, and flags are not compared.
    if (const auto bad = places.size() < mips.size() ? 0 : first_misplaced(sizes, places, std::nullopt)) {
        const BulkPlace place = place_or_nothing(places, *bad);
        return model.refuse("entrée de bulk {} ({}, {})", *bad, place.offset, place.size);
    }
    return TexturePackage{std::move(bytes), concatenate(std::move(mips))};
}

Result<TexturePackage> write_ground_texture(const TemplateSource& source, std::string_view placeholder,
                                            std::string_view path, uasset::VtBuiltData built, size_t size) {
    const PackageTemplate model{"matériaux du sol", placeholder};
    MARL_TRY(OpenExport copy,
             open_texture_copy(source, model, path, GuidRotation::Mask, "Texture2D", "un Texture2D attendu"));
    Bytes& native = copy.props.trailing;
    // `built_data_of` comes first because it also proves that there are enough bytes to read the
    // leading word.
    if (!built_data_of(native) || load<uint32_t>(native.data()) != 0) return model.refuse("queue inattendue");
    replace_built_data(native, built.header);
    copy.props.properties.set("ImportedSize", Json::object({{"X", size}, {"Y", size}}));
    MARL_TRY(Bytes bytes, copy.save(source.schema));

    MARL_TRY(const auto places, read_bulk_places(bytes));
    BulkPlace place = place_or_nothing(places, 0);
    if (places.size() != 1 || place.flags != streamed_bulk_flags) {
        return model.refuse("{} entrées de bulk, drapeaux {:#x}", places.size(), place.flags);
    }
    // The saved map still describes the placeholder's payload. As there is a single entry, it can
    // be set to cover the whole new payload from offset 0, directly in the saved bytes.
    place.offset = 0;
    place.size = built.bulk.size();
    place.write_into(bytes);
    return TexturePackage{std::move(bytes), std::move(built.bulk)};
}

Result<TexturePackage> write_virtual_texture(const TemplateSource& source, std::string_view path,
                                             uasset::StreamedVt built) {
    const PackageTemplate& model = host_virtual_texture;
    MARL_TRY(OpenExport copy, open_texture_copy(source, model, path, GuidRotation::VirtualTexture, "VirtualTexture2D",
                                                "une VirtualTexture2D attendue"));
    const auto hosts = built_data_of(copy.props.trailing);
    if (!hosts) return model.refuse("queue inattendue");
    // `hosts` looks into the copy's native data, so the comparison has to come before
    // `replace_built_data`. An equal layout is what lets the host's other data and its bulk data
    // map stay as they are.
    if (!have_same_layout(built.header, *hosts, built.chunk_sizes.size())) {
        return model.refuse("disposition différente de la nôtre");
    }
    replace_built_data(copy.props.trailing, built.header);
    MARL_TRY(Bytes bytes, copy.save(source.schema));

    MARL_TRY(const auto places, read_bulk_places(bytes));
    // Here the number of entries must match exactly, one for each chunk, and the flags are
    // compared too.
    if (const auto bad = places.size() != built.chunk_sizes.size()
                             ? 0
                             : first_misplaced(built.chunk_sizes, places, streamed_bulk_flags)) {
        const BulkPlace place = place_or_nothing(places, *bad);
        return model.refuse("entrée de bulk {} ({}, {}, {:#x})", *bad, place.offset, place.size, place.flags);
    }
    return TexturePackage{std::move(bytes), std::move(built.bulk)};
}

}  // namespace marl::stage

/*
 * Prepares copies of the game's textures and patches their pixels in place. `open_texture_copy`
 * gives the opened copy its own lighting id, and `MipPatcher` walks forward through native data,
 * each successful step shortening what remains.
 */
#include "marl-stage/terrain/texture_copy.hpp"

#include <algorithm>
#include <bit>

namespace marl::stage {

Result<OpenExport> open_texture_copy(const TemplateSource& source, const PackageTemplate& model, std::string_view path,
                                     GuidRotation rotation, std::string_view class_name, std::string_view complaint) {
    MARL_TRY(Bytes bytes, copy_game_package(source.game, model, path));
    MARL_TRY(OpenExport texture, open_single_export(source, model, std::move(bytes), class_name, complaint));
    const uint64_t id = iostore::package_id_from_name(path);
    // 32 hexadecimal digits: the package id, then the same id rotated left, by 29 bits for `Mask`.
    texture.props.properties.set("LightingGuid",
                                 format("{:016X}{:016X}", id, std::rotl(id, std::to_underlying(rotation))));
    return texture;
}

Result<MipPatcher> MipPatcher::open(const PackageTemplate& model, std::span<uint8_t> native,
                                    std::string_view pixel_format) {
    // With the closing zero byte, a longer name that begins alike doesn't match, and the walk
    // starts right after the terminator.
    const std::string stored_name = std::string(pixel_format) + '\0';
    const size_t at = as_text(native).find(stored_name);
    if (at == std::string_view::npos) return model.refuse("format absent");
    return MipPatcher(native.subspan(at + stored_name.size()));
}

// On a mismatch, the words that matched before it stay consumed.
bool MipPatcher::expect(std::initializer_list<size_t> words) {
    for (const size_t word : words) {
        if (rest_.size() < sizeof(uint32_t) || load<uint32_t>(rest_.data()) != word) return false;
        rest_ = rest_.subspan(sizeof(uint32_t));
    }
    return true;
}

// Too many pixels change nothing: neither the data nor the place in it.
bool MipPatcher::overwrite(ByteView pixels) {
    if (pixels.size() > rest_.size()) return false;
    std::ranges::copy(pixels, rest_.begin());
    rest_ = rest_.subspan(pixels.size());
    return true;
}

}  // namespace marl::stage

/*
 * Writes decoded textures as files: numbered PNGs with alpha for a plant kit, and JPEGs without
 * alpha for the ground. Both work on a copy of the cached texture, bring linear colours to sRGB
 * and hand the encoded bytes to replace_shared_file. In a kit, the number in the file name, the
 * position in `pictures` and the answer in `lookup` must agree, so a record is appended only after
 * its file is written.
 */
#include "marl-view/pictures/picture_files.hpp"

#include "marl-base/file.hpp"
#include "marl-base/format.hpp"
#include "marl-view/assets/textures.hpp"
#include "marl-view/pictures/adjust.hpp"

namespace marl::view {
namespace {

constexpr size_t layer_side = 512;
/// A virtual texture may have no level as small as the one asked for.
constexpr size_t max_layer_side = 4096;
constexpr int layer_quality = 90;
/// The page cuts leaves out at half opacity.
constexpr uint8_t min_visible_alpha = 128;

ViewResult<Json> write_kit_picture(const KitPictures& kit, GameAssets& game, const PictureSource& source) {
    MARL_TRY(const auto texture, resolve_texture(game, source.texture, source.max_side));
    // A copy, because the cached texture is shared with later callers.
    RgbaPicture picture = texture->picture;
    if (!source.is_data && !texture->srgb) encode_as_srgb(picture);
    if (source.mask) {
        MARL_TRY(const auto mask, resolve_texture(game, *source.mask, source.max_side));
        apply_mask(picture, mask->picture);
    }
    // Taken after the mask, so that pixels it hides do not count, and before the shrinking, which
    // blends hidden colours into visible ones.
    const auto mean = mean_colour(picture, min_visible_alpha);
    shrink_to_fit(picture, source.max_side);

    const std::string name = format("t{}.png", kit.pictures.size());
    const Path file = kit.folder / to_path(name);
    MARL_TRY(const auto png, encode_png(picture));
    MARL_TRY(about(path_text(file), replace_shared_file(file, png)));
    return Json::object({{"fichier", name}, {"srvb", texture->srgb}, {"moyenne", Json::array_of(mean)}});
}

}  // namespace

std::optional<size_t> texture_picture_png(KitPictures& kit, GameAssets& game, const PictureSource& source) {
    // A new entry starts as nullopt, which is already the answer for a failure; the next request
    // returns it without adding a second error.
    const auto [answer, is_new] = kit.lookup.try_emplace(format("{}|{}", source.texture, source.mask.value_or("")));
    if (!is_new) return answer->second;

    if (auto record = write_kit_picture(kit, game, source)) {
        answer->second = kit.pictures.size();
        kit.pictures.push_back(*std::move(record));
    } else {
        kit.errors.push_back(record.error().text());
    }
    return answer->second;
}

ViewResult<std::array<double, 3>> texture_picture_jpeg(GameAssets& game, std::string_view path, const Path& file) {
    MARL_TRY(const auto texture, resolve_texture(game, path, layer_side));
    if (std::max(texture->picture.width, texture->picture.height) > max_layer_side) {
        return refuse("{} : image vide ou trop grande", path);
    }
    RgbaPicture picture = texture->picture;
    if (!texture->srgb) encode_as_srgb(picture);
    MARL_TRY(const auto jpeg, encode_jpeg(without_alpha(picture), layer_quality));
    MARL_TRY(about(path_text(file), replace_shared_file(file, jpeg)));
    // The default minimum alpha of 0 counts every pixel, as the JPEG shows them all.
    return mean_colour(picture);
}

}  // namespace marl::view

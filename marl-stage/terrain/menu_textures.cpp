/*
 * Puts the drawn menu pictures into copies of the game's own texture packages and hands them to
 * the container writer. For each picture, write_menu_texture opens a copy, checks the layout
 * around its pixels, overwrites them and saves. The pixels are replaced within the template's
 * data, so format and size have to match it, and a mismatch is refused. Picture, template and
 * package belong together by their index alone.
 */
#include "marl-stage/terrain/menu_textures.hpp"

#include "marl-stage/packages/content.hpp"
#include "marl-stage/terrain/menu_pictures.hpp"
#include "marl-stage/terrain/texture_copy.hpp"
#include "marl-uasset/asset/block_compression.hpp"

namespace marl::stage {
namespace {

using uasset::BlockFormat;

struct MenuTexture {
    std::string_view host_path;
    std::optional<BlockFormat> format;  ///< None for plain pixels.
    Image MenuPictures::*picture;
};

/// In the order of `menu_texture_packages`.
constexpr MenuTexture menu_textures[] = {
    {"/Game/Data/UITextures/Tracks/Tracks/Wales/T_HafrenSouthS4Base", BlockFormat::Bc3, &MenuPictures::route_map},
    {"/Game/Data/UITextures/Tracks/Tracks/Wales/T_HafrenSouthS4", BlockFormat::Bc3, &MenuPictures::stage_map},
    {"/Game/Data/UITextures/Tracks/Tracks/Wales/T_HafrenSouthAltimetry", std::nullopt, &MenuPictures::elevation},
};

Bytes encode(const Image& picture, std::optional<BlockFormat> format) {
    if (format) {
        return uasset::compress_picture(*format, {picture.pixels, picture.width, picture.height},
                                        uasset::BlockFit::Perceptual);
    }
    Bytes bgra = picture.pixels;
    // The pictures are RGBA, while this pixel format stores blue first, so red and blue change
    // places.
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return bgra;
}

Result<Bytes> write_menu_texture(const TemplateSource& source, const MenuTexture& texture, std::string_view path,
                                 const Image& picture) {
    const PackageTemplate model{"images du menu", texture.host_path};
    MARL_TRY(OpenExport copy, open_texture_copy(source, model, path, GuidRotation::Picture));
    const std::string_view pixel_format = texture.format ? pixel_format_name(*texture.format) : "PF_B8G8R8A8";
    MARL_TRY(MipPatcher patcher, MipPatcher::open(model, copy.props.trailing, pixel_format));
    // The calls follow the order of the data: the values before the pixels, the pixels, then the
    // sides. A template of another size may thus show only after the overwrite, but save comes
    // last, so nothing of it gets out.
    if (!patcher.expect({0, 1, 0})) return model.refuse("un mip dans le paquet attendu");
    if (!patcher.overwrite(encode(picture, texture.format))) return model.refuse("mip tronqué");
    if (!patcher.expect({picture.width, picture.height, 1})) return model.refuse("côtés inattendus");
    return copy.save(source.schema);
}

}  // namespace

Result<MenuTexturePaths> write_menu_images(const TemplateSource& source, std::string_view id, const Axis& axis,
                                           std::span<const double> splits, iostore::ContainerWriter& writer) {
    MARL_TRY(const MenuPictures pictures, draw_menu_pictures(axis, splits));
    const MenuTexturePaths packages = menu_texture_packages(id);
    for (size_t i = 0; i < packages.size(); ++i) {
        const MenuTexture& texture = menu_textures[i];
        // A failure ends the loop at once; packages added before it stay with the writer.
        MARL_TRY(const Bytes bytes, write_menu_texture(source, texture, packages[i], pictures.*texture.picture));
        MARL_TRY(add_content_package(writer, packages[i], ".uasset", bytes));
    }
    return menu_texture_paths(id);
}

}  // namespace marl::stage

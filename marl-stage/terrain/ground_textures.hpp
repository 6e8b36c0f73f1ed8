#pragma once

// The packages of the ground's textures.

#include "marl-stage/terrain/package_template.hpp"
#include "marl-uasset/asset/ground_colour.hpp"
#include "marl-uasset/asset/virtual_texture.hpp"

namespace marl::stage {

struct TexturePackage {
    Bytes bytes;
    Bytes bulk;
};

/// One of the host's textures that span its whole terrain.
struct TextureTemplate {
    std::string_view path;
    uasset::BlockFormat format;
    size_t size;
    size_t streamed_mips;  ///< The largest mips, which lie in the bulk data.
};

inline constexpr TextureTemplate colour_texture_template{
    "/Game/Environments/WalesS4HafrenSouth/TerrainMaterial/T_HafrenSouthSat_B", uasset::BlockFormat::Bc1, 4096, 6};
inline constexpr TextureTemplate normal_texture_template{
    "/Game/Environments/WalesS4HafrenSouth/TerrainMaterial/T_HafrenSouthSat_N", uasset::BlockFormat::Bc5, 2048, 5};

inline constexpr std::string_view mask_placeholder = "/Game/Props/MasterMaterials/VT_Placeholder_M";
inline constexpr std::string_view normal_placeholder = "/Game/Props/MasterMaterials/VT_Placeholder_N";

/// A copy of `texture` that shows `picture`, which has its size.
[[nodiscard]] Result<TexturePackage> write_ortho_texture(const TemplateSource& source, const TextureTemplate& texture,
                                                         std::string_view path, uasset::MipLevel picture);

/// A copy of one of the two placeholders that holds a virtual texture of `size` texels a side.
[[nodiscard]] Result<TexturePackage> write_ground_texture(const TemplateSource& source, std::string_view placeholder,
                                                          std::string_view path, uasset::VtBuiltData built,
                                                          size_t size);

/// A copy of the host's streaming virtual texture, whose layout `built` must have.
[[nodiscard]] Result<TexturePackage> write_virtual_texture(const TemplateSource& source, std::string_view path,
                                                           uasset::StreamedVt built);

}  // namespace marl::stage

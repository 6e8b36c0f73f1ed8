#pragma once

// What the writers of textures share.

#include "marl-stage/terrain/package_template.hpp"

namespace marl::stage {

/// How far the package id is rotated to give the second half of a texture's `LightingGuid`.
enum class GuidRotation { Mask = 29, VirtualTexture = 31, Picture = 37 };

/// A copy of a texture under `path`, with a `LightingGuid` that depends on that path alone.
[[nodiscard]] Result<OpenExport> open_texture_copy(const TemplateSource& source, const PackageTemplate& model,
                                                   std::string_view path, GuidRotation rotation,
                                                   std::string_view class_name = "Texture2D",
                                                   std::string_view complaint = "une Texture2D attendue");

/// Walks the list of mips in a texture's native data, replacing their pixels.
class MipPatcher {
public:
    /// Starts after the name of the pixel format.
    [[nodiscard]] static Result<MipPatcher> open(const PackageTemplate& model, std::span<uint8_t> native,
                                                 std::string_view pixel_format);

    /// Moves past these 32-bit words; false when the data holds anything else.
    [[nodiscard]] bool expect(std::initializer_list<size_t> words);
    /// Moves past as many bytes as it replaces; false when there are not enough left.
    [[nodiscard]] bool overwrite(ByteView pixels);

private:
    explicit MipPatcher(std::span<uint8_t> rest) : rest_{rest} {}

    std::span<uint8_t> rest_;
};

}  // namespace marl::stage

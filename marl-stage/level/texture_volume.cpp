/*
 * Stretches the level's RuntimeVirtualTextureComponent exports over the ground box and sets or
 * clears their streaming texture in the same edit; a failure midway leaves the earlier components
 * already edited.
 */
#include "marl-stage/level/texture_volume.hpp"

#include "marl-stage/packages/exports.hpp"

namespace marl::stage {

Result<std::vector<size_t>> place_virtual_texture_volume(uasset::Asset& level, const uasset::Schema& schema,
                                                         const GameBox& ground,
                                                         const std::optional<std::string>& streaming_texture) {
    constexpr int streamed_mips = 12;
    const auto place = [&](Json& properties) {
        // The volume is a unit box.
        properties.set("RelativeLocation", uasset::vector_to_json(ground.min));
        // With min.x 100 and max.x 400 the scale is 300, so the box runs from 100 to 400.
        properties.set("RelativeScale3D", uasset::vector_to_json(ground.max - ground.min));
        if (streaming_texture) {
            properties.set("StreamingTexture", *streaming_texture);
        } else {
            properties.remove("StreamingTexture");
        }
        properties.set("StreamLowMips", streaming_texture ? streamed_mips : 0);
        properties.set("bUseStreamingMipsOnly", streaming_texture.has_value());
    };

    // A level without such a component gives an empty list, not an error.
    auto components = level.exports_of_class("RuntimeVirtualTextureComponent");
    for (const size_t component : components) MARL_TRY(edit_properties(level, schema, component, place));
    return components;
}

}  // namespace marl::stage

#pragma once

#include <string>
#include <vector>

#include "marl-iostore/names.hpp"
#include "marl-uasset/property/reader.hpp"
#include "marl-uasset/property/writer.hpp"

namespace marl::uasset {

/// A small package's worth of context:
///
///     enum ESide { Left = 0, Right = 4, Far = 2^64 - 2 }
///     Base  { Id: Int }
///     Wheel { Speed: Float, Spare: Bool }
///     Node  { Next: Node }
///     Car : Base { Wheel: Wheel, Paints: Object[3], Loads: Float[2], Skin: SoftObjectPath, Label: Str, At: Vector }
struct SampleTypes {
    Schema schema = make_schema();
    iostore::NameMap names = iostore::NameMap::from_names({"None", "Left", "/Game/A", "B"});
    std::vector<std::string> imports{"/Script/Game.Wheel", "/Script/CoreUObject.Vector",
                                     "/Script/CoreUObject.InstancedStruct"};
    std::vector<std::string> exports{"/Game/A.B"};

    [[nodiscard]] static Schema make_schema();

    /// Valid until a name is added.
    [[nodiscard]] PropContext context(size_t element_limit = no_element_limit) const {
        return {schema, names.names(), imports, exports, element_limit};
    }
    [[nodiscard]] PropWriter writer(std::span<const Bytes> blobs = {}) {
        return PropWriter({schema, names, imports, exports, blobs});
    }
};

/// "01 02ff" gives three bytes.
[[nodiscard]] Bytes hex_bytes(std::string_view digits);

}  // namespace marl::uasset

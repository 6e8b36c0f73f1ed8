#pragma once

// The classes that the engine declares by hand. They have no record and no property: only their name is in the file.

#include "marl-mappings/pe_image.hpp"

namespace marl::mappings {

struct ClassAndParent {
    std::string_view name;
    std::string_view parent;
};

/// Classes with a record whose parent is intrinsic. A class that depends on the same function has the same parent.
inline constexpr ClassAndParent parent_witnesses[] = {
    {"BlueprintGeneratedClass", "Class"}, {"UserDefinedStruct", "ScriptStruct"}, {"UserDefinedEnum", "Enum"},
    {"PackageMapClient", "PackageMap"},   {"VerseFunction", "Function"},
};

/// Those whose name occurs in the image's constant data.
[[nodiscard]] std::vector<ClassAndParent> find_intrinsic_classes(const PeImage& image);

}  // namespace marl::mappings

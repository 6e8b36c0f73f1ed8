#pragma once

#include "standin/cook/package.hpp"

namespace standin {

/// The packages that define the Blueprint types of the list: one for each module outside "/Script/".
/// The list must declare BlueprintGeneratedClass, UserDefinedStruct and UserDefinedEnum, as far as it has such types.
[[nodiscard]] std::vector<Package> blueprint_packages(const Types& types);

}  // namespace standin

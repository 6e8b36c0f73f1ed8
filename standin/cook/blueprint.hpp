#pragma once

#include "standin/cook/package.hpp"

namespace standin {

/// The packages that define the Blueprint types of the list: one for each module outside "/Script/".
[[nodiscard]] std::vector<Package> blueprint_packages(const Types& types);

}  // namespace standin

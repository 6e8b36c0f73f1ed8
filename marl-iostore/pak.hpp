#pragma once

#include <string_view>

#include "marl-base/bytes.hpp"

namespace marl::iostore {

/// A .pak file that holds no file. The game mounts a container only when it finds one beside it.
[[nodiscard]] Bytes write_empty_pak(std::string_view mount_point);

}  // namespace marl::iostore

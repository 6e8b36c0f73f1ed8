#pragma once

#include <array>

#include "marl-base/bytes.hpp"

namespace marl {

/// For the file formats that ask for it; it protects nothing against a forger.
[[nodiscard]] std::array<uint8_t, 20> sha1(ByteView bytes);

}  // namespace marl

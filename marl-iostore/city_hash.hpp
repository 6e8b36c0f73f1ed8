#pragma once

#include "marl-base/bytes.hpp"

namespace marl::iostore {

/// CityHash64 version 1.1, from which the engine derives package ids, name hashes and object path hashes.
[[nodiscard]] uint64_t city_hash64(ByteView bytes);

}  // namespace marl::iostore

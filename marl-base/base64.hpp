#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marl-base/bytes.hpp"

namespace marl {

/// The standard alphabet of RFC 4648, padded with "=", on one line. Nothing else is read back.
[[nodiscard]] std::string to_base64(ByteView bytes);
[[nodiscard]] std::optional<Bytes> from_base64(std::string_view text);

}  // namespace marl

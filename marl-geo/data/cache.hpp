#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marl-base/bytes.hpp"
#include "marl-geo/data/context.hpp"

// The disk cache of fetched geodata, which several processes may use at once. No failure of it is ever an error.

namespace marl::geo {

/// The file name of the answer to a request, `key` being its URL or its query.
[[nodiscard]] std::string cache_name(std::string_view name_space, std::string_view key, std::string_view extension);

/// None when the entry is missing, unreadable, too old or too large.
[[nodiscard]] std::optional<Bytes> cache_get(const GeoContext& context, std::string_view name, uint64_t max_age_days,
                                             uint64_t max_bytes);

/// A reader sees the old entry or the new one, never a part of one.
void cache_put(const GeoContext& context, std::string_view name, ByteView bytes);

}  // namespace marl::geo

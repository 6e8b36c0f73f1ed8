#pragma once

// A whole package as JSON, for a person to read.

#include <optional>
#include <string>

#include "marl-uasset/asset/game_index.hpp"
#include "marl-uasset/property/schema.hpp"
#include "marl-uasset/property/value.hpp"

namespace marl::uasset {

struct DumpOptions {
    std::optional<std::string> export_filter{};  ///< Only the exports whose path contains it.
    size_t max_array = 64;                       ///< Elements shown of each array, set or map.
    size_t hex = 0;                              ///< Bytes shown of each export's data, and of what stays unread of it.
};

/// Fails only on a header that does not parse: an export that cannot be read gets an "error" member.
/// Adds to `schema` the Blueprint classes of the exports.
[[nodiscard]] Result<Json> dump_package(const GameIndex& game, Schema& schema, ByteView bytes,
                                        const DumpOptions& options);

/// 24 bytes in hexadecimal, from 8 before `offset`.
[[nodiscard]] std::string hex_context(ByteView bytes, size_t offset);
/// 20 bytes in hexadecimal, from 6 before `offset`.
[[nodiscard]] std::string hex_context_short(ByteView bytes, size_t offset);

}  // namespace marl::uasset

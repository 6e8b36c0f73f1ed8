// The one reader of edit lists ("brix-retouches/1"): a list that one program accepts, all accept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "marl-base/json.hpp"
#include "marl-retouche/edit_list.hpp"

namespace marl::retouche {

inline constexpr std::string_view retouches_format = "brix-retouches/1";
inline constexpr size_t max_retouches_bytes = 1 << 20;
/// The largest integer that the page can hold exactly.
inline constexpr uint64_t max_retouches_version = (uint64_t{1} << 53) - 1;

/// Reads and checks a whole document. The error is the message of the first fault.
[[nodiscard]] TextResult<RetouchesDocument> parse_retouches(std::string_view text);

/// The same checks on a document that is already JSON.
[[nodiscard]] TextResult<RetouchesDocument> retouches_from_json(const Json& document);

}  // namespace marl::retouche

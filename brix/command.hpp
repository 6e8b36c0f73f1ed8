#pragma once

#include <optional>
#include <span>
#include <string>

#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// What the commands share.

namespace brix {

using namespace marl;

/// The arguments after the command word.
using Arguments = std::span<const std::string>;

[[nodiscard]] Failure usage_error(std::string_view usage);
[[nodiscard]] Failure missing_value_error(std::string_view option);
[[nodiscard]] Failure unexpected_argument_error(std::string_view argument);
[[nodiscard]] Failure missing_usmap_error();

/// The value of the option at `arguments[at]`, whatever it begins with; `at` moves onto it.
[[nodiscard]] Result<std::string> option_value(Arguments arguments, size_t& at);

/// The type mappings file: the value of "--usmap" when given, else that of BRIX_USMAP.
[[nodiscard]] Result<Path> find_usmap(const std::optional<std::string>& option);

}  // namespace brix

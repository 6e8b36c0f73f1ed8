#pragma once

#include <string>
#include <string_view>

namespace brix::update {

/// Whether an update may name this path: plain names with "/" between them, which stay inside the application's
/// folder and out of its "maj" folder, and mean no device on Windows.
[[nodiscard]] bool check_update_path(std::string_view chemin);

/// A refused path as messages show it, with its quotes, backslashes and control characters escaped.
[[nodiscard]] std::string escaped_path(std::string_view chemin);

}  // namespace brix::update

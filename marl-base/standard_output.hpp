#pragma once

#include <optional>
#include <system_error>

// What became of the writes of `write_output` (format.hpp).

namespace marl {

/// The first write or flush to standard output that failed since the program started, in the system's terms. What was
/// written after it may be lost too, so a program whose output is its result fails with it.
[[nodiscard]] std::optional<std::error_code> standard_output_failure();

}  // namespace marl

#pragma once

#include <fmt/core.h>

#include <string>
#include <string_view>

// Formatting and the two output streams. Numbers, characters and texts can be formatted; a float takes a precision
// ("{:.2f}") or goes through one of the forms of number.hpp, never a bare "{}".

namespace marl {

template <class... Args>
[[nodiscard]] std::string format(fmt::format_string<Args...> pattern, Args&&... args) {
    return fmt::vformat(pattern, fmt::make_format_args(args...));
}

/// Writes to standard output or standard error and flushes: a parent reads both through pipes.
void write_output(std::string_view bytes);
void write_error_output(std::string_view bytes);

/// One line on standard output.
template <class... Args>
void println(fmt::format_string<Args...> pattern, Args&&... args) {
    write_output(fmt::vformat(pattern, fmt::make_format_args(args...)) + '\n');
}

/// One line on standard error.
template <class... Args>
void eprintln(fmt::format_string<Args...> pattern, Args&&... args) {
    write_error_output(fmt::vformat(pattern, fmt::make_format_args(args...)) + '\n');
}

/// Stops the program on a broken invariant. Never for bad input.
[[noreturn]] void fatal(std::string_view message);

}  // namespace marl

#pragma once

#include <iosfwd>
#include <source_location>
#include <stdexcept>
#include <string>

#include "marl-base/json.hpp"
#include "marl-base/result.hpp"

namespace marl {

/// How a failed expectation shows a JSON value.
void PrintTo(const Json& value, std::ostream* out);

namespace test {

/// The text of a result's error; "(no error)" for a success.
template <class T, class Error>
[[nodiscard]] std::string error_of(const Result<T, Error>& result) {
    if (result) return "(no error)";
    if constexpr (requires { result.error().text(); }) {
        return std::string(result.error().text());
    } else if constexpr (requires { result.error().message; }) {
        return std::string(result.error().message);
    } else {
        return std::string(result.error());
    }
}

/// The value of a result. An error ends the test, with its text and the caller's line.
template <class T, class Error>
T must(Result<T, Error> result, std::source_location where = std::source_location::current()) {
    if (!result) throw std::runtime_error(marl::format("{}:{}: {}", where.file_name(), where.line(), error_of(result)));
    if constexpr (!std::is_void_v<T>) return *std::move(result);
}

/// A JSON value from its text.
[[nodiscard]] Json json(std::string_view text);

}  // namespace test
}  // namespace marl

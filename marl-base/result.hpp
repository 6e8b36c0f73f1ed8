#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "marl-base/format.hpp"

namespace marl {

/// A failed call to the operating system.
struct IoError {
    std::error_code code;
    std::string message;   ///< the system's own words, in UTF-8
    bool writing = false;  ///< whether the call was to change what the disk holds

    [[nodiscard]] const std::string& text() const { return message; }
    [[nodiscard]] bool not_found() const { return code == std::errc::no_such_file_or_directory; }
};

[[nodiscard]] IoError io_error(std::error_code code);
[[nodiscard]] inline IoError io_error(std::errc code) { return io_error(std::make_error_code(code)); }

/// The error of every reader, of the stage build and of every command.
struct ReadError {
    using Io = IoError;
    /// `need` bytes were wanted at offset `at`, where `have` remain.
    struct Truncated {
        std::string what;
        size_t at = 0;
        size_t need = 0;
        size_t have = 0;
    };
    /// `what` is a field's label or a domain word such as "sol".
    struct Invalid {
        std::string what;
        std::string message;
    };
    struct Unsupported {
        std::string message;
    };
    /// A refusal that its module words whole, such as a geodata error: printed as it stands.
    struct Stated {
        std::string message;
    };

    // Out of line, since every MARL_TRY holds a copy and a destruction on its cold path.
    ReadError(Io error);
    ReadError(Truncated error);
    ReadError(Invalid error);
    ReadError(Unsupported error);
    ReadError(Stated error);
    ReadError(const ReadError&);
    ReadError(ReadError&&) noexcept;
    ReadError& operator=(const ReadError&);
    ReadError& operator=(ReadError&&) noexcept;
    ~ReadError();

    /// What the user reads.
    [[nodiscard]] std::string text() const;

    template <class Kind>
    [[nodiscard]] const Kind* as() const {
        return std::get_if<Kind>(&kind);
    }

    std::variant<Io, Truncated, Invalid, Unsupported, Stated> kind;
};

template <class T = void, class Error = ReadError>
using Result = std::expected<T, Error>;

/// A result whose failure is a bare text, for the caller to wrap or to print as a warning.
template <class T = void>
using TextResult = Result<T, std::string>;

/// Converts to a `Result<T>` under MARL_TRY.
template <class T = void>
using IoResult = Result<T, IoError>;

/// The result of a call that writes, creates, moves or removes, so that its failure says so.
template <class T>
[[nodiscard]] IoResult<T> in_writing(IoResult<T> result) {
    if (!result) result.error().writing = true;
    return result;
}

/// What a function returns to fail: `return invalid("sol", "{} tuiles", count);`
using Failure = std::unexpected<ReadError>;

[[nodiscard, gnu::cold]] Failure truncated(std::string_view what, size_t at, size_t need, size_t have);
[[nodiscard, gnu::cold]] Failure vinvalid(std::string_view what, fmt::string_view pattern, fmt::format_args args);

template <class... Args>
[[nodiscard]] Failure invalid(std::string_view what, fmt::format_string<Args...> pattern, Args&&... args) {
    return vinvalid(what, pattern, fmt::make_format_args(args...));
}

template <class... Args>
[[nodiscard]] Failure unsupported(fmt::format_string<Args...> pattern, Args&&... args) {
    return Failure(ReadError::Unsupported{fmt::vformat(pattern, fmt::make_format_args(args...))});
}

/// Fails a `TextResult<T>`.
template <class... Args>
[[nodiscard]] std::unexpected<std::string> refuse(fmt::format_string<Args...> pattern, Args&&... args) {
    return std::unexpected(fmt::vformat(pattern, fmt::make_format_args(args...)));
}

/// A visitor for `std::visit` made of one lambda an alternative.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

}  // namespace marl

/// Returns the error of a failed `Result`, of any error type that converts to the caller's.
///
///     MARL_TRY(replace_file(path, bytes));
///     MARL_TRY(const auto count, cursor.read_u32("entry count"));
///     MARL_TRY(header.size, cursor.read_u32("header size"));
///
/// The form with a target is several statements: under an `if` or a loop it needs braces.
#define MARL_TRY(first, ...) MARL_TRY_CHECK##__VA_OPT__(_INTO)(first __VA_OPT__(, ) __VA_ARGS__)

#define MARL_TRY_CHECK(...)                                        \
    do {                                                           \
        if (auto marl_try = (__VA_ARGS__); !marl_try) [[unlikely]] \
            return std::unexpected(std::move(marl_try).error());   \
    } while (false)
#define MARL_TRY_CHECK_INTO(target, ...) MARL_TRY_NAMED(MARL_JOIN(marl_try_, __COUNTER__), target, __VA_ARGS__)
#define MARL_TRY_NAMED(name, target, ...)                \
    auto name = (__VA_ARGS__);                           \
    if (!name) [[unlikely]]                              \
        return std::unexpected(std::move(name).error()); \
    target = *std::move(name)
#define MARL_JOIN(a, b) MARL_JOIN_NOW(a, b)
#define MARL_JOIN_NOW(a, b) a##b

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "marl-base/result.hpp"

// How the library says no. The kinds are those that its callers tell apart; the API gives each its status.

namespace brix::app {

/// What our own fixed words in the last argument of a refusal say, by a code and its values, which the page words in
/// its language; none where the words are the system's or a program's.
struct Reason {
    std::string_view code;  ///< a static text; empty for none
    std::vector<std::string> args;
};

enum class LibraryErrorKind {
    unknown_stage,  ///< no stage by that id
    conflict,       ///< not in the state things are in: a game, an install, a job or a file in the way
    failure,        ///< a file or a program failed
};

/// `code` names the case for the page, which translates it and fills in `args`; `message` is for people, and the
/// page's fallback.
struct LibraryError {
    LibraryErrorKind kind = LibraryErrorKind::failure;
    std::string_view code;  ///< a static text
    std::string message;
    std::vector<std::string> args;
    /// What the last argument says, where those are our own fixed words.
    Reason reason = {};

    [[nodiscard]] const std::string& text() const { return message; }
};

template <class T = void>
using LibraryResult = marl::Result<T, LibraryError>;
using LibraryFailure = std::unexpected<LibraryError>;

[[nodiscard]] LibraryFailure library_conflict(std::string_view code, std::string message,
                                              std::vector<std::string> args = {});
[[nodiscard]] LibraryFailure library_failure(std::string_view code, std::string message,
                                             std::vector<std::string> args = {});
/// The usual form of a failure: "{context} : {detail}", with the detail as the one argument.
[[nodiscard]] LibraryFailure detailed_library_failure(std::string_view code, std::string_view context,
                                                      std::string_view detail);

}  // namespace brix::app

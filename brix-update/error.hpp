#pragma once

#include <string>
#include <vector>

#include "marl-base/json.hpp"
#include "marl-base/naming.hpp"
#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

namespace brix::update {

using namespace marl;

/// Every failure of the self-update. The page translates `code` and fills in `args`; `message` stands alone.
struct UpdateError {
    std::string message;
    std::string_view code;  ///< a static text
    std::vector<std::string> args;

    [[nodiscard]] Json to_json() const {
        return Json::object({{"code", code}, {"texte", message}, {"args", Json::array_of(args)}});
    }
};

template <class T = void>
using UpdateResult = Result<T, UpdateError>;
using UpdateFailure = std::unexpected<UpdateError>;

[[nodiscard]] inline UpdateFailure update_error(std::string_view code, std::string message,
                                                std::vector<std::string> args = {}) {
    return UpdateFailure(UpdateError{std::move(message), code, std::move(args)});
}

/// The usual form: a message that quotes one value, which is also its argument.
[[nodiscard]] inline UpdateFailure error_about(std::string_view code, fmt::format_string<std::string_view&> pattern,
                                               std::string_view value) {
    return update_error(code, marl::format(pattern, value), {std::string(value)});
}

/// The system's words of a failed file operation, without the path that they begin with: the messages here name that
/// path first themselves.
[[nodiscard]] inline std::string cause_after(std::string_view named, const IoError& error) {
    return words_after(named, error.text());
}

[[nodiscard]] inline UpdateFailure disk_error(const Path& path, const IoError& error) {
    const std::string cause = cause_after(path_text(path), error);
    return update_error("disque", naming_once(path_text(path), cause), {path_text(path), cause});
}

/// The outcome of a file operation on `path`, with a failure as `disk_error`.
template <class T>
[[nodiscard]] UpdateResult<T> on_disk(const Path& path, IoResult<T> outcome) {
    if (!outcome) return disk_error(path, outcome.error());
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return *std::move(outcome);
    }
}

}  // namespace brix::update

#pragma once

#include <string>
#include <string_view>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// How a failure names the file that it is about: once, from where that file is opened, before the words of what went
// wrong. Every path put on an error goes through here, so that no message says a path twice or drops it.

namespace marl {

/// "{path} : {words}", or `words` as they stand where they begin with that path already.
[[nodiscard]] std::string naming_once(std::string_view path, std::string words);

/// The words that follow `path` in `words`, for a message that puts the path elsewhere itself; `words` as they stand
/// where they do not begin with it.
[[nodiscard]] std::string words_after(std::string_view path, std::string_view words);

/// Puts `path` before the system's words of `error`, once.
inline void name_path(const Path& path, IoError& error) { error.message = naming_once(path_text(path), error.message); }

[[nodiscard]] inline IoError named(const Path& path, IoError error) {
    name_path(path, error);
    return error;
}

/// `result`, whose failure names `path` before the system's words: "{path} : {words}". Every call of marl-base that
/// takes a path names it so; a caller names what it alone knows, such as the file that a held folder stands for.
template <class T>
[[nodiscard]] IoResult<T> naming(const Path& path, IoResult<T> result) {
    if (!result) name_path(path, result.error());
    return result;
}

/// The failure of a reader of the file at `path`, said of that file once. An I/O error gets the path before the
/// system's words, as above; any other reads "{what} invalide : {path} : …", where a refusal of the reader's own in
/// `what`'s name gives its message after the path and any other its whole text. An error that names the path
/// already, from a reader beneath, stays as it is.
[[nodiscard]] ReadError read_from(std::string_view what, const Path& path, ReadError error);

/// `result` of reading the file at `path`, its failure named by `read_from`.
template <class T>
[[nodiscard]] Result<T> reading(std::string_view what, const Path& path, Result<T> result) {
    if (!result) return std::unexpected(read_from(what, path, std::move(result).error()));
    return result;
}

}  // namespace marl

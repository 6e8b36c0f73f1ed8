#pragma once

#include <string>

#include "marl-base/path.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/result.hpp"

namespace marl::apercu {

// The preview fails with the finished text that the user reads: a `TextResult`.

/// The outcome of a call on the file `path`, whose failure then names that file.
template <class T>
[[nodiscard]] TextResult<T> reading(const Path& path, IoResult<T> result) {
    // The calls that take a path name it already.
    if (!result) return refuse("lecture de {}", naming(path, std::move(result)).error().text());
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return *std::move(result);
    }
}

}  // namespace marl::apercu

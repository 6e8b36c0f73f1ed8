#pragma once

#include "brix-app/library/marker.hpp"

namespace brix::app {

/// What an install puts into ~mods.
struct Delivery {
    /// Each keeps its file name, and is reached through one of `sources`, whatever its folder's path leads to now.
    std::vector<Path> files;
    Json speciales;
    std::optional<std::string> build;
    std::vector<Folder> sources;  ///< the folders copied from, held until the install ends
};

/// Makes Stagewright's share of ~mods exactly the delivery in one switch, and gives the number of bytes copied. The
/// caller holds ~mods and its lock, and has recovered it; `made_now` tells that the install made the
/// folder. Wherever this fails or is cut short, the earlier install stands whole, or the new one once a recovery has
/// finished its switch, and the marker claims every file of both.
[[nodiscard]] LibraryResult<uint64_t> place_in_mods(const Folder& mods, Delivery delivery, bool made_now);

[[nodiscard]] LibraryFailure io_error_at(const Path& path, const IoError& error);

}  // namespace brix::app

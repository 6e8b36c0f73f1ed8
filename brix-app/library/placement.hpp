#pragma once

#include "brix-app/library/marker.hpp"

namespace brix::app {

/// What an install puts into ~mods.
struct Delivery {
    std::vector<Path> files;  ///< each keeps its file name
    Json speciales;
    std::optional<std::string> build;
};

/// Makes Stagewright's share of ~mods exactly the delivery in one switch, and gives the number of bytes copied. The
/// caller holds the lock of ~mods, which exists, and has recovered it; `made_now` tells that the install made the
/// folder. Wherever this fails or is cut short, the earlier install stands whole, or the new one once a recovery has
/// finished its switch, and the marker claims every file of both.
[[nodiscard]] LibraryResult<uint64_t> place_in_mods(const Path& mods, Delivery delivery, bool made_now);

[[nodiscard]] LibraryFailure io_error_at(const Path& path, const IoError& error);

}  // namespace brix::app

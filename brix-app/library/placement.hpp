#pragma once

#include "brix-app/library/marker.hpp"

namespace brix::app {

/// What an install puts into ~mods.
struct Delivery {
    std::vector<Path> files;  ///< each keeps its file name
    Json speciales;
    std::optional<std::string> build;
};

/// Makes Stagewright's share of ~mods exactly the delivery, and gives the number of bytes copied.
/// Wherever this fails or is cut short, the marker claims all that is ours, so that the next install or uninstall
/// finishes the work; it records the new stages and build only once every file is in place.
[[nodiscard]] LibraryResult<uint64_t> place_in_mods(const Path& mods, Delivery delivery);

[[nodiscard]] LibraryFailure io_error_at(const Path& path, const IoError& error);

}  // namespace brix::app

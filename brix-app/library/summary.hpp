#pragma once

#include "brix-app/library/library.hpp"
#include "marl-base/platform/filesystem.hpp"

namespace brix::app {

/// A stage at a glance: "id", "nom", "meta", "route" and "construite". A file that is missing gives a null, and a
/// route.json that is unusable an object with "erreur". That file is read again only once it has changed.
[[nodiscard]] Json speciale_summary(StageLibrary& library, const StageFolder& stage);

/// When a file was last written, in whole seconds since 1970; 0 before.
[[nodiscard]] uint64_t file_date(const FileInfo& info);

}  // namespace brix::app

#pragma once

#include "brix-app/library/library.hpp"
#include "marl-base/file_set.hpp"

// What runs that were cut short leave in the library: by a kill of Stagewright, of a `brix` that it started, or of the
// machine.

namespace brix::app {

/// At start, before anything is served: removes the folders of stage creations cut short, when no other Stagewright
/// writes into the library.
void clear_library_leftovers(const StageLibrary& library);

}  // namespace brix::app

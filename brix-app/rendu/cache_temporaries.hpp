#pragma once

#include "brix-app/library/library.hpp"

namespace brix::app {

/// Takes away the temporary files that writers of the caches left when they were killed before their move, and that no
/// writer holds (`sweep_shared_temporaries`): in the geodata cache, which `brix` writes too, and in the 3D preview's
/// folders. The next write of a file takes away its own file's; a name that is never written again keeps them until
/// this sweep, made at the start. Only the folders that the writers make are looked into, never through a link.
void sweep_cache_temporaries(const StageLibrary& library);

}  // namespace brix::app

#pragma once

#include "brix-update/context.hpp"

namespace brix::app {

/// From the CMake settings BRIX_UPDATE_ADDRESS and BRIX_UPDATE_KEYS, both empty unless a release sets them.
extern const update::BuildSettings build_settings;

}  // namespace brix::app

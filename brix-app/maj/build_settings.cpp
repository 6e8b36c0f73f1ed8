/*
 * Fixes the version, address and keys in one constant at build time.
 */
#include "brix-app/maj/build_settings.hpp"

namespace brix::app {

const update::BuildSettings build_settings{BRIX_VERSION, BRIX_UPDATE_ADDRESS, BRIX_UPDATE_KEYS};

}  // namespace brix::app

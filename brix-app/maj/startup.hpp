#pragma once

#include "brix-app/maj/state.hpp"

namespace brix::app {

/// Takes the application's lock, settles a pending switch and starts the hourly check. Null in a build without
/// updates, which touches nothing. When the switch must be undone, this hands over to the relay and ends the process.
[[nodiscard]] Result<std::shared_ptr<SharedUpdateState>, std::string> update_startup(
    std::vector<std::string> relaunch_args);

}  // namespace brix::app

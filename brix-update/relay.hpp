#pragma once

#include "brix-update/relay_launch.hpp"

namespace brix::update {

/// The relay's whole life: checks and answers, waits for the application to end, places the staged update or takes a
/// switch back, starts the application again and, after an update, watches that it opens. True when the folder is left
/// as was asked, or safely back as it was after a new version that did not start.
[[nodiscard]] bool run_relay(const UpdateContext& context, const RelayCall& call);

}  // namespace brix::update

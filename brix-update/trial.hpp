#pragma once

#include "brix-update/journal.hpp"

// A new version is on trial until its page has reached its server. It has three starts to get there.

namespace brix::update {

/// After a switch that succeeded.
void begin_trial(const AppFolder& folder, const SwitchJournal& journal);

/// At each start, under the application's lock: counts the start when a version is on trial, and clears what an
/// earlier switch left otherwise. The error is the reason for which the switch must be rolled back.
[[nodiscard]] Result<void, std::string> first_start_trial(const AppFolder& folder);

/// Ends the trial in favour of the new version. False when none was under way.
bool confirm_first_start(const AppFolder& folder);

}  // namespace brix::update

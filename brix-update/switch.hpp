#pragma once

#include "brix-update/context.hpp"
#include "brix-update/journal.hpp"

namespace brix::update {

/// What has to change for the folder to be as `manifest` lists it: its files that differ, and those of the installed
/// manifest that it drops. Programs and libraries come first.
[[nodiscard]] UpdateResult<SwitchJournal> plan_switch(const UpdateContext& context, const UpdateManifest& manifest);

/// The first entry whose staged copy is missing or altered, or null.
[[nodiscard]] const SwitchEntry* first_bad_copy(const AppFolder& folder, const SwitchJournal& journal);

/// Carries the journal out, under the application's lock. On a failure the folder is put back; only if that fails too
/// does the journal stay, for a later roll-back. On a success it stays until the new version has been seen to start.
[[nodiscard]] UpdateResult<> apply_switch(const AppFolder& folder, const SwitchJournal& journal,
                                          const UpdateEnvelope& envelope);

}  // namespace brix::update

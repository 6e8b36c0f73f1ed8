#pragma once

#include "marl-base/platform/folder.hpp"
#include "marl-registry/tables.hpp"

namespace marl::registry {

/// Its priority ranks it above the stages' containers and other people's mods. Stagewright installs it by this name.
inline constexpr std::string_view registry_container_name = "zz_brix_registry_9999_P";

/// Writes every document, each in the place of the game's table, into the existing `folder`.
/// A failure leaves an earlier registry whole.
[[nodiscard]] Result<> write_registry_container(const RegistryTables& tables, const Path& folder);
[[nodiscard]] Result<> write_registry_container(const RegistryTables& tables, const Folder& folder);

}  // namespace marl::registry

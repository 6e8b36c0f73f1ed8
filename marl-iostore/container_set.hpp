#pragma once

#include "marl-base/file_set.hpp"
#include "marl-iostore/container_writer.hpp"

namespace marl::iostore {

/// Where the game's own containers are mounted: the root of its installation.
constexpr std::string_view game_mount_point = "../../../";

using FillContainer = std::function<Result<>(ContainerWriter&)>;

/// Refuses a name that is empty or holds anything but ASCII letters, digits, "-" and "_".
Result<> check_container_name(std::string_view name);

/// The name under which the file of the container `name` with `extension` ("ucas", "pak" or "utoc") is written until
/// it is whole: ".{name}.{extension}.tmp".
[[nodiscard]] std::string container_temporary_name(std::string_view name, std::string_view extension);

/// `name`.ucas, .pak and .utoc, each with its `container_temporary_name`. The .utoc, which makes the set valid to the
/// game, comes last.
[[nodiscard]] std::vector<SetMember> container_set_members(std::string_view name);

/// The temporary names of `container_set_members`: what a writer that was stopped part-way may leave.
[[nodiscard]] std::vector<std::string> container_temporary_names(std::string_view name);

/// The set of the three files alone, named `name`, with the .utoc its key.
[[nodiscard]] FileSet container_file_set(std::string_view name);

/// Writes the container's three files, with the chunks that `fill` adds, under their temporary names in a replacement
/// of a set that holds `container_set_members(name)`. They take the place of an earlier container at its switch.
Result<> write_container_files(SetReplacement& replacement, std::string_view name, std::string_view mount_point,
                               const FillContainer& fill);

/// Writes `name`.ucas, .pak and .utoc in the existing `folder` as the set `container_file_set(name)`, with the chunks
/// that `fill` adds. A failure leaves the earlier set as it was, and no temporary file; a kill leaves what the next
/// writer of the set finishes or undoes. The caller holds the folder's lock.
Result<> write_container_set(const Path& folder, std::string_view name, std::string_view mount_point,
                             const FillContainer& fill);
/// The same, in the held folder.
Result<> write_container_set(const Folder& folder, std::string_view name, std::string_view mount_point,
                             const FillContainer& fill);

/// The same, as the container alone of the larger `set`, which holds `container_set_members(name)`: its other members
/// go in the switch that brings the container, so that none of an earlier set stays beside it.
Result<> write_container_alone(const Path& folder, FileSet set, std::string_view name, std::string_view mount_point,
                               const FillContainer& fill);
Result<> write_container_alone(const Folder& folder, FileSet set, std::string_view name, std::string_view mount_point,
                               const FillContainer& fill);

}  // namespace marl::iostore

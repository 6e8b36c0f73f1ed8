#pragma once

#include "marl-iostore/container_writer.hpp"

namespace marl::iostore {

/// Where the game's own containers are mounted: the root of its installation.
constexpr std::string_view game_mount_point = "../../../";

using FillContainer = std::function<Result<>(ContainerWriter&)>;

/// Refuses a name that is empty or holds anything but ASCII letters, digits, "-" and "_".
Result<> check_container_name(std::string_view name);

/// Writes `name`.ucas, .pak and .utoc in the existing `folder`, with the chunks that `fill` adds.
/// They are written under temporary names and take the place of an earlier set only once all three are whole, the
/// .utoc last: a failure leaves no temporary file, and never a table of contents beside data that is not its own.
Result<> write_container_set(const Path& folder, std::string_view name, std::string_view mount_point,
                             const FillContainer& fill);

}  // namespace marl::iostore

#pragma once

#include "marl-iostore/container_writer.hpp"
#include "marl-stage/packages/rename.hpp"
#include "marl-stage/race/notes/pacenote.hpp"
#include "marl-uasset/asset/game_index.hpp"
#include "marl-uasset/property/schema.hpp"

namespace marl::stage {

/// Adds a copy of the host's pacenote table that holds `notes`, timed on the centre spline, and none of its own rows.
/// `spec` must rename the host's table to `path`.
[[nodiscard]] Result<> write_pacenote_table(const uasset::GameIndex& game, const uasset::Schema& schema,
                                            const CloneSpec& spec, std::string_view path,
                                            std::span<const Pacenote> notes, iostore::ContainerWriter& writer);

}  // namespace marl::stage

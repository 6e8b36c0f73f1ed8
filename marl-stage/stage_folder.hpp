#pragma once

// The folder that a stage's set is written into holds one stage.

#include <optional>
#include <string>
#include <string_view>

#include "marl-base/file_set.hpp"
#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

namespace marl::stage {

/// The id, in lower case, of the stage whose container is `name`: "x" for "brix_s_x_P". None for a name that no id
/// gives.
[[nodiscard]] std::optional<std::string> stage_of_container(std::string_view name);

/// The id, in lower case, of the stage whose set names the file `name` as one of its containers' files, their temporary
/// files or its journal, as `stage_file_set` does: "x" for "brix_s_x_P.utoc", ".brix_s_x_P.ucas.tmp" or
/// ".brix_s_x_P.bascule". None for any other name, the side files' included, which every stage's set holds.
[[nodiscard]] std::optional<std::string> stage_of_file(std::string_view name);

/// The set that a container named `name` belongs to in a stage's folder: for a stage's container, the stage's set
/// (`stage_file_set`), whose side files are of that container's build; for any other, its own three files.
[[nodiscard]] FileSet container_set_in_stage_folder(std::string_view name);

/// Readies `folder` for a replacement of the set `stage_file_set(id)`. The side files have one name in a folder, and
/// each stage's switch and recovery knows only its own set, so a folder holds one stage. What runs of any id left is
/// settled as a run of that id would settle it: a switch cut short is finished, a journal that no switch wrote is
/// cleared and named once (`recover_file_set`), temporary files go. A stage of another id that then stands whole is
/// refused; leftovers never are. The caller holds the folder's lock.
[[nodiscard]] Result<> settle_stage_folder(const Path& folder, std::string_view id);

}  // namespace marl::stage

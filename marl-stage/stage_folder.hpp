#pragma once

// The folder that a stage's set is written into holds one stage.

#include <array>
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

/// The same of a name that a system without case takes for that container's: "x" for "BRIX_S_X_P" too.
[[nodiscard]] std::optional<std::string> stage_of_container_in_any_case(std::string_view name);

/// The id, in lower case, of the stage whose set names the file `name` as one of its containers' files, their temporary
/// files or its journal, as `stage_file_set` does: "x" for "brix_s_x_P.utoc", ".brix_s_x_P.ucas.tmp" or
/// ".brix_s_x_P.bascule". None for any other name, the side files' included, which every stage's set holds.
[[nodiscard]] std::optional<std::string> stage_of_file(std::string_view name);

/// The set that a container named `name` belongs to in a stage's folder: for a stage's container, the stage's set
/// (`stage_file_set`), whose side files are of that container's build; for any other, its own three files.
[[nodiscard]] FileSet container_set_in_stage_folder(std::string_view name);

/// The container's files of the stage `id` in `folder`, .ucas, .pak and .utoc in this order, when its build stands
/// whole there: no switch under way or cut short, and each of the three standing as a file at its name. A symbolic
/// link, a pipe or a folder there is nothing that a build wrote; a second name, as a backup by links gives, is the
/// very bytes, and nothing writes through it, since every writer makes a new file and renames it. The one rule of
/// both programs: a folder where it holds for another id takes no stage of its own, and the library takes a stage
/// for built by it.
[[nodiscard]] std::optional<std::array<FileInfo, 3>> whole_stage_container(const Path& folder, std::string_view id);
[[nodiscard]] std::optional<std::array<FileInfo, 3>> whole_stage_container(const Folder& folder, std::string_view id);

/// Readies `folder` for a replacement of the set `stage_file_set(id)`. The side files have one name in a folder, and
/// each stage's switch and recovery knows only its own set, so a folder holds one stage. What runs of any id left is
/// settled as a run of that id would settle it: a switch cut short is finished, a journal that no switch wrote is
/// cleared and named once (`recover_file_set`), temporary files go. A stage of another id that then stands whole is
/// refused (`whole_stage_container`); leftovers never are. The caller holds the folder's lock.
[[nodiscard]] Result<> settle_stage_folder(const Path& folder, std::string_view id);
/// The same, in the held folder.
[[nodiscard]] Result<> settle_stage_folder(const Folder& folder, std::string_view id);

}  // namespace marl::stage

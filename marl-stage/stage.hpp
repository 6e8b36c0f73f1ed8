#pragma once

// From a route to a level that the game can load.

#include <functional>
#include <string>
#include <string_view>

#include "marl-base/file_set.hpp"
#include "marl-base/path.hpp"
#include "marl-stage/report.hpp"

namespace marl::stage {

/// Told at the start of each step; `number` counts from 1.
using StepListener = std::function<void(size_t number, size_t count, std::string_view name)>;

struct StageInputs {
    const uasset::GameIndex& game;
    uasset::Schema& schema;  ///< gains the Blueprint classes that the build meets
    std::string id;          ///< ASCII letters and digits; names the level and its folder
    const Route& route;      ///< with the edits applied
    const StageEdits& edits;
    StepListener on_step{};
};

/// How the game's folder tells our containers from the others.
inline constexpr std::string_view stage_container_prefix = "brix_s_";

/// "brix_s_{id}_P", the id in lower case.
[[nodiscard]] std::string stage_container_name(std::string_view id);

/// Adds every package of the stage to `writer`. The same inputs give the same bytes.
[[nodiscard]] Result<StageReport> build_stage(const StageInputs& inputs, iostore::ContainerWriter& writer);

/// What a stage's build holds in its folder, as one set: the container and its side files (`side_file_members`), the
/// table of contents its key.
[[nodiscard]] FileSet stage_file_set(std::string_view id);

/// Builds the stage's container and its side files in an existing folder, as the set `stage_file_set(inputs.id)`, and
/// gives the report and the menu that "menu.json" holds. A failure leaves an earlier build as it was; a kill leaves
/// what the next build into the folder finishes or undoes. The caller holds the folder's lock.
[[nodiscard]] Result<StageReport> run_stage(const Path& folder, const StageInputs& inputs);
/// The same, in the held folder.
[[nodiscard]] Result<StageReport> run_stage(const Folder& folder, const StageInputs& inputs);

}  // namespace marl::stage

#pragma once

// From a route to a level that the game can load.

#include <functional>
#include <string>
#include <string_view>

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

/// Builds the stage's container in an existing folder. A failure leaves an earlier container as it was.
[[nodiscard]] Result<StageReport> run_stage(const Path& folder, const StageInputs& inputs);

}  // namespace marl::stage

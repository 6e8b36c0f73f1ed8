#pragma once

#include <optional>

#include "brix-app/library/library.hpp"
#include "marl-retouche/edit_list.hpp"

namespace brix::app {

/// The stage's edit document; none when it is missing, too large or refused.
[[nodiscard]] std::optional<retouche::RetouchesDocument> read_speciale_retouches(const StageFolder& stage);

/// Of the object in a speciale.json.
[[nodiscard]] inline bool has_generated_world(const Json& meta) { return meta["plan"]["monde"].is_object(); }

/// Whether the route was laid on the relief edits as they are now; none off a generated world, where they do not apply.
[[nodiscard]] std::optional<bool> relief_follows_edits(const StageFolder& stage, const Json& meta);

}  // namespace brix::app

#pragma once

#include <optional>

#include "brix-app/library/library.hpp"
#include "marl-retouche/edit_list.hpp"
#include "marl-retouche/edit_list_reader.hpp"

namespace brix::app {

/// The stage's `retouches.json` as it stands: its text, for an answer that serves or hashes it, and its edits.
struct StageEdits {
    std::string text;
    retouche::RetouchesDocument document;
};

/// The one reader of the stage's edit list, for every request that answers from it, applies it or replaces it: none
/// when nothing stands at its name. One that stands but cannot be used, whether it cannot be opened as a plain file
/// within its cap (a folder, a pipe, a link, which is not followed, or too large) or the reader refuses it, is a
/// conflict, "retouches-illisibles" with the reader's words: an answer without it would show no edits where the user
/// has some, a job would drop them, and a save would write over them.
[[nodiscard]] LibraryResult<std::optional<StageEdits>> read_stage_edits(const StageFolder& stage);

/// The edit document of `read_stage_edits`, for a job that applies it or a save that replaces it.
[[nodiscard]] LibraryResult<std::optional<retouche::RetouchesDocument>> retouches_for_job(const StageFolder& stage);

/// How an edit document that is there but cannot be used is refused; `detail` is the reader's message.
[[nodiscard]] LibraryFailure unreadable_retouches_error(std::string_view detail);
/// How one that the read of the stage's list failed on is refused: in our words and by their reason where it cannot be
/// opened as a plain file within its cap (`unopenable_damage`), in the system's otherwise.
[[nodiscard]] LibraryFailure unreadable_retouches_error(const StageFolder& stage, const IoError& error);

/// Of the object in a speciale.json.
[[nodiscard]] inline bool has_generated_world(const Json& meta) { return meta["plan"]["monde"].is_object(); }

/// Whether the route was laid on the relief edits as they are now; none off a generated world, where they do not apply.
[[nodiscard]] std::optional<bool> relief_follows_edits(const StageFolder& stage, const Json& meta);
/// The same, of the stage's edits as a request read them once for all that it decides (`retouches_for_job`): edits
/// that cannot be read count as none.
[[nodiscard]] std::optional<bool> relief_follows_edits(
    const StageFolder& stage, const Json& meta, const LibraryResult<std::optional<retouche::RetouchesDocument>>& edits);

}  // namespace brix::app

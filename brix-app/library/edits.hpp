#pragma once

#include <optional>

#include "brix-app/library/library.hpp"
#include "marl-retouche/edit_list.hpp"
#include "marl-retouche/edit_list_reader.hpp"

namespace brix::app {

/// The stage's `retouches.json` as it was read: the plain file that stands at its name, as the library's documents are
/// read, where a link is refused rather than followed.
[[nodiscard]] IoResult<retouche::EditListFile> read_edits_file(const StageFolder& stage);

/// The stage's edit document; none when it is missing, too large or refused.
[[nodiscard]] std::optional<retouche::RetouchesDocument> read_speciale_retouches(const StageFolder& stage);

/// The edit document for a job that applies it, or for a save that replaces it: none when the stage has none. One that
/// is there but that the reader refuses is a conflict, "retouches-illisibles" with the reader's words: a job without it
/// would drop the user's edits, and a save would write over them.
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

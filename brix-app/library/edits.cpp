/*
 * Reads a stage's edit list and tells whether the route's relief still matches it. A missing list
 * is kept apart from an unusable one throughout: the first is an empty answer, the second a
 * conflict. The relief check compares two fingerprints, the one recorded in the route's folder and
 * the one computed from the edits.
 */
#include "brix-app/library/edits.hpp"

#include "brix-app/library/set_version.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/plan/run.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-retouche/edit_text.hpp"

namespace brix::app {

namespace {

// Failure has two layers: the outer result is that of the file, the document inside it that of the
// parser. The caller needs them apart, as only the outer one can say that nothing stands there.
IoResult<retouche::EditListFile> read_edits_file(const StageFolder& stage) {
    MARL_TRY(refuse_folder_at(stage.edits_file()));
    MARL_TRY(std::string text, read_plain_file_capped(stage.edits_file(), retouche::max_retouches_bytes));
    auto document = retouche::parse_retouches(text);
    return retouche::EditListFile{std::move(text), std::move(document)};
}

}  // namespace

LibraryResult<std::optional<StageEdits>> read_stage_edits(const StageFolder& stage) {
    auto file = read_edits_file(stage);
    if (!file && file.error().not_found()) return std::nullopt;
    if (!file) return unreadable_retouches_error(stage, file.error());
    if (!file->document) return unreadable_retouches_error(file->document.error());
    return StageEdits{std::move(file->text), *std::move(file->document)};
}

LibraryResult<std::optional<retouche::RetouchesDocument>> retouches_for_job(const StageFolder& stage) {
    MARL_TRY(auto edits, read_stage_edits(stage));
    if (!edits) return std::nullopt;
    return std::move(edits->document);
}

LibraryFailure unreadable_retouches_error(std::string_view detail) {
    return library_conflict("retouches-illisibles", format("retouches.json illisible : {}", detail),
                            {std::string(detail)});
}

// The sentence comes from the overload that takes words; where the damage is known, its own reason
// then replaces the one set there.
LibraryFailure unreadable_retouches_error(const StageFolder& stage, const IoError& error) {
    auto damage = unopenable_damage(stage.edits_file(), retouche::max_retouches_bytes);
    if (!damage) return unreadable_retouches_error(error.text());
    LibraryFailure failure = unreadable_retouches_error(damage->text);
    failure.error().reason = std::move(damage->reason);
    return failure;
}

namespace {

bool relief_follows(const StageFolder& stage, const retouche::RetouchesDocument& edits) {
    constexpr uint64_t max_fingerprint_bytes = 64;
    // Beside a route set that is not whole, it may be of either route, or of none.
    const auto recorded = route_set_version(stage)
                              ? read_plain_file(stage.route_dir() / geo::relief_fingerprint_file, max_fingerprint_bytes)
                              : std::nullopt;
    // Without a recorded fingerprint, the route counts as laid with no edits: it follows as long
    // as the present ones have the relief fingerprint of an empty document. The trim keeps white
    // space around the recorded text from making a difference.
    return trim(recorded.value_or(retouche::relief_fingerprint(retouche::RetouchesDocument{}))) ==
           retouche::relief_fingerprint(edits);
}

}  // namespace

std::optional<bool> relief_follows_edits(const StageFolder& stage, const Json& meta) {
    // Asked here as well as in the overload below, so that the edits are not read for a stage
    // where the answer is none anyway.
    if (!has_generated_world(meta)) return std::nullopt;
    return relief_follows_edits(stage, meta, retouches_for_job(stage));
}

std::optional<bool> relief_follows_edits(const StageFolder& stage, const Json& meta,
                                         const LibraryResult<std::optional<retouche::RetouchesDocument>>& edits) {
    if (!has_generated_world(meta)) return std::nullopt;
    return relief_follows(stage, edits && *edits ? **edits : retouche::RetouchesDocument{});
}

}  // namespace brix::app

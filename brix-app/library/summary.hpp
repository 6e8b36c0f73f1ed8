#pragma once

#include "brix-app/library/library.hpp"
#include "marl-base/platform/filesystem.hpp"

namespace brix::app {

/// A stage at a glance, for the page to show and for nothing else. Lenient, it shows what it can of a damaged stage
/// (an empty "meta", a route with "erreur") and tells the refusal beside it in "illisible": so it gives its JSON only
/// as an answer, and what decides or writes reads the stage's documents through `read_stage_document` instead.
class DisplaySummary {
public:
    explicit DisplaySummary(Json shown) : shown_(std::move(shown)) {}
    [[nodiscard]] Json into_answer() && { return std::move(shown_); }

private:
    Json shown_;
};

/// "id", "nom", "meta", "route" and "construite". A file that is missing gives a null, and a route.json that is
/// unusable an object with "erreur". That file is read again only once it has changed.
[[nodiscard]] DisplaySummary speciale_display_summary(StageLibrary& library, const StageFolder& stage);
/// The same, from what `route_follows_plan` told of the stage, for an answer that tells that too: one read of plan.json
/// for both.
[[nodiscard]] DisplaySummary speciale_display_summary(StageLibrary& library, const StageFolder& stage,
                                                      const LibraryResult<std::optional<bool>>& follows_plan);

/// When a file was last written, in whole seconds since 1970; 0 before.
[[nodiscard]] uint64_t file_date(const FileInfo& info);

}  // namespace brix::app

#include "brix-app/drawing/edit_document.hpp"

#include "brix-app/library/edits.hpp"
#include "marl-base/file.hpp"
#include "marl-retouche/edit_list_reader.hpp"

namespace brix::app {
namespace {

/// Held from reading the stored version to answering a save, whatever the stage.
std::mutex edit_save_lock;

/// Edits are never read or written through a link: one at a stage's folder is refused as the stage's other requests
/// refuse it.
ApiResult<StageFolder> editable_stage(const StageLibrary& library, std::string_view id) {
    MARL_TRY(StageFolder stage, existing_stage(library, id));
    if (const auto folder = refuse_unless_folder(stage.path); !folder) {
        return stage_library_error(stage, folder.error());
    }
    return stage;
}

ApiFailure refused_error(std::string_view detail) {
    return detailed_error(400, "retouches-refusees", "retouches", detail);
}

}  // namespace

ApiResult<Response> get_retouches(const StageLibrary& library, std::string_view id) {
    MARL_TRY(const StageFolder stage, editable_stage(library, id));
    MARL_TRY(auto edits, read_stage_edits(stage));
    if (!edits) {
        return ok_json(
            Json::object({{"format", retouche::retouches_format}, {"version", 0}, {"retouches", Json::array()}}));
    }
    return Response{200, json_content_type, std::move(edits->text)};
}

ApiResult<Json> post_retouches(const StageLibrary& library, std::string_view id, const Request& request) {
    MARL_TRY(const StageFolder stage, editable_stage(library, id));
    MARL_TRY(Json document, read_json_body(request));
    const auto edits = retouche::retouches_from_json(document);
    if (!edits) return refused_error(edits.error());
    // The next version would make a file that no reader accepts.
    if (edits->version == retouche::max_retouches_version) return refused_error("version : entier attendu");

    if (const auto own = refuse_foreign_folders(library, stage); !own) return stage_library_error(stage, own.error());
    const std::scoped_lock lock(edit_save_lock);
    MARL_TRY(const File library_lock, lock_library(library));
    // A stored list that stands but cannot be read is the user's edits all the same: the page, which could not read
    // it either, would put its own in their place.
    MARL_TRY(const auto stored, retouches_for_job(stage));
    if (stored && edits->version < stored->version) {
        return api_error(409, "retouches-conflit",
                         format("retouches modifiées ailleurs (version {}, reçue {})", stored->version, edits->version),
                         {std::to_string(stored->version)});
    }
    const uint64_t version = edits->version + 1;
    document.set("version", version);
    const std::string text = document.text();
    if (text.size() > retouche::max_retouches_bytes) {
        return api_error(400, "retouches-refusees", "retouches trop grosses", {"1 Mio"});
    }
    const auto written = [&]() -> IoResult<> {
        MARL_TRY(const Folder folder, hold_stage_folder(library, stage));
        return replace_document(folder, "retouches.json", text);
    }();
    if (!written) return stage_library_error(stage, written.error());
    return Json::object({
        {"version", version},
        {"retouches", edits->retouches.size()},
        // Of the edits as they were written, which it has read back only if someone wrote others meanwhile.
        {"relief_suivi", relief_follows_edits(stage, speciale_meta_to_show(stage),
                                              LibraryResult<std::optional<retouche::RetouchesDocument>>(*edits))},
    });
}

}  // namespace brix::app

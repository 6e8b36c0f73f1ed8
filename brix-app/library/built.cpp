/*
 * Decides whether a stage's build stands whole, and reads its side files. The version of the file
 * set ties the steps together: whole_build takes it before and after it looks at the container,
 * and read_side_file compares it again with the one in the build its caller holds. A text is thus
 * handed out only when that same set still stands after the read. Both ask about links, folders
 * and pipes before they read.
 */
#include "brix-app/library/built.hpp"

#include "brix-app/library/leftovers.hpp"
#include "brix-app/library/marker.hpp"
#include "brix-app/library/reasons.hpp"
#include "brix-app/library/set_version.hpp"
#include "marl-base/file.hpp"
#include "marl-stage/stage_folder.hpp"

namespace brix::app {

LibraryResult<> refuse_unplain_build_file(const Path& file) {
    const auto info = link_info(file);
    if (!info || info->kind == FileKind::File) return {};
    const OwnReason why = info->kind == FileKind::Link ? OwnReason::linked_file : OwnReason::not_a_file;
    LibraryFailure refusal = library_error(reason_error(why, file));
    refusal.error().kind = LibraryErrorKind::conflict;
    return refusal;
}

LibraryResult<std::optional<WholeBuild>> whole_build(const StageFolder& stage) {
    const Path folder = stage.build_dir();
    const std::string name = speciale_container_name(stage.id);
    // Done before the version is asked for: a set that is not whole answers none, which would hide
    // the conflict that the user has to settle.
    for (const std::string_view extension : container_extensions) {
        MARL_TRY(refuse_unplain_build_file(folder / to_path(name + std::string(extension))));
    }
    const FileSet set = build_file_set(stage);
    const auto version = whole_set_version(folder, set);
    if (!version) return std::nullopt;

    // The rule of brix too, which refuses to write another stage into a folder where this one stands.
    const auto files = stage::whole_stage_container(folder, game_speciale_id(stage.id));
    if (!files) return std::nullopt;

    WholeBuild build{.version = *version, .table = files->back()};
    // Pairs by place: entry i of the files has to be the one with extension i.
    for (size_t i = 0; i < container_extensions.size(); ++i) {
        build.container[i] = folder / to_path(name + std::string(container_extensions[i]));
        build.container_bytes += (*files)[i].size;
    }
    // What was looked at is of the one set that stood before, unless a switch came between.
    if (whole_set_version(folder, set) != version) return std::nullopt;
    return build;
}

LibraryResult<std::optional<std::string>> read_side_file(const StageFolder& stage, const WholeBuild& build,
                                                         std::string_view name, uint64_t max_bytes) {
    const Path file = stage.build_dir() / to_path(name);
    MARL_TRY(refuse_unplain_build_file(file));
    const auto info = link_info(file);
    if (!info || info->kind != FileKind::File || info->size > max_bytes) return std::nullopt;
    auto text = read_plain_file_capped(file, max_bytes);
    // An empty version differs from any number, so a set that is no longer whole gives none too.
    if (!text || whole_set_version(stage.build_dir(), build_file_set(stage)) != build.version) return std::nullopt;
    return std::optional(*std::move(text));
}

}  // namespace brix::app

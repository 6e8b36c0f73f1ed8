/*
 * Works out which stage a file or container name belongs to, and keeps a folder to a single stage.
 * A name is cut down to an id, and the id's own file set then confirms that the name is one of its
 * files. Settling a folder relies on this to find every stage that left something there. It
 * finishes recorded switches, clears leftovers, and only then decides whether another stage stands
 * in the way.
 */
#include "marl-stage/stage_folder.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-stage/stage.hpp"

namespace marl::stage {
namespace {

// Must match the ending that `stage_container_name` writes, or no container is recognised.
constexpr std::string_view container_suffix = "_P";

/// What `stage_container_name` keeps of an id.
bool is_lower_id_character(char c) { return is_digit(c) || is_lower(c); }

// Temporary names count as well as final ones, so that what an interrupted run left is recognised
// too.
bool names_file(const FileSet& set, std::string_view name) {
    const std::vector<std::string> temporaries = set_temporary_names(set);
    return std::ranges::find(set.members, name, &SetMember::name) != set.members.end() ||
           std::ranges::find(temporaries, name) != temporaries.end();
}

}  // namespace

std::optional<std::string> stage_of_container(std::string_view name) {
    // An id has at least one character. Prefix and suffix take 7 + 2 = 9, so "brix_s__P" is
    // refused and the ten characters of "brix_s_x_P" give "x".
    if (name.size() <= stage_container_prefix.size() + container_suffix.size()) return std::nullopt;
    if (!name.starts_with(stage_container_prefix) || !name.ends_with(container_suffix)) return std::nullopt;
    name.remove_prefix(stage_container_prefix.size());
    name.remove_suffix(container_suffix.size());
    if (!std::ranges::all_of(name, is_lower_id_character)) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> stage_of_container_in_any_case(std::string_view name) {
    std::string folded = ascii_lower(name);
    // Folding turns "BRIX_S_X_P" into "brix_s_x_p", but the exact check wants a capital P at the
    // end, so that one letter is put back.
    if (folded.ends_with("_p")) folded.back() = container_suffix.back();
    return stage_of_container(folded);
}

std::optional<std::string> stage_of_file(std::string_view name) {
    std::string_view container = name.starts_with('.') ? name.substr(1) : name;
    // An id holds no dot, so the first one ends the container's name: ".brix_s_x_P.ucas.tmp" loses
    // its leading dot, then becomes "brix_s_x_P". A name without a dot is kept entire.
    container = container.substr(0, container.find('.'));
    auto id = stage_of_container(container);
    // The cut above accepts any extension, so "brix_s_x_P.txt" gets this far; the set's list of
    // names is what turns it down.
    if (!id || !names_file(stage_file_set(*id), name)) return std::nullopt;
    return id;
}

FileSet container_set_in_stage_folder(std::string_view name) {
    const auto id = stage_of_container(name);
    return id ? stage_file_set(*id) : iostore::container_file_set(name);
}

std::optional<std::array<FileInfo, 3>> whole_stage_container(const Path& folder, std::string_view id) {
    const auto held = Folder::open(folder);
    // A folder that cannot be opened gives the same answer as one without a whole build.
    if (!held) return std::nullopt;
    return whole_stage_container(*held, id);
}

std::optional<std::array<FileInfo, 3>> whole_stage_container(const Folder& folder, std::string_view id) {
    const FileSet set = stage_file_set(id);
    if (file_set_state(folder, set) != SetState::Whole) return std::nullopt;
    std::array<FileInfo, 3> files;
    // The files come from the container's own list, not from `set`, where the side files stand
    // before the table of contents and would shift the indices.
    const std::vector<SetMember> container = iostore::container_set_members(stage_container_name(id));
    for (size_t i = 0; i < files.size(); ++i) {
        // Not followed: what a link leads to is no file of this folder's.
        auto info = folder.info(container[i].name);
        if (!info || info->kind != FileKind::File) return std::nullopt;
        files[i] = *info;
    }
    // A switch that began meanwhile may have mixed two builds.
    if (file_set_state(folder, set) != SetState::Whole) return std::nullopt;
    return files;
}

Result<> settle_stage_folder(const Path& folder, std::string_view id) {
    MARL_TRY(const Folder held, naming(folder, Folder::open(folder)));
    return settle_stage_folder(held, id);
}

Result<> settle_stage_folder(const Folder& folder, std::string_view id) {
    // Ids read from file names are in lower case, so ours is folded before the comparison;
    // otherwise "Ab" would see its own files as another stage's.
    const std::string ours = ascii_lower(id);
    std::vector<std::string> others;
    MARL_TRY(const std::vector<std::string> entries, naming(folder.path(), folder.list()));
    for (const std::string& entry : entries) {
        const auto other = stage_of_file(entry);
        // A stage usually has several files in the folder, but its id is listed once.
        if (other && *other != ours && std::ranges::find(others, *other) == others.end()) others.push_back(*other);
    }
    const FileSet own = stage_file_set(ours);

    // A switch cut short has the side files' temporary files still to move, and any stage's recovery would remove
    // them: every recorded switch is finished first.
    if (switch_recorded(folder, own)) MARL_TRY(recover_file_set(folder, own));
    for (const std::string& other : others) {
        if (const FileSet set = stage_file_set(other); switch_recorded(folder, set))
            MARL_TRY(recover_file_set(folder, set));
    }
    // With no recorded switch left to finish, every other stage can now be recovered, including
    // those that left only temporary files.
    for (const std::string& other : others) MARL_TRY(recover_file_set(folder, stage_file_set(other)));
    for (const std::string& other : others) {
        // Checked after recovery, since finishing a switch can make another stage whole.
        if (whole_stage_container(folder, other)) {
            return invalid("sortie", "{} contient déjà la spéciale {} : une spéciale par dossier",
                           path_text(folder.path()), stage_container_name(other));
        }
    }
    // Last, so that a refusal leaves our own leftovers alone, apart from a recorded switch
    // finished above.
    return recover_file_set(folder, own);
}

}  // namespace marl::stage

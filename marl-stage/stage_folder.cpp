#include "marl-stage/stage_folder.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-stage/stage.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view container_suffix = "_P";

/// What `stage_container_name` keeps of an id.
bool is_lower_id_character(char c) { return is_digit(c) || is_lower(c); }

bool names_file(const FileSet& set, std::string_view name) {
    const std::vector<std::string> temporaries = set_temporary_names(set);
    return std::ranges::find(set.members, name, &SetMember::name) != set.members.end() ||
           std::ranges::find(temporaries, name) != temporaries.end();
}

}  // namespace

std::optional<std::string> stage_of_container(std::string_view name) {
    if (name.size() <= stage_container_prefix.size() + container_suffix.size()) return std::nullopt;
    if (!name.starts_with(stage_container_prefix) || !name.ends_with(container_suffix)) return std::nullopt;
    name.remove_prefix(stage_container_prefix.size());
    name.remove_suffix(container_suffix.size());
    if (!std::ranges::all_of(name, is_lower_id_character)) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> stage_of_file(std::string_view name) {
    std::string_view container = name.starts_with('.') ? name.substr(1) : name;
    container = container.substr(0, container.find('.'));
    auto id = stage_of_container(container);
    if (!id || !names_file(stage_file_set(*id), name)) return std::nullopt;
    return id;
}

FileSet container_set_in_stage_folder(std::string_view name) {
    const auto id = stage_of_container(name);
    return id ? stage_file_set(*id) : iostore::container_file_set(name);
}

Result<> settle_stage_folder(const Path& folder, std::string_view id) {
    const std::string ours = ascii_lower(id);
    std::vector<FileSet> others;
    MARL_TRY(const std::vector<Path> entries, naming(folder, list_folder(folder)));
    for (const Path& entry : entries) {
        const auto other = stage_of_file(path_text(entry.filename()));
        if (!other || *other == ours) continue;
        const FileSet set = stage_file_set(*other);
        if (std::ranges::find(others, set.name, &FileSet::name) == others.end()) others.push_back(set);
    }
    const FileSet own = stage_file_set(ours);

    // A switch cut short has the side files' temporary files still to move, and any stage's recovery would remove
    // them: every recorded switch is finished first.
    if (switch_recorded(folder, own)) MARL_TRY(recover_file_set(folder, own));
    for (const FileSet& set : others) {
        if (switch_recorded(folder, set)) MARL_TRY(recover_file_set(folder, set));
    }
    for (const FileSet& set : others) MARL_TRY(recover_file_set(folder, set));
    for (const FileSet& set : others) {
        if (file_set_state(folder, set) == SetState::Whole) {
            return invalid("sortie", "{} contient déjà la spéciale {} : une spéciale par dossier", path_text(folder),
                           set.name);
        }
    }
    return recover_file_set(folder, own);
}

}  // namespace marl::stage

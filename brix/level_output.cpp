/*
 * Holds the steps shared by commands that write containers: reading their arguments, listing the
 * names they write, finishing a switch cut short, and holding and locking the output folder. A
 * writer opens the folder first, since the lock is taken on the open folder. Finishing a cut
 * switch for a reader uses the same lock name, so readers and writers exclude each other.
 */
#include "brix/level_output.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/platform/game_guard.hpp"
#include "marl-base/text.hpp"
#include "marl-stage/stage_folder.hpp"

namespace brix {

Result<std::vector<Path>> positional_paths(Arguments arguments, bool (*takes_value)(std::string_view option),
                                           std::span<const std::string_view> options) {
    std::vector<Path> paths;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Values are skipped before the tests for dashes, so one that begins with "--" is not
        // refused as a joined option. With "--id" taking a value, "--id A1 in out" gives "in" and
        // "out".
        const bool is_value = i > 0 && takes_value(arguments[i - 1]);
        if (is_value) continue;
        if (joined_option(arguments[i], options)) return joined_value_error(arguments[i]);
        if (!arguments[i].starts_with("--")) paths.push_back(to_path(arguments[i]));
    }
    return paths;
}

std::optional<std::string> first_option_value(Arguments arguments, std::string_view option) {
    const auto found = std::ranges::find(arguments, option);
    // The distance to the end is 0 when the option is absent and 1 when it is the last word;
    // `found[1]` exists from 2 on.
    if (arguments.end() - found < 2) return std::nullopt;
    return found[1];
}

Result<> check_level_id(std::string_view id, size_t max_size) {
    // The empty id needs its own test, as `all_of` is true of no characters. `max_size` is
    // inclusive: at 4, "AB12" passes and "AB123" is refused.
    if (id.empty() || id.size() > max_size || !std::ranges::all_of(id, is_alphanumeric)) {
        return invalid("id", "{} : lettres et chiffres ASCII", id);
    }
    return {};
}

std::vector<std::string> member_names(const FileSet& set) {
    std::vector<std::string> names;
    for (const SetMember& member : set.members) names.push_back(member.name);
    return names;
}

namespace {

/// Where the links at the name `utoc` lead, to a file that stands or not: a switch cut short may have removed the
/// table of contents, whose set's journal waits beside it.
Path link_target(Path utoc) {
    // Bounds the walk, so that links leading to each other end it too.
    constexpr int max_links = 40;
    for (int followed = 0; followed < max_links; ++followed) {
        std::error_code code;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(utoc, code))) break;
        const Path target = std::filesystem::read_symlink(utoc, code);
        if (code) break;
        // A relative target starts from the link's own folder: "mods/a.utoc" leading to
        // "../b/a.utoc" gives "mods/../b/a.utoc".
        utoc = target.is_absolute() ? target : utoc.parent_path() / target;
    }
    return utoc;
}

}  // namespace

Result<> finish_cut_container_switch(const Path& given) {
    const Path utoc = link_target(given);
    const Path folder = utoc.has_parent_path() ? utoc.parent_path() : to_path(".");
    const FileSet set = marl::stage::container_set_in_stage_folder(path_text(utoc.stem()));
    // In any other state the reader goes on at once, without taking the lock.
    if (file_set_state(folder, set) != SetState::Interrupted) return {};
    // Nothing is written in the game, so no brix finishes a switch there; a copy of the folder outside it is finished.
    if (const auto game = game_holding(folder)) {
        return invalid("conteneur",
                       "{} : écriture interrompue dans le dossier du jeu {}, où brix n'écrit rien : copie {} hors du "
                       "jeu, où brix la finira",
                       path_text(given), path_text(*game), path_text(folder));
    }
    const std::string subject = format("{} : écriture interrompue", path_text(given));
    const std::string next_writer = format("le prochain brix qui l'écrit dans {} la finira", path_text(folder));
    // Two outcomes stop the reader: an error of the call itself, passed on as it is, and a refusal
    // text, which becomes this command's error below.
    MARL_TRY(const auto refusal, finish_cut_switch_for_reader(folder, set, output_lock_name, subject, next_writer));
    if (refusal) return invalid("conteneur", "{}", *refusal);
    return {};
}

std::vector<std::string> output_folder_names(const FileSet& set) {
    std::vector<std::string> names = member_names(set);
    const std::vector<std::string> temporaries = set_temporary_names(set);
    names.insert(names.end(), temporaries.begin(), temporaries.end());
    // The lock is no member of the set, so its name is added apart.
    names.emplace_back(output_lock_name);
    return names;
}

Result<File> lock_output_folder(const Folder& folder) {
    MARL_TRY(auto lock, lock_folder(folder, output_lock_name));
    // An empty result means that the lock is held elsewhere; other failures have already returned
    // above.
    if (!lock) {
        return invalid("sortie", "un autre brix écrit déjà dans {} : attends qu'il finisse", path_text(folder.path()));
    }
    return *std::move(lock);
}

// The canonical path is asked of the folder already open, not of `output` again, so the name and
// the held folder agree even if a link changes in between.
Result<Folder> hold_output_folder(const Path& output) {
    MARL_TRY(Folder folder, naming(output, Folder::open(output)));
    MARL_TRY(const Path canonical, naming(output, folder.canonical()));
    return std::move(folder).named(canonical);
}

}  // namespace brix

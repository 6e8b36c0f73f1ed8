#include "brix-app/library/mods_set.hpp"

#include <algorithm>

#include "brix-app/library/library.hpp"
#include "brix-app/library/placement.hpp"
#include "marl-base/file.hpp"
#include "marl-base/fnv.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/game_folder.hpp"
#include "marl-iostore/toc.hpp"

namespace brix::app {
namespace {

/// Where a marker written whole waits for its move into place, as every JSON document's does.
std::string marker_temporary() { return std::string(install_marker_name) + ".tmp"; }

/// Where the marker's next version waits during a switch: a name that no other write of the marker uses, so that a
/// marker written meanwhile neither takes its place nor removes it.
std::string waiting_marker() { return temporary_of(install_marker_name); }

/// The switch of `names`, as `mods_file_set` gives it, whose marker waits at `waiting`.
marl::FileSet file_set_waiting_at(std::span<const std::string> names, const std::string& waiting) {
    std::vector<std::string> ordered(names.begin(), names.end());
    // Data first and the registry's after the stages', then the marker, then the tables of contents, which are the
    // keys and so leave first and come last.
    std::ranges::stable_sort(
        ordered, {}, [](std::string_view name) { return std::pair(name.ends_with(".utoc"), is_registry_file(name)); });
    marl::FileSet set{.name = std::string(install_marker_name.substr(1))};
    const auto first_toc = std::ranges::find_if(ordered, [](std::string_view name) { return name.ends_with(".utoc"); });
    for (auto name = ordered.begin(); name != ordered.end(); ++name) {
        if (name == first_toc) set.members.push_back({std::string(install_marker_name), waiting});
        set.members.push_back({*name, temporary_of(*name)});
        if (name->ends_with(".utoc")) set.keys.push_back(*name);
    }
    if (first_toc == ordered.end()) set.members.push_back({std::string(install_marker_name), waiting});
    return set;
}

/// The switch of `names` that stands to be recovered: the one whose journal an earlier version wrote, whose marker
/// waited at the name of the marker's own temporary file, where only that one stands.
marl::FileSet set_to_recover(const Folder& mods, std::span<const std::string> names) {
    marl::FileSet set = mods_file_set(names);
    if (marl::switch_recorded(mods, set)) return set;
    marl::FileSet earlier = file_set_waiting_at(names, marker_temporary());
    return marl::switch_recorded(mods, earlier) ? earlier : set;
}

LibraryFailure recovery_error(const marl::ReadError& error) {
    return detailed_library_failure("reprise", "reprise de ~mods", error.text());
}

bool is_present(const Folder& mods, std::string_view name) { return mods.info(name).has_value(); }

IoResult<> remove_if_present(const Folder& folder, std::string_view name) {
    auto removed = folder.remove(name);
    return !removed && removed.error().not_found() ? IoResult<>() : removed;
}

/// Drops from the marker the files that do not stand, now that no switch needs their names.
LibraryResult<> narrow_claims(const Folder& mods) {
    auto marker = read_install_marker(mods);
    if (!marker || marker->damage) return {};
    const size_t claimed = marker->fichiers.size();
    std::erase_if(marker->fichiers, [&](const std::string& name) { return !is_present(mods, name); });
    if (marker->fichiers.size() == claimed) return {};
    return write_install_marker(mods, *marker);
}

/// What a switch under way may name. The marker that it moves claims every member of it, and waits under its temporary
/// name until it moves: until then the marker that stands may claim less, or be one that an uninstall over a damaged
/// marker replaces, which names only what its text still reads.
std::vector<std::string> switch_claims(const Folder& mods, const InstallMarker& standing) {
    std::vector<std::string> claims = standing.fichiers;
    if (!is_present(mods, path_text(marl::set_journal_path(mods.path(), mods_file_set({})).filename()))) return claims;
    auto waiting = read_marker_file(mods, waiting_marker());
    if (!waiting) waiting = read_marker_file(mods, marker_temporary());  // as an earlier version left it
    for (const std::string& name : waiting ? waiting->fichiers : std::vector<std::string>()) {
        if (std::ranges::find(claims, name) == claims.end()) claims.push_back(name);
    }
    return claims;
}

bool in_paks_or_outside_game(const Path& mods, const Path& paks) {
    const auto in_paks = is_inside(mods, paks);
    const auto is_paks = is_inside(paks, mods);
    if (in_paks && is_paks && *in_paks && !*is_paks) return true;
    return marl::iostore::check_outside_game(mods, paks, {mods, "~mods"}).has_value();
}

/// The rule again by the folders themselves rather than their paths: only a ~mods strictly inside the Paks folder lies
/// in the game and passes.
bool in_paks_or_outside_game_by_identity(const Path& mods, const Path& paks) {
    using marl::iostore::GamePlace;
    const GamePlace place = marl::iostore::game_place_by_identity(mods, paks);
    return place == GamePlace::outside || place == GamePlace::in_paks;
}

/// The Paks folder of the game that holds ~mods, or would hold it once made.
std::optional<Path> paks_around(const Path& mods) {
    Path existing = mods;
    while (!is_folder(existing) && existing.has_relative_path()) existing = existing.parent_path();
    return marl::iostore::paks_folder_around(existing).value_or(std::nullopt);
}

}  // namespace

LibraryResult<Folder> hold_mods(const Path& mods, const std::optional<Path>& paks) {
    auto held = Folder::open(mods);
    if (!held) return io_error_at(mods, held.error());
    MARL_TRY(check_mods_place(mods, paks));
    MARL_TRY(confirm_mods(mods, *held));
    return *std::move(held);
}

std::optional<marl::GameChangesPermit> permit_mods_changes(const Folder& mods) {
    auto permit = marl::GameChangesPermit::make(mods);
    if (!permit) return std::nullopt;
    return *std::move(permit);
}

LibraryResult<> confirm_mods(const Path& mods, const Folder& held) {
    // The checks went by the name: they were of the held folder only while the name still leads there.
    const auto standing = file_info(mods);
    const auto identity = held.identity();
    if (!standing || !identity || standing->identity != *identity) return library_error(moved_folder_error(mods));
    return {};
}

LibraryResult<> check_mods_place(const Path& mods, const std::optional<Path>& paks) {
    const std::optional<Path> around = paks_around(mods);
    for (const std::optional<Path>& game : {paks, around}) {
        if (!game || !is_folder(*game) ||
            (in_paks_or_outside_game(mods, *game) && in_paks_or_outside_game_by_identity(mods, *game))) {
            continue;
        }
        const std::string folder = path_text(mods);
        // The Paks folder itself is neither in Paks nor outside the game.
        const auto standing = file_info(mods);
        const auto game_paks = file_info(*game);
        if (standing && game_paks && standing->identity == game_paks->identity) {
            return library_conflict(
                "mods-est-paks",
                format("{} est le dossier Paks du jeu : ~mods se met dans Paks ou hors du jeu", folder), {folder});
        }
        return library_conflict(
            "mods-dans-le-jeu",
            format("{} est dans le dossier du jeu, hors de Paks : ~mods se met dans Paks ou hors du jeu", folder),
            {folder});
    }
    return {};
}

std::string temporary_of(std::string_view name) { return std::string(name) + std::string(copy_suffix); }

bool container_in_place(const Path& mods, const InstallMarker& marker, std::string_view container) {
    const bool files_stand = std::ranges::all_of(container_extensions, [&](std::string_view extension) {
        const std::string name = std::string(container) + std::string(extension);
        const auto info = link_info(mods / to_path(name));
        if (!marker.claims(name) || !info || info->kind != FileKind::File) return false;
        // A file cut or grown by hand, or copied over by another tool, is no longer what was placed.
        const auto placed = marker.octets.find(name);
        return placed == marker.octets.end() || placed->second == info->size;
    });
    if (!files_stand) return false;
    // The table of contents, small beside the data, is read too: the game loads none that does not read, and one
    // changed in place is no longer what was placed. Its size is the placed one, where the marker records it, and no
    // more than any of ours otherwise, so that the read is bounded.
    const std::string toc = std::string(container) + ".utoc";
    const auto size = marker.octets.find(toc);
    const auto bytes = read_file(mods / to_path(toc), size != marker.octets.end() ? size->second : max_toc_bytes);
    if (!bytes || !marl::iostore::parse_toc(*bytes)) return false;
    const auto placed = marker.empreintes.find(toc);
    return placed == marker.empreintes.end() || placed->second == marl::fnv1a(*bytes);
}

bool registry_in_place(const Path& mods, const InstallMarker& marker) {
    return container_in_place(mods, marker, registry_container_name);
}

LibraryFailure interrupted_switch_error() {
    return library_conflict(
        "installation-interrompue",
        "une installation ou une désinstallation change ~mods, ou a été coupée : la prochaine la finit");
}

bool stands_as_folder(const Path& path) {
    const auto info = link_info(path);
    return info && info->kind == FileKind::Folder;
}

bool stands_as_folder(const Folder& folder, std::string_view name) {
    const auto info = folder.info(name);
    return info && info->kind == FileKind::Folder;
}

std::vector<std::string> movable_claims(const Folder& mods, std::span<const std::string> names) {
    std::vector<std::string> movable;
    for (const std::string& name : names) {
        if (!stands_as_folder(mods, name) && !stands_as_folder(mods, temporary_of(name))) {
            movable.push_back(name);
        }
    }
    return movable;
}

std::vector<std::string> marker_temporaries() { return {marker_temporary(), waiting_marker()}; }

LibraryResult<> refuse_folder_at_marker_temporaries(const Path& mods) {
    for (const std::string& name : marker_temporaries()) {
        const Path held = mods / to_path(name);
        if (stands_as_folder(held)) return library_error(marl::named(held, folder_in_the_way()));
    }
    return {};
}

marl::FileSet mods_file_set(std::span<const std::string> names) { return file_set_waiting_at(names, waiting_marker()); }

LibraryResult<File> lock_mods(const Folder& mods, std::string busy) {
    const Path lock_file = mods / mods_lock_name;
    // An empty folder makes room for the lock; one that holds anything is somebody's, which no lock can be taken in.
    if (stands_as_folder(mods, mods_lock_name) &&
        !list_folder(mods.reach(mods_lock_name)).value_or(std::vector<Path>()).empty()) {
        return io_error_at(lock_file, folder_in_the_way());
    }
    auto lock = marl::lock_folder(mods, mods_lock_name);
    if (!lock) return io_error_at(lock_file, lock.error());
    if (!*lock) return library_conflict("installation-en-cours", std::move(busy));
    return **std::move(lock);
}

bool mods_lock_held(const Path& mods, const std::optional<Path>& paks) {
    if (!is_folder(mods)) return false;
    const auto held = hold_mods(mods, paks);
    if (!held) return false;
    const auto standing = held->info(mods_lock_name);
    if (!standing || standing->kind != FileKind::File) return false;
    const auto permit = permit_mods_changes(*held);
    const auto lock = marl::lock_folder(*held, mods_lock_name);
    return lock && !*lock;
}

LibraryResult<Recovery> recover_mods(const Folder& mods) {
    const auto marker = read_install_marker(mods);
    if (!marker) return Recovery::nothing;
    MARL_TRY(refuse_folder_at_marker_temporaries(mods.path()));
    const marl::FileSet set = set_to_recover(mods, movable_claims(mods, switch_claims(mods, *marker)));
    const bool interrupted = marl::file_set_state(mods, set) == marl::SetState::Interrupted;
    const bool left_over = std::ranges::any_of(set_temporary_names(set),
                                               [&](const std::string& name) { return is_present(mods, name); }) ||
                           is_present(mods, marker_temporary());
    if (const auto recovered = marl::recover_file_set(mods, set); !recovered) return recovery_error(recovered.error());
    // A marker killed before its move into place, outside any switch: the one that stands is the last one whole.
    if (const auto removed = remove_if_present(mods, marker_temporary()); !removed) {
        return io_error_at(mods.path() / to_path(marker_temporary()), removed.error());
    }
    MARL_TRY(narrow_claims(mods));
    return interrupted ? Recovery::finished : left_over ? Recovery::undone : Recovery::nothing;
}

bool left_unmarked(const Folder& mods) {
    return !read_install_marker(mods) && (is_present(mods, mods_lock_name) || is_present(mods, marker_temporary()));
}

bool holds_only_leftovers(const Folder& mods) {
    const auto entries = mods.list();
    const auto is_leftover = [](std::string_view name) { return name == mods_lock_name || name == marker_temporary(); };
    return entries && !entries->empty() && std::ranges::all_of(*entries, is_leftover) && left_unmarked(mods);
}

IoResult<> leave_mods(Folder mods, File lock, bool made_by_us) {
    MARL_TRY(remove_if_present(mods, install_marker_name));
    MARL_TRY(release_mods(mods, std::move(lock)));
    if (!made_by_us) return {};
    // The very folder that was held, wherever it lies now: another put at its name stays. Let go first, as Windows
    // removes no folder that is held open.
    const auto parent = mods.parent();
    const auto identity = mods.identity();
    const std::string name = path_text(mods.path().filename());
    { const Folder released = std::move(mods); }
    if (!parent || !identity) return {};
    // ~mods itself goes from the folder that holds it, the game's Paks folder.
    const auto permit = permit_mods_changes(*parent);
    const auto standing = parent->info(name);
    if (standing && standing->kind == FileKind::Folder && standing->identity == *identity) {
        std::ignore = parent->remove_empty_folder(name);
    }
    return {};
}

IoResult<> release_mods(const Folder& mods, File lock) {
    // The first marker of an install that was killed before it stood.
    MARL_TRY(remove_if_present(mods, marker_temporary()));
    // Removed while held, so that no other process takes a lock file that is on its way out.
    MARL_TRY(remove_if_present(mods, mods_lock_name));
    { const File released = std::move(lock); }
    return {};
}

void settle_failed_install(Folder mods, File lock, bool made_now) {
    // What a recovery that failed left is for the next one, whole: the marker that waits for a switch above all.
    if (!recover_mods(mods)) return;
    const auto marker = read_install_marker(mods);
    if (marker && marker->damage) return;
    if (marker && !marker->inconnus.empty()) {
        std::ignore = release_mods(mods, std::move(lock));
        return;
    }
    if (marker) {
        const marl::FileSet set = mods_file_set(marker->fichiers);
        std::vector<std::string> ours = set_temporary_names(set);
        ours.insert(ours.end(), marker->fichiers.begin(), marker->fichiers.end());
        if (std::ranges::any_of(ours, [&](const std::string& name) { return is_present(mods, name); })) return;
    }
    std::ignore = leave_mods(std::move(mods), std::move(lock), marker ? marker->cree : made_now);
}

std::optional<std::string> recover_mods_at_start(const std::optional<Path>& mods, const std::optional<Path>& paks) {
    if (!mods || !is_folder(*mods)) return std::nullopt;
    auto opened = Folder::open(*mods);
    if (!opened) return std::nullopt;
    Folder held = *std::move(opened);
    const auto permit = permit_mods_changes(held);
    const bool marked = read_install_marker(held).has_value();
    if (!marked && !left_unmarked(held)) return std::nullopt;
    const bool only_leftovers = holds_only_leftovers(held);
    if (const auto placed = check_mods_place(*mods, paks); !placed) return placed.error().message;
    if (const auto confirmed = confirm_mods(*mods, held); !confirmed) return confirmed.error().message;
    auto lock = lock_mods(held, "");
    if (!lock) return std::nullopt;
    if (!marked) {
        if (left_unmarked(held)) std::ignore = leave_mods(std::move(held), *std::move(lock), only_leftovers);
        return std::nullopt;
    }
    const auto recovered = recover_mods(held);
    if (!recovered) return recovered.error().message;
    // What an install undone before its first switch, or an uninstall cut short after its own, leaves.
    if (const auto marker = read_install_marker(held);
        marker && !marker->damage && marker->fichiers.empty() && marker->inconnus.empty()) {
        std::ignore = leave_mods(std::move(held), *std::move(lock), marker->cree);
    }
    switch (*recovered) {
        case Recovery::finished: return "installation ou désinstallation interrompue, finie";
        case Recovery::undone: return "installation ou désinstallation interrompue, défaite";
        case Recovery::nothing: break;
    }
    return std::nullopt;
}

}  // namespace brix::app

#include "brix-app/library/uninstall.hpp"

#include "brix-app/library/marker.hpp"
#include "marl-base/file.hpp"

namespace brix::app {
namespace {

/// Goes by the marker as it is now, which a failed install may have widened, and disowns only what is really gone.
void withdraw_registry(const Path& mods, InstallMarker before) {
    if (const auto now = read_install_marker(mods)) before.fichiers = now->fichiers;
    for (const std::string& name : tables_of_contents_first(before.fichiers)) {
        if (is_registry_file(name) && remove_claimed_file(mods, name)) std::erase(before.fichiers, name);
    }
    std::ignore = write_install_marker(mods, before);
}

}  // namespace

LibraryResult<Json> uninstall_from_game(const Path& mods) {
    if (is_game_running()) {
        return library_conflict(game_running_uninstall_code, "le jeu tourne : ferme-le avant de désinstaller");
    }
    std::ignore = remove_file(with_suffix(mods / install_marker_name, ".tmp"));  // of a write that was cut short
    const auto marker = read_install_marker(mods);
    if (!marker) return Json::object({{"retires", 0}});

    size_t count = 0;
    for (const std::string& name : tables_of_contents_first(marker->fichiers)) {
        const auto removed = remove_claimed_file(mods, name);
        if (!removed) {
            const std::string& cause = removed.error().text();
            return library_failure("suppression", format("{} : {}", name, cause), {name, cause});
        }
        count += *removed ? 1 : 0;
    }
    if (const auto removed = remove_file(mods / install_marker_name); !removed) {
        return detailed_library_failure("liste", "liste", removed.error().text());
    }
    if (marker->cree) std::ignore = remove_empty_folder(mods);
    return Json::object({{"retires", count}});
}

LibraryResult<Json> post_uninstall(const std::optional<Path>& mods) {
    MARL_TRY(const auto lock, take_install_lock("installation en cours"));
    if (!mods) return unknown_mods_error();
    return uninstall_from_game(*mods);
}

std::optional<std::string> refresh_install_after_game_update(const InstalledGame& game, StageLibrary& library,
                                                             const Path& brix_exe, const HoldBuilds& hold_builds) {
    if (!game.mods_dir || !game.game_build) return std::nullopt;
    const auto marker = read_install_marker(*game.mods_dir);
    if (!marker || marker->build == *game.game_build || !marker->claims_registry() || is_game_running()) {
        return std::nullopt;
    }

    const std::string update =
        format("jeu mis à jour ({} → {})", marker->build.as_string().value_or("inconnue"), *game.game_build);
    const auto installed = install_into_game(game, library, brix_exe, hold_builds);
    if (installed) return update + " : registre refait";
    withdraw_registry(*game.mods_dir, *marker);
    return format("{} : registre retiré, à refaire ({})", update, installed.error().message);
}

}  // namespace brix::app

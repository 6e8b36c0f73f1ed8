/*
 * Checks the installed game, makes the type mappings that its packages are read with, and guards
 * its folders. ensure_usmap finds the executable from the Paks folder, has the mappings written
 * and then clears out those of other builds; require_game later only checks that the folder and
 * the file stand, and makes nothing. The name of a derived file carries the build's number, which
 * usmap_matches_build reads back from its end.
 */
#include "brix-app/library/game.hpp"

#include <algorithm>
#include <tuple>

#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/platform/desktop.hpp"
#include "marl-base/platform/game_guard.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/game_folder.hpp"
#include "marl-mappings/scan.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix::app {
namespace {

// Shared by the name that derived_usmap_path gives and the filter of remove_other_usmaps: if the
// two differed, files of earlier builds would never be removed.
constexpr std::string_view usmap_prefix = "MARL-";

/// Paks lies in Content, which lies beside Binaries.
std::optional<Path> find_game_executable(const Path& paks) {
    // A path that ends with a separator has an empty filename, so it takes one more step up:
    // "G/Content/Paks/" gives "G/Content/Paks", then "G/Content", just as "G/Content/Paks" does in
    // one.
    const Path content = (paks.has_filename() ? paks : paks.parent_path()).parent_path();
    const Path executable = content.parent_path() / "Binaries" / "Win64" / "marl.exe";
    // A bare "Paks" leaves content empty, and the executable would then be looked for from the
    // working directory; the test on the name rules that out.
    return content.has_filename() && is_file(executable) ? std::optional(executable) : std::nullopt;
}

/// Those of earlier builds, and what an interrupted start left behind. Under the lock that every writer of the folder
/// holds while it writes (`write_usmap`), so that a temporary file that stands is no live writer's.
void remove_other_usmaps(const Path& kept) {
    const auto folder = Folder::open(kept.parent_path());
    if (!folder) return;
    // The wait is bounded. Without the lock nothing is removed, and the old files just stay.
    auto lock = wait_for_folder_lock(*folder, folder_lock_name, file_writer_wait_s);
    if (!lock || !*lock) return;
    for (const std::string& name : folder->list().value_or(std::vector<std::string>())) {
        const bool is_ours =
            name.starts_with(usmap_prefix) && (name.ends_with(".usmap") || name.ends_with(".usmap.part"));
        if (is_ours && to_path(name) != kept.filename()) std::ignore = folder->remove(name);
    }
    let_go_of_folder_lock(*folder, folder_lock_name, **std::move(lock));
}

}  // namespace

// The checks go from the game to its mappings, so a missing Paks folder is told first. The paths
// are known to stand only at the moment of the check: nothing holds them there afterwards.
LibraryResult<GameFiles> require_game(const InstalledGame& game) {
    if (!game.paks_dir || !is_folder(*game.paks_dir)) {
        return library_conflict("jeu-introuvable", "jeu introuvable : dossier Paks absent");
    }
    if (!game.usmap_path) {
        return library_conflict("usmap-sans-version",
                                "version du jeu inconnue : impossible de savoir quel fichier .usmap employer");
    }
    if (!is_file(*game.usmap_path)) {
        const std::string expected = path_text(*game.usmap_path);
        return library_conflict(
            "usmap-absent",
            format("le fichier .usmap qui décrit ta version du jeu n'est pas encore fabriqué sur ce PC (attendu : {})",
                   expected),
            {expected});
    }
    return GameFiles{*game.paks_dir, *game.usmap_path};
}

Path derived_usmap_path(std::string_view build) {
    return app_data_dir() / "usmap" / to_path(format("{}{}.usmap", usmap_prefix, build));
}

void ensure_usmap(const InstalledGame& game) {
    if (environment_path("BRIX_USMAP") || !game.paks_dir || !game.usmap_path) return;
    if (is_file(*game.usmap_path)) {
        // Mappings that read end the call here, and files of other builds are left alone.
        if (uasset::read_schema_file(*game.usmap_path)) return;
        // One that was cut short would fail every build: it goes, and is made again as a missing one is.
        std::ignore = remove_file(*game.usmap_path);
    }

    const auto executable = find_game_executable(*game.paks_dir);
    if (!executable) {
        println("  usmap        exe du jeu introuvable près de {} : .usmap non fabriqué", path_text(*game.paks_dir));
        return;
    }
    const auto scan = mappings::write_usmap_file(*executable, *game.usmap_path);
    if (!scan) {
        eprintln("  usmap        impossible à fabriquer depuis {} : {}", path_text(*executable), scan.error().text());
        return;
    }
    println("  usmap        fabriqué depuis {} ({} classes, {} structures, {} énumérations)", path_text(*executable),
            scan->class_count, scan->struct_count, scan->enum_count);
    // Reached only after the new file is written, so a failed attempt leaves the earlier ones in
    // place.
    remove_other_usmaps(*game.usmap_path);
}

LibraryResult<> usmap_matches_build(const Path& usmap, const std::optional<std::string>& build) {
    constexpr size_t min_build_digits = 6;
    const std::string stem = path_text(usmap.stem());
    // Searching backwards for the first character that is no digit gives the start of the final
    // run of digits: "MARL-1234567" gives "1234567", and a stem made of digits alone is taken
    // whole.
    const std::string digits(std::find_if_not(stem.rbegin(), stem.rend(), is_digit).base(), stem.end());
    // A short run, such as the 2 of "custom-2", is not taken for a build number. An unknown build
    // refuses nothing.
    if (!build || digits.size() < min_build_digits || digits == *build) return {};
    return library_conflict(
        "usmap-version",
        format("le fichier .usmap est fait pour la version {} du jeu, qui est en version {} : il faut le refaire",
               digits, *build),
        {digits, *build});
}

bool is_game_running() {
    return std::ranges::any_of(running_programs(), [](std::string_view name) {
        return equals_ignoring_case(name, "marl-win64-shipping.exe") || equals_ignoring_case(name, "marl.exe");
    });
}

void guard_game(const std::optional<Path>& paks, const std::optional<Path>& mods) {
    std::vector<Path> found;
    if (paks && is_folder(*paks)) found.push_back(*paks);
    if (mods) {
        // The mods folder need not exist yet, so the nearest folder that stands is taken: with no
        // "~mods" in "G/Content/Paks", the climb stops at "Paks". It ends at the root at the
        // latest.
        Path standing = *mods;
        while (!is_folder(standing) && standing.has_relative_path()) standing = standing.parent_path();
        if (const auto around = marl::iostore::paks_folder_around(standing); around && *around)
            found.push_back(**around);
    }
    // Both arguments may lead to the same folder, which is then passed to the guard twice.
    for (const Path& one : found) {
        // The whole install, where it lies in one; else the Paks folder alone.
        const Path game = marl::iostore::game_folder_around(one).value_or(std::nullopt).value_or(one);
        std::ignore = marl::guard_game_folder(game, game);
    }
}

}  // namespace brix::app

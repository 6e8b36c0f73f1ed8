/*
 * Lays out the small part of a Steam library that records one installed game: a list of library
 * folders and the game's manifest, both written under steamapps.
 */
#include "standin/game/steam.hpp"

#include "marl-base/file.hpp"

namespace standin {

using namespace marl;

namespace {

constexpr std::string_view app_id = BRIX_STEAM_APP_ID;
constexpr std::string_view install_folder = "Marl";

/// A library on a drive that is no longer there.
constexpr std::string_view library_folders = R"("libraryfolders"
{
    "1"
    {
        "path"  "Q:\\SteamLibrary"
        "label" ""
    }
}
)";

// Filled in by marl::format, so the doubled braces come out single. library_folders is written as
// it stands and needs no doubling.
constexpr std::string_view manifest = R"("AppState"
{{
    "appid"      "{}"
    "name"       "Stand-in game"
    "installdir" "{}"
    "buildid"    "{}"
}}
)";

}  // namespace

Result<Path> write_steam_tree(const Path& steam) {
    const Path apps = steam / "steamapps";
    MARL_TRY(create_folders(apps));
    MARL_TRY(replace_file(apps / "libraryfolders.vdf", library_folders));
    MARL_TRY(replace_file(apps / to_path(marl::format("appmanifest_{}.acf", app_id)),
                          marl::format(manifest, app_id, install_folder, game_build)));
    // Named here but not created. It ends in the same install_folder that the manifest gives as
    // installdir.
    return apps / "common" / to_path(install_folder);
}

}  // namespace standin

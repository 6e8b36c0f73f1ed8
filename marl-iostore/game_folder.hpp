#pragma once

#include <optional>
#include <string_view>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// Where an installed game keeps its containers, and what lies outside it: nothing of ours is ever written among the
// game's own files.

namespace marl::iostore {

/// The folder of the installed game that holds `path`, which must exist: the one above the first "Content/Paks" on its
/// way, or the one above that when Steam installed it there (".../steamapps/common/{folder}/{game}/Content/Paks").
/// None when there is no such folder. The same folder whichever path leads to `path`: one through a mount or a drive
/// made for a folder of the game, whose names stop there, is taken as the other path that leads there and reaches
/// Steam's install folder, or that names the game at all.
[[nodiscard]] Result<std::optional<Path>> game_folder_around(const Path& path);

/// The Paks folder of the installed game that holds `folder`, which must exist: the first "Content/Paks" on its way,
/// or else the "Content/Paks" of the first folder on its way that has one (the game's own folder), or of a folder in
/// Steam's install folder of the game. None when there is no such folder. Through a mount, as `game_folder_around`.
[[nodiscard]] Result<std::optional<Path>> paks_folder_around(const Path& folder);

/// A writer's refusal of an output that lies in a game, in its own words: "{output} : {words}", where "{}" in the words
/// names the game's folder, so that the user sees which output was refused and which game it lies in.
struct OutputRefusal {
    Path output;             ///< as the command line names it, which may lead elsewhere than the folder checked
    std::string_view words;  ///< "la route s'écrit hors du dossier du jeu {}"
};

/// The refusal of an output in the game whose folder is `game`.
[[nodiscard]] Failure refuse_output_in_game(const OutputRefusal& refusal, const Path& game);

/// Fails with `refusal` when `folder`, which need not exist, lies in the game's folder, or in its Paks folder when that
/// is not in an installed game's Content folder. The Paks folder must exist.
[[nodiscard]] Result<> check_outside_game(const Path& folder, const Path& paks, const OutputRefusal& refusal);

/// Where a folder lies in the game, judged on the folders themselves.
enum class GamePlace {
    outside,  ///< none of the game's folders is on its way
    paks,     ///< the Paks folder itself
    in_paks,  ///< strictly inside the Paks folder
    in_game,  ///< the game's folder, or a folder of it outside Paks
};

/// The rule of `check_outside_game` by the folders rather than their paths, which a mounted folder (a bind mount, a
/// volume mounted on a folder) makes another way to: the nearest existing folder on the way up from `folder`, which
/// need not exist, that is by identity the Paks folder, a folder above it up to the game's own folder, or the game's
/// own, decides. Failing that, where the system tells its mounts (Linux), the nearest existing folder decides by the
/// place it has on its volume: one in the Paks folder's place there, or in the game's, whatever folder of the game is
/// mounted where, lies in the game; so does one on a volume mounted in the game. Where the mounts cannot be read, the
/// folders on the way decide alone. Outside when the Paks folder does not exist.
[[nodiscard]] GamePlace game_place_by_identity(const Path& folder, const Path& paks);

/// Fails with `refusal` unless `game_place_by_identity` finds `folder` outside the game: the rule that
/// `check_outside_game` applies to a path, for one of the game's folders mounted a second time elsewhere.
[[nodiscard]] Result<> check_not_mounted_from_game(const Path& folder, const Path& paks, const OutputRefusal& refusal);

/// The rule of every writer: fails with `refusal` when `folder`, which need not exist, lies in the game that `paks`
/// names, when given, or in a game found around the folder itself (`paks_folder_around` of the nearest folder that
/// stands on its way, links, mounts and ".." resolved), by its path and by the folders themselves
/// (`check_outside_game`, `check_not_mounted_from_game`). So a writer that is given no game, or another game than the
/// one it writes into, writes into none.
[[nodiscard]] Result<> check_written_outside_game(const Path& folder, const std::optional<Path>& paks,
                                                  const OutputRefusal& refusal);

}  // namespace marl::iostore

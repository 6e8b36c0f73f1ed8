#pragma once

// The generated game: everything that the programs read of the real one, under the same names, in a Steam tree.
//
//     MARL_TRY(const auto installed, write_game(describe_game(), folder));
//     MARL_TRY(const auto index, GameIndex::load(installed.paks));
//
// A test may start from an empty `Game` and add the few packages it needs, or remove one from the whole game.

#include "marl-base/path.hpp"
#include "standin/cook/package.hpp"
#include "standin/game/steam.hpp"

namespace standin {

/// A file that is not in a container.
struct LooseFile {
    std::string path;  ///< From the folder that holds "Content": "Binaries/Win64/marl.exe".
    Bytes bytes;
};

inline constexpr std::string_view executable_path = "Binaries/Win64/marl.exe";

struct Game {
    std::vector<Package> packages{};  ///< Shipped in the first containers.
    std::vector<Package> patches{};   ///< Shipped in the last container, which overrides the others.
    std::vector<LooseFile> files{};

    void add(Package package) { packages.push_back(std::move(package)); }
    /// The version of a package that the game would load; null when it has none.
    [[nodiscard]] Package* find(std::string_view path);
    /// Removes every version of a package.
    void remove(std::string_view path);
};

struct InstalledGame {
    Path program_files;  ///< Holds the "Steam" folder.
    Path paks;
    Path usmap;
    Path executable;  ///< Where it is, in a game that has one.
};

/// The path of a package's file without its extension: "/Game/" is the game's own content, "/Engine/" the engine's.
[[nodiscard]] std::string content_path(std::string_view package_path);

/// The types of the files in types/, all taken together.
[[nodiscard]] const Result<Types>& game_types();

/// The program, which holds the native ones of these types among decoys, padding and `filler_size` bytes of filler.
[[nodiscard]] Bytes game_executable(size_t filler_size = 64 * 1024);

/// The whole game.
[[nodiscard]] Game describe_game();

/// Cooks the packages and the Blueprints of `game_types`, and writes the tree in `folder`: always the same bytes.
[[nodiscard]] Result<InstalledGame> write_game(const Game& game, const Path& folder);

/// Writes a container of these packages, which may only import what the game has. The folder is made if need be.
[[nodiscard]] Result<> write_mod(const Path& folder, std::string_view name, const std::vector<Package>& packages);

/// `standin game DIR [--exe-size MB]`: writes the whole game and prints where its parts are, as environment variables.
[[nodiscard]] Result<> play_game(std::span<const std::string> arguments);

}  // namespace standin

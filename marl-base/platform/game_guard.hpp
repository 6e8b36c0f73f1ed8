#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// The game's folders are not ours: once a program knows them, no call of the file layer creates, replaces, moves,
// locks or removes anything inside them, by whatever path it is reached (a link, a mount of a folder of the game, a
// ".."). Each changing call of the file layer asks `refuse_change_in` or `refuse_change_at` first, so that no reader or
// writer of either program can go around the rule. The one exception is a folder that a caller is let to change for a
// while (`GameChangesPermit`): Stagewright's own files in `~mods`, during an install or an uninstall.

namespace marl {

class Folder;

/// Guards `folder`, which must exist, and everything below it from now on, as a folder of the game at `game` (which
/// the refusals name). Its identity, and on Linux its place on its volume and those of the volumes mounted in it, are
/// taken once, here.
[[nodiscard]] IoResult<> guard_game_folder(const Path& folder, const Path& game);

/// The folders guarded, in the order they were guarded.
[[nodiscard]] std::vector<Path> guarded_folders();

/// Guards nothing any more; for tests, and for a program that learns another game.
void drop_game_guard();

/// The game whose guarded folder holds the held `folder`, or is it: by the identity of the folder and of each folder
/// above it, and on Linux by its place on its volume, so that a folder of the game mounted elsewhere is the game's.
[[nodiscard]] std::optional<Path> game_holding(const Folder& folder);
/// The same, of the folder that `path` leads to, or else of the folder that a file at `path` lies in (its nearest
/// folder that stands), "..", links and mounts resolved.
[[nodiscard]] std::optional<Path> game_holding(const Path& path);

/// Fails with `in_the_game_error` when a change in `folder`, or of `name` in it, is in the game and not permitted.
/// The caller names the path (`in_writing_to`).
[[nodiscard]] IoResult<> refuse_change_in(const Folder& folder, std::string_view name = {});
/// The same, of a change at `path`: the folder it lies in, and a folder that stands at `path` itself.
[[nodiscard]] IoResult<> refuse_change_at(const Path& path);

/// Lets this thread change what the folder `folder` itself holds, though it lies in the game, for the life of the
/// value: not what its folders hold, nor the folder itself.
class GameChangesPermit {
public:
    [[nodiscard]] static IoResult<GameChangesPermit> make(const Folder& folder);
    GameChangesPermit(GameChangesPermit&& other) noexcept : identity_(std::exchange(other.identity_, std::nullopt)) {}
    GameChangesPermit& operator=(GameChangesPermit&& other) noexcept {
        std::swap(identity_, other.identity_);
        return *this;
    }
    ~GameChangesPermit();

private:
    explicit GameChangesPermit(std::array<uint64_t, 2> identity) : identity_(identity) {}
    std::optional<std::array<uint64_t, 2>> identity_;
};

}  // namespace marl

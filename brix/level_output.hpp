#pragma once

// What the commands that write a container for the game share.

#include <vector>

#include "brix/command.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/game_guard.hpp"
#include "marl-iostore/game_folder.hpp"

namespace brix {

/// The arguments that are neither an option ("--…") nor the one after an option that `takes_value` names, in order.
/// One of the command's `options` written with "=" and its value is refused (`joined_value_error`).
[[nodiscard]] Result<std::vector<Path>> positional_paths(Arguments arguments,
                                                         bool (*takes_value)(std::string_view option),
                                                         std::span<const std::string_view> options);

/// The argument after the first `option`; none when there is no such option, or nothing after it.
[[nodiscard]] std::optional<std::string> first_option_value(Arguments arguments, std::string_view option);

/// The id becomes part of file and object names, so it holds only ASCII letters and digits.
[[nodiscard]] Result<> check_level_id(std::string_view id, size_t max_size = SIZE_MAX);

/// The rule of every command that writes: its output folder lies outside the game that `paks` names and outside any
/// game around the folder itself (`iostore::check_written_outside_game`), refused in the command's own words, which
/// name the game's folder where they hold "{}", after the output as the command line names it, `named`.
[[nodiscard]] inline Result<> check_output_outside_game(const Path& folder, const std::optional<Path>& paks,
                                                        std::string_view refusal, const Path& named) {
    return iostore::check_written_outside_game(folder, paks, {named, refusal});
}
[[nodiscard]] inline Result<> check_output_outside_game(const Path& folder, const std::optional<Path>& paks,
                                                        std::string_view refusal) {
    return check_output_outside_game(folder, paks, refusal, folder);
}

/// A folder that the guard of the game's folders refused to make (`marl-base/platform/game_guard.hpp`), as when a
/// parent of the path checked turned into a link into the game meanwhile, is refused in the command's own words, as
/// its check refuses the game.
[[nodiscard]] inline Result<MadeFolders> made_outside_game(IoResult<MadeFolders> made, const Path& output,
                                                           std::string_view refusal) {
    if (made) return *std::move(made);
    if (made.error().code != make_error_code(OwnError::in_the_game))
        return std::unexpected(ReadError(std::move(made.error())));
    return iostore::refuse_output_in_game({output, refusal}, game_holding(output).value_or(output));
}

/// The names of the members of `set`, which its replacement writes.
[[nodiscard]] std::vector<std::string> member_names(const FileSet& set);

using iostore::check_outside_game;
using iostore::game_folder_around;

/// Before the container at `utoc` is read: a switch of its set that a killed writer left in its folder is finished, as
/// the next writer would, where this reader can take the folder's lock; the journal makes the new set the committed
/// one. Where another process holds the lock, or none can be taken there, the refusal says what will finish it; inside
/// a game's guarded folders, where nothing is written, that a copy of the folder outside the game is finished.
[[nodiscard]] Result<> finish_cut_container_switch(const Path& utoc);

/// In each folder that the commands write containers into.
inline constexpr std::string_view output_lock_name = ".brix-verrou";

/// What a command that replaces `set` in its output folder under `lock_output_folder` writes or removes there: the
/// members, their temporary files, the journal of their switch and the lock.
[[nodiscard]] std::vector<std::string> output_folder_names(const FileSet& set);

/// Taken for the whole run by each command that writes containers into `folder`, which must exist, so that two runs
/// never write one container set. Fails at once when another process holds it.
[[nodiscard]] Result<File> lock_output_folder(const Folder& folder);

/// The folder that `output` leads to now, held for the run and named by its canonical path, which is the one to check:
/// every file of the run is made, moved and removed there, whatever `output` or its parents lead to later.
[[nodiscard]] Result<Folder> hold_output_folder(const Path& output);

[[nodiscard]] constexpr double megabytes(uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace brix

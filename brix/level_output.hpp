#pragma once

// What the commands that write a container for the game share.

#include <vector>

#include "brix/command.hpp"
#include "marl-base/platform/filesystem.hpp"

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

/// The folder of the installed game that holds `path`, which must exist: the one above the first "Content/Paks" on its
/// way, or the one above that when Steam installed it there (".../steamapps/common/{folder}/{game}/Content/Paks").
/// None when there is no such folder.
[[nodiscard]] Result<std::optional<Path>> game_folder_around(const Path& path);

/// Fails with `refusal` when `folder`, which need not exist, lies in the game's folder, or in its Paks folder when that
/// is not in an installed game's Content folder. The Paks folder must exist.
[[nodiscard]] Result<> check_outside_game(const Path& folder, const Path& paks, std::string_view refusal);

/// In each folder that the commands write containers into.
inline constexpr std::string_view output_lock_name = ".brix-verrou";

/// Taken for the whole run by each command that writes containers into `folder`, which must exist, so that two runs
/// never write one container set. Fails at once when another process holds it.
[[nodiscard]] Result<File> lock_output_folder(const Path& folder);

[[nodiscard]] constexpr double megabytes(uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace brix

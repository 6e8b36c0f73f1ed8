#pragma once

#include <string_view>
#include <system_error>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// The file layer's own refusals, where no call to the system failed. Their category tells them from the system's
// errors whatever their words, and each compares equal to the system's condition that it is like.

namespace marl {

enum class OwnError {
    not_a_plain_file = 1,  ///< a folder, a pipe, a device or a link where a plain file is opened
    folder_in_the_way,     ///< a folder where a file of ours is to be written
    in_the_game,           ///< a change inside a folder of the game (platform/game_guard.hpp)
};

inline constexpr std::string_view not_a_plain_file_words = "pas un fichier ordinaire";
inline constexpr std::string_view folder_in_the_way_words = "un dossier, pas un fichier";

[[nodiscard]] const std::error_category& own_error_category();
[[nodiscard]] inline std::error_code make_error_code(OwnError error) {
    return {static_cast<int>(error), own_error_category()};
}

/// "pas un fichier ordinaire", like an invalid argument.
[[nodiscard]] IoError not_a_plain_file_error();
/// A folder where a file of ours must stand, "un dossier, pas un fichier", like the system's "is a directory".
[[nodiscard]] IoError folder_in_the_way();

/// "rien ne s'écrit dans le dossier du jeu {game}", like a permission denied.
[[nodiscard]] IoError in_the_game_error(const Path& game);

}  // namespace marl

template <>
struct std::is_error_code_enum<marl::OwnError> : std::true_type {};

/*
 * Gives the file layer's refusals a `std::error_code` category of their own and builds the
 * matching `IoError` values. A code made from `OwnError` leads to the single category object,
 * which supplies its words and the standard condition it equals.
 */
#include "marl-base/own_errors.hpp"

#include <string>

namespace marl {
namespace {

struct OwnErrorCategory final : std::error_category {
    [[nodiscard]] const char* name() const noexcept override { return "marl"; }
    [[nodiscard]] std::string message(int value) const override {
        switch (static_cast<OwnError>(value)) {
            case OwnError::folder_in_the_way: return std::string(folder_in_the_way_words);
            case OwnError::in_the_game: return "rien ne s'écrit dans le dossier du jeu";
            // Takes `not_a_plain_file` and also any value outside the enum, since `message` may be
            // asked about any integer.
            default: return std::string(not_a_plain_file_words);
        }
    }
    // This mapping makes a comparison such as `code == std::errc::is_a_directory` hold for
    // `folder_in_the_way`, though the category differs from the system's.
    [[nodiscard]] std::error_condition default_error_condition(int value) const noexcept override {
        if (static_cast<OwnError>(value) == OwnError::folder_in_the_way) return std::errc::is_a_directory;
        if (static_cast<OwnError>(value) == OwnError::in_the_game) return std::errc::permission_denied;
        return std::errc::invalid_argument;
    }
};

}  // namespace

const std::error_category& own_error_category() {
    // Categories compare by address, so every code must refer to this one object.
    static const OwnErrorCategory category;
    return category;
}

IoError not_a_plain_file_error() { return {OwnError::not_a_plain_file, std::string(not_a_plain_file_words)}; }

IoError folder_in_the_way() { return {OwnError::folder_in_the_way, std::string(folder_in_the_way_words)}; }

IoError in_the_game_error(const Path& game) {
    return {OwnError::in_the_game, "rien ne s'écrit dans le dossier du jeu " + path_text(game), true};
}

}  // namespace marl

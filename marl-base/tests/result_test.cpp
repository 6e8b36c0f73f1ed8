/*
 * Checks the French wording io_error gives to system errors: a fixed phrase for each listed
 * condition and a numbered fallback for an unknown one.
 */
#include "marl-base/result.hpp"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(IoWords, AreOurOwnForEveryErrorOfTheSystem) {
    const std::pair<std::errc, std::string_view> cases[] = {
        {std::errc::is_a_directory, "un dossier, pas un fichier"},
        {std::errc::no_space_on_device, "disque plein"},
        {std::errc::file_too_large, "fichier trop grand"},
        {std::errc::directory_not_empty, "dossier non vide"},
        {std::errc::permission_denied, "accès refusé"},
        {std::errc::no_such_file_or_directory, "introuvable"},
    };
    for (const auto& [code, words] : cases) EXPECT_EQ(io_error(code).text(), words);
    EXPECT_EQ(io_error(std::error_code(9999, std::generic_category())).text(), "erreur système 9999");

    // Sweeps the numbers 1 to 199 to show that the library's own message never comes through and
    // that the code survives beside the text. Zero is left out because it means success.
    for (int number = 1; number < 200; ++number) {
        const std::error_code code(number, std::generic_category());
        EXPECT_NE(io_error(code).text(), code.message()) << number;
        EXPECT_EQ(io_error(code).code, code) << number;
    }
}

}  // namespace
}  // namespace marl

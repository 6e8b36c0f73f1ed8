/*
 * Passes geodata errors through the conversion that commands rely on and checks the final text:
 * input/output and network errors gain a prefix, a plain message stays as it is.
 */
#include "marl-geo/data/error.hpp"

#include <gtest/gtest.h>

namespace marl::geo {
namespace {

Result<> passed_up(GeoResult<> result) {
    // On an error this returns early, turning the GeoError into the error type of Result.
    MARL_TRY(std::move(result));
    return {};
}

TEST(GeoError, ReachesACommandInItsOwnWords) {
    const IoError missing = io_error(std::errc::no_such_file_or_directory);
    const std::pair<GeoError, std::string> cases[] = {
        {GeoError(missing), "E/S : " + missing.message},
        {GeoError(GeoError::Kind::Network, "délai dépassé"), "réseau : délai dépassé"},
        {GeoError(GeoError::Kind::Message, "voie OSM 7 introuvable"), "voie OSM 7 introuvable"},
    };
    for (const auto& [error, text] : cases) {
        const Result<> result = passed_up(std::unexpected(error));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), text);
    }
}

}  // namespace
}  // namespace marl::geo

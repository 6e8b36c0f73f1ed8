#pragma once

// Opens a built container as the game would, and says what the game would stumble on:
//
//     EXPECT_THAT(must(check_stage(game.paks, game.usmap, utoc)).faults, IsEmpty());

#include <span>
#include <string>
#include <vector>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

namespace standin {

using namespace marl;

struct Verdict {
    size_t packages = 0;
    size_t exports = 0;
    std::vector<std::string> faults;  ///< "package: what is wrong"
};

/// Checks the hash of every chunk; that the container's header lists every package with its imports; that every package
/// parses, lies where its name says and hides none of the game's; that every export is loaded once and decodes; that
/// every import resolves, in the container or in the game; that streamed data is where its package says; and that no
/// name of the host level is left. Fails only when the game, the mappings or the table of contents cannot be opened.
[[nodiscard]] Result<Verdict> check_stage(const Path& paks, const Path& usmap, const Path& utoc);

/// `standin check PAKS CONTAINER.utoc`, with the mappings of BRIX_USMAP: prints the faults, and fails if there is any.
[[nodiscard]] Result<> play_check(std::span<const std::string> arguments);

}  // namespace standin

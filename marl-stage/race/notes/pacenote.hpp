#pragma once

#include <string>
#include <vector>

namespace marl::stage {

/// One call of the co-driver, for the stretch of road from `position` to `position + length`, in metres.
struct Pacenote {
    std::vector<std::string> tokens;  ///< Words of the game's vocabulary, in the order they are said.
    double position = 0;
    double length = 0;
    bool link = false;  ///< Runs into the next call.
};

}  // namespace marl::stage

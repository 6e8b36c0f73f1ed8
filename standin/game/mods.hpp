#pragma once

// Other people's mods, as they lie in the game's "~mods" folder.

#include "standin/game/game.hpp"

namespace standin {

enum class SampleMod {
    MoreStages,   ///< "MoreStages_P" adds the track "WalesS9Dyfi" to Wales, and the place "Corsica" with its own.
    Heatwave,     ///< "Heatwave_2_P" sets the air temperature of the host's track to 35.
    BrokenTable,  ///< "BrokenTable_P" has a table of tracks that ends before its rows.
    CutShort,     ///< "CutShort_P" has lost the end of its data file.
};

[[nodiscard]] Result<> write_sample_mod(const Path& folder, SampleMod mod);

/// `standin mods DIR MOD...`, each MOD being "stages", "heatwave", "broken" or "cut".
[[nodiscard]] Result<> play_mods(std::span<const std::string> arguments);

}  // namespace standin

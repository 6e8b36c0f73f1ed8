/*
 * Builds sample mods from the game's menu tables and writes them to a folder. Each writer starts
 * from its own fresh tables, so no mod sees another's changes. A command's words come in through
 * `play_mods`, which turns each into a `SampleMod` by its position in `mod_words`, and
 * `write_sample_mod` picks the writer. The first error ends the run and is returned.
 */
#include "standin/game/mods.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "standin/game/menus.hpp"

namespace standin {
namespace {

/// In the order of `SampleMod`.
constexpr std::string_view mod_words[] = {"stages", "heatwave", "broken", "cut"};

Result<> write_more_stages(const Path& folder) {
    MenuTables tables = game_menu_tables();
    tables.add({"WalesS9Dyfi", "WalesS9Dyfi", "Wales", "Gravel", 52.66, -3.8, 8});
    tables.add({"CorsicaS1Cap", "CorsicaS1Cap", "Corsica", "Tarmac", 42.9, 9.4, 24});
    return write_mod(
        folder, "MoreStages_P",
        {tables.levels.package(), tables.tracks.package(), tables.variants.package(), tables.places.package()});
}

Result<> write_heatwave(const Path& folder) {
    MenuTable tracks = game_menu_tables().tracks;
    tracks.row("WalesS4HafrenSouth").set("OptimalAirTemperature", 35.0);
    return write_mod(folder, "Heatwave_2_P", {tracks.package()});
}

Result<> write_broken_table(const Path& folder) {
    Package tracks = game_menu_tables().tracks.package();
    tracks.exports.front().native = native_words({0, 3});  // No object Guid, then a count of rows.
    return write_mod(folder, "BrokenTable_P", {tracks});
}

Result<> write_cut_short(const Path& folder) {
    MARL_TRY(write_mod(folder, "CutShort_P", {game_menu_tables().variants.package()}));
    // The mod has to be written in full first, since this is the file that is read back and
    // halved: 1000 bytes become 500.
    const Path data_file = folder / "CutShort_P.ucas";
    MARL_TRY(const Bytes data, read_file(data_file));
    MARL_TRY(replace_file(data_file, ByteView(data).first(data.size() / 2)));
    return {};
}

}  // namespace

Result<> write_sample_mod(const Path& folder, SampleMod mod) {
    switch (mod) {
        case SampleMod::MoreStages: return write_more_stages(folder);
        case SampleMod::Heatwave: return write_heatwave(folder);
        case SampleMod::BrokenTable: return write_broken_table(folder);
        case SampleMod::CutShort: return write_cut_short(folder);
    }
    fatal("unknown sample mod");
}

Result<> play_mods(std::span<const std::string> arguments) {
    if (arguments.size() < 2) return invalid("usage", "standin mods DIR stages|heatwave|broken|cut...");
    // Mods are written as their words are read: with "stages foo", the first is already on disk
    // when "foo" fails.
    for (const std::string& word : arguments.subspan(1)) {
        // The position found is cast to the enum, so both lists must keep one order: "broken" is
        // at 2, as is `SampleMod::BrokenTable`.
        const auto* found = std::ranges::find(mod_words, word);
        if (found == std::end(mod_words)) return invalid("mod", "{}", word);
        MARL_TRY(write_sample_mod(to_path(arguments[0]), static_cast<SampleMod>(found - mod_words)));
    }
    return {};
}

}  // namespace standin

/*
 * Collects spectator formations from the crowd spawners in the host level's cells. Each cell is
 * opened in turn and each spawner's baked data becomes one setup, until there are 400. A formation
 * that breaks a limit is skipped in silence, while a spawner without its baked data, or an empty
 * result at the end, is an error for the whole read.
 */
#include "marl-stage/race/crowd/wardrobe.hpp"

#include "marl-base/quote.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view what = "garde-robe de la foule";
constexpr size_t most_setups = 400;
constexpr size_t most_elements = 64;
constexpr double farthest_element_cm = 3000;

// Missing coordinates count as 0, but an element more than 30 m out on either axis or without a
// representation is refused. The JSON is kept whole beside the position, which is converted from
// centimetres to metres.
std::optional<WardrobeElement> read_element(const Json& value) {
    const Json& translation = value["Transform"]["Translation"];
    const Vec2 position = {translation["X"].as_f64().value_or(0), translation["Y"].as_f64().value_or(0)};
    if (std::abs(position.x) > farthest_element_cm || std::abs(position.y) > farthest_element_cm) return std::nullopt;
    if (value["RepresentationId"].as_string().value_or("").empty()) return std::nullopt;
    return WardrobeElement{value, position / cm_per_m};
}

std::optional<WardrobeSetup> read_setup(const Json& spawn_data) {
    const auto tag = spawn_data["SetupTag"].as_string();
    const auto values = spawn_data["Elements"].items();
    if (!tag || values.empty() || values.size() > most_elements) return std::nullopt;
    WardrobeSetup setup{std::string(*tag), {}};
    for (const Json& value : values) {
        auto element = read_element(value);
        // One bad element drops the whole formation; it is never kept with gaps.
        if (!element) return std::nullopt;
        setup.elements.push_back(*std::move(element));
    }
    return setup;
}

Result<> read_cell(Wardrobe& wardrobe, const uasset::GameIndex& game, uasset::Schema& schema, const std::string& path) {
    MARL_TRY(auto bytes, read_needed_package(game, path, what));
    MARL_TRY(const auto asset, uasset::Asset::open(game, schema, std::move(bytes)));
    for (const size_t spawner : asset.exports_of_class(crowd_spawner_class)) {
        // The size grows by one at a time, so the test for equality cannot miss the limit. The
        // caller tests again, to avoid opening the cells that remain.
        if (wardrobe.size() == most_setups) break;
        MARL_TRY(const auto props, asset.read_properties(schema, spawner));
        const Json& spawn_data = props.properties["BakedSpawnData"];
        if (!spawn_data.is_object()) return invalid(what, "{} : BakedSpawnData absent", path);
        if (auto setup = read_setup(spawn_data)) wardrobe.push_back(*std::move(setup));
    }
    return {};
}

}  // namespace

Result<Wardrobe> read_wardrobe(const uasset::GameIndex& game, uasset::Schema& schema) {
    Wardrobe wardrobe;
    for (const std::string_view cell : HOST_LEVEL.spawner_cells) {
        MARL_TRY(read_cell(wardrobe, game, schema, host_cell_path(cell)));
        if (wardrobe.size() == most_setups) break;
    }
    // Callers can thus count on at least one setup in a wardrobe that was read.
    if (wardrobe.empty()) {
        return invalid(what, "aucun générateur de foule dans {}", quoted_list(HOST_LEVEL.spawner_cells));
    }
    return wardrobe;
}

}  // namespace marl::stage

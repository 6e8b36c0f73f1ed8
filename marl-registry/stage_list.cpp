/*
 * Turns the JSON list of stages into checked entries, so that the code building table rows from
 * them can rely on unique ids, bounded names and menu figures in range. The text goes from file to
 * UTF-8 check to JSON value, then entry by entry through the place, the menu and the length. The
 * first fault ends the reading, and no partial list is returned.
 */
#include "marl-registry/stage_list.hpp"

#include <algorithm>
#include <unordered_set>

#include "marl-base/file.hpp"
#include "marl-base/json_range.hpp"
#include "marl-base/naming.hpp"
#include "marl-base/quote.hpp"
#include "marl-base/text.hpp"
#include "marl-registry/mods.hpp"
#include "marl-stage/packages/menu_texture_paths.hpp"

namespace marl::registry {
namespace {

constexpr std::string_view subject = "--stages";

constexpr size_t max_list_bytes = 1 << 20;
constexpr size_t max_stages = 500;
constexpr size_t max_id_bytes = 48;
constexpr size_t max_name_chars = 120;
constexpr size_t max_sectors = 12;

constexpr NumberRange altitude_range_m{-500, 9000};
constexpr NumberRange sector_range{0.001, 1000};
constexpr NumberRange length_range_km{0.01, 1000};
constexpr NumberRange width_range_m{1, 40};

// Serves both stage ids and place keys. "Brix" alone passes; an underscore does not.
bool is_game_side_id(std::string_view id) {
    return id.starts_with("Brix") && id.size() <= max_id_bytes && std::ranges::all_of(id, is_alphanumeric);
}

// The length is counted in code points, so "é" 120 times passes although it fills 240 bytes.
bool is_valid_display_name(std::string_view name) {
    const std::u32string characters = code_points(name);
    return !name.empty() && characters.size() <= max_name_chars && std::ranges::none_of(characters, is_control);
}

// No value means the default place, which skips the checks; nullopt means a refused one. A given
// place needs both key and name.
std::optional<StagePlace> parse_place(const Json& value) {
    if (value.is_null()) return StagePlace{};
    const std::string_view key = value["cle"].as_string().value_or("");
    const std::string_view name = trim(value["nom"].as_string().value_or(""));
    if (!is_game_side_id(key) || !is_valid_display_name(name)) return std::nullopt;
    return StagePlace{std::string(key), std::string(name)};
}

Result<StageEntry> parse_stage_entry(const Json& value, std::unordered_set<std::string>& seen_ids) {
    const std::string id{value["id"].as_string().value_or("")};
    // A missing id has become an empty string and fails the prefix test. The insertion is the
    // duplicate test, and comes last so that a malformed id never enters the set.
    if (!is_game_side_id(id) || !seen_ids.insert(id).second) {
        return invalid(subject, "identifiant {} : Brix puis lettres et chiffres ASCII, une seule fois",
                       quoted_text(id));
    }
    // The id stands in for a missing name, not for a blank one, which trims to nothing and is
    // refused.
    const std::string_view name = trim(value["nom"].as_string().value_or(id));
    if (!is_valid_display_name(name)) {
        return invalid(subject, "nom de {} : 1 à 120 caractères, sans caractère de contrôle", id);
    }
    const auto place = parse_place(value["lieu"]);
    if (!place) return invalid(subject, "lieu de {} : clé Brix… ASCII, nom de 1 à 120 caractères", id);

    StageEntry stage{.id = id, .nom = std::string(name), .lieu = *place, .level_path = stage::stage_level_path(id)};
    if (const Json& menu = value["menu"]; !menu.is_null()) {
        stage.menu = parse_stage_menu(menu);
        if (!stage.menu) return invalid(subject, "menu de {} : valeurs hors bornes", id);
        if (menu["images"] == true) stage.menu_images = stage::menu_texture_paths(id);
    }
    // Unlike the menu's figures, a length out of bounds is dropped and the stage kept: 0 or 1000
    // leaves `km` empty.
    if (const auto km = value["km"].as_f64(); km && *km > 0 && *km < length_range_km.high) stage.km = km;
    return stage;
}

}  // namespace

std::optional<StageMenu> parse_stage_menu(const Json& value) {
    const Json& altitude = value["altitude"];
    const Json& sectors = value["secteurs"];
    bool valid = altitude.size() == 2 && sectors.is_array() && sectors.size() <= max_sectors;
    // Records a fault in `valid` and goes on with 0, which lets the menu be built in one
    // expression; the check at the end keeps such zeros from getting out.
    const auto number = [&valid](const Json& given, NumberRange range) {
        const auto within = number_within(given, "", range);
        valid = valid && within;
        return within.value_or(0);
    };

    StageMenu menu{.altitude = {number(altitude[0], altitude_range_m), number(altitude[1], altitude_range_m)},
                   .km = number(value["km"], length_range_km),
                   .largeur = number(value["largeur"], width_range_m),
                   .asphalte = number(value["asphalte"], {0, 1})};
    for (const Json& sector : sectors.items()) menu.secteurs.push_back(number(sector, sector_range));
    if (const Json& start = value["depart"]; !start.is_null()) {
        menu.depart = {number(start["lat"], {-90, 90}), number(start["lon"], {-180, 180}),
                       number(start["z"], altitude_range_m)};
    }
    // Equal altitudes pass; {300, 120} is refused.
    if (!valid || menu.altitude[0] > menu.altitude[1]) return std::nullopt;
    return menu;
}

Result<std::vector<StageEntry>> parse_stage_list(const Json& list) {
    if (!list.is_array()) return invalid(subject, "liste attendue");
    if (list.size() > max_stages) return invalid(subject, "{} spéciales, {} au plus", list.size(), max_stages);
    std::vector<StageEntry> stages;
    std::unordered_set<std::string> seen_ids;
    for (const Json& value : list.items()) {
        MARL_TRY(auto stage, parse_stage_entry(value, seen_ids));
        stages.push_back(std::move(stage));
    }
    return stages;
}

Result<std::vector<StageEntry>> read_stage_list(const Path& path) {
    return reading(subject, path, [&]() -> Result<std::vector<StageEntry>> {
        MARL_TRY(const File file, File::open(path));
        MARL_TRY(const std::string text, read_list_file(file, max_list_bytes, subject));
        // Checked ahead of the parser so that bad bytes are reported as a reading error rather
        // than a JSON one.
        if (!is_utf8(text)) {
            const auto code = std::make_error_code(std::errc::illegal_byte_sequence);
            return Failure(IoError{code, "stream did not contain valid UTF-8"});
        }
        const auto list = parse_json(text);
        if (!list) return invalid(subject, "{}", list.error().words());
        return parse_stage_list(*list);
    }());
}

}  // namespace marl::registry

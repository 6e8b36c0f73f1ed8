/*
 * Turns edit list JSON into typed edits and gives up on the whole list at the first value that
 * breaks a rule. A file goes through `read_edit_list_file` and `parse_retouches` to
 * `retouches_from_json`, which loops over the entries. For each one, `read_edit` checks the common
 * fields and `read_kind` picks the reader for its type, built from small readers of numbers,
 * words, points and strokes. `Fields` is passed by value, yet its copies add to one point count
 * for the whole list. Keys that no reader asks for are ignored.
 */
#include "marl-retouche/edit_list_reader.hpp"

#include <algorithm>
#include <span>
#include <unordered_set>

#include "marl-base/file.hpp"
#include "marl-base/json_range.hpp"
#include "marl-base/text.hpp"

namespace marl::retouche {
namespace {

constexpr size_t max_edits = 4000;
constexpr size_t max_word_bytes = 32;
// The limits per edit do not bound a list by themselves: 4000 strokes of 4000 points would make 16
// million.
constexpr size_t max_total_points = 150000;

constexpr NumberRange latitudes{-89, 89};
constexpr NumberRange longitudes{-180, 180};
constexpr NumberRange offsets_m{-20000, 20000};
constexpr NumberRange shares{0, 1};
constexpr NumberRange altitudes_m{-500, 9000};
constexpr NumberRange angles_degrees{-720, 720};

/// One edit object, and the count of points read so far in the whole document.
struct Fields {
    const Json& json;
    size_t& total_points;
};

TextResult<double> read_number(Fields edit, std::string_view key, NumberRange range) {
    return number_within(edit.json[key], key, range);
}

TextResult<std::string_view> read_word(Fields edit, std::string_view key) {
    const auto word = edit.json[key].as_string();
    if (!word || word->size() > max_word_bytes) return refuse("{} : mot attendu", key);
    return *word;
}

/// The enumerator whose word is under `key`. `unknown` is the message for any other word.
template <class Choice>
TextResult<Choice> read_choice(Fields edit, std::string_view key, std::span<const std::string_view> words,
                               fmt::format_string<const std::string_view&> unknown) {
    MARL_TRY(const std::string_view word, read_word(edit, key));
    // The word's index becomes the enumerator's value, so a table must list its words in the order
    // of the enumerators. With "peindre" and "gommer" read as bool, "gommer" is at index 1 and
    // gives true.
    const auto found = std::ranges::find(words, word);
    if (found == words.end()) return refuse(unknown, word);
    return static_cast<Choice>(found - words.begin());
}

TextResult<bool> read_gomme(Fields edit) {
    constexpr std::array<std::string_view, 2> words{"peindre", "gommer"};
    return read_choice<bool>(edit, "outil", words, "outil {} inconnu");
}

enum class Action { Ajouter, Retirer, Deplacer };

TextResult<Action> read_action(Fields edit) {
    constexpr std::array<std::string_view, 3> words{"ajouter", "retirer", "deplacer"};
    return read_choice<Action>(edit, "action", words, "action {} inconnue");
}

// Null is a valid answer here and gives an empty optional; a value that is neither null nor a
// known word is refused.
TextResult<std::optional<Essence>> read_essence(Fields edit) {
    if (edit.json["essence"].is_null()) return std::nullopt;
    return read_choice<Essence>(edit, "essence", essence_words, "essence {} inconnue");
}

TextResult<Geo> read_point(Fields edit, std::string_view key) {
    const auto pair = edit.json[key].items();
    if (pair.size() != 2) return refuse("{} : [lat, lon] attendu", key);
    MARL_TRY(const double lat, number_within(pair[0], key, latitudes));
    MARL_TRY(const double lon, number_within(pair[1], key, longitudes));
    return Geo{lat, lon};
}

TextResult<std::vector<Vec2>> read_points(Fields edit, std::string_view key, size_t fewest, size_t most) {
    if (!edit.json[key].is_array()) return refuse("{} : liste attendue", key);
    const auto numbers = edit.json[key].items();
    // Coordinates come flat, as x, y, x, y. Seven numbers give a `count` of 3 by integer division,
    // so the odd length needs its own test.
    const size_t count = numbers.size() / 2;
    if (numbers.size() % 2 != 0 || count < fewest || count > most) {
        return refuse("{} : de {} à {} points (x, y)", key, fewest, most);
    }
    // Counted before the vector is allocated, so a list over the total is refused without storage
    // for its points. A total of exactly 150000 still passes.
    edit.total_points += count;
    if (edit.total_points > max_total_points) return refuse("plus de {} points en tout", max_total_points);

    std::vector<Vec2> points(count);
    for (size_t i = 0; i < count; ++i) {
        MARL_TRY(points[i].x, number_within(numbers[2 * i], key, offsets_m));
        MARL_TRY(points[i].y, number_within(numbers[2 * i + 1], key, offsets_m));
    }
    return points;
}

// One point is enough for a stroke, while a zone needs three. The order of these reads decides
// which fault is reported when there are several.
TextResult<Trait> read_trait(Fields edit) {
    Trait trait;
    MARL_TRY(trait.o, read_point(edit, "o"));
    MARL_TRY(trait.pts, read_points(edit, "pts", 1, max_stroke_points));
    MARL_TRY(trait.rayon, read_number(edit, "rayon", brush_radii_m));
    MARL_TRY(trait.force, read_number(edit, "force", shares));
    MARL_TRY(trait.douceur, read_number(edit, "douceur", shares));
    return trait;
}

TextResult<Zone> read_zone(Fields edit) {
    Zone zone;
    MARL_TRY(zone.o, read_point(edit, "o"));
    MARL_TRY(zone.poly, read_points(edit, "poly", 3, max_polygon_points));
    return zone;
}

/// The trees of a `Foret` or a `ForetZone`.
template <class Forest>
TextResult<void> read_stand(Fields edit, Forest& forest) {
    MARL_TRY(forest.densite, read_number(edit, "densite", trees_per_hectare));
    MARL_TRY(forest.hauteur, read_number(edit, "hauteur", forest_heights_m));
    MARL_TRY(forest.essence, read_essence(edit));
    return {};
}

TextResult<RetoucheKind> read_relief(Fields edit) {
    Relief relief;
    MARL_TRY(relief.outil, read_choice<ReliefTool>(edit, "outil", relief_tool_words, "outil {} inconnu"));
    // Only `Aplanir` takes a height. For the other tools the key is not read, even if present, and
    // `hauteur` keeps its default, which `edit_text` still prints.
    if (relief.outil == ReliefTool::Aplanir) {
        MARL_TRY(relief.hauteur, read_number(edit, "hauteur", altitudes_m));
    }
    MARL_TRY(relief.t, read_trait(edit));
    return relief;
}

TextResult<RetoucheKind> read_zone_plane(Fields edit) {
    ZonePlane flat;
    MARL_TRY(flat.zone, read_zone(edit));
    MARL_TRY(flat.hauteur, read_number(edit, "hauteur", altitudes_m));
    MARL_TRY(flat.bord, read_number(edit, "bord", borders_m));
    return flat;
}

TextResult<RetoucheKind> read_foret(Fields edit) {
    Foret forest;
    MARL_TRY(forest.gomme, read_gomme(edit));
    // An eraser stroke needs no trees: density, height and essence are not read and keep their
    // defaults.
    if (!forest.gomme) MARL_TRY(read_stand(edit, forest));
    MARL_TRY(forest.t, read_trait(edit));
    return forest;
}

TextResult<RetoucheKind> read_foret_zone(Fields edit) {
    ForetZone forest;
    MARL_TRY(forest.zone, read_zone(edit));
    MARL_TRY(read_stand(edit, forest));
    return forest;
}

TextResult<RetoucheKind> read_herbe(Fields edit) {
    MARL_TRY(const bool gomme, read_gomme(edit));
    MARL_TRY(Trait trait, read_trait(edit));
    return Herbe{gomme, std::move(trait)};
}

TextResult<RetoucheKind> read_arbre(Fields edit) {
    MARL_TRY(const Action action, read_action(edit));
    // A move names its start `de` and its end `vers`; adding and removing use `pos`.
    MARL_TRY(const Geo place, read_point(edit, action == Action::Deplacer ? "de" : "pos"));
    if (action == Action::Retirer) return ArbreRetire{place};
    if (action == Action::Deplacer) {
        MARL_TRY(const Geo vers, read_point(edit, "vers"));
        return ArbreDeplace{place, vers};
    }
    MARL_TRY(const double hauteur, read_number(edit, "hauteur", tree_heights_m));
    MARL_TRY(const auto essence, read_essence(edit));
    return ArbreAjoute{place, hauteur, essence};
}

TextResult<RetoucheKind> read_vide(Fields edit) {
    MARL_TRY(Zone zone, read_zone(edit));
    return Vide{std::move(zone)};
}

TextResult<RetoucheKind> read_repere(Fields edit) {
    MARL_TRY(const auto quoi, read_choice<RepereKind>(edit, "quoi", repere_words, "repère {} inconnu"));
    MARL_TRY(const Geo pos, read_point(edit, "pos"));
    return Repere{quoi, pos};
}

TextResult<std::string> read_modele(Fields edit) {
    MARL_TRY(const auto word, read_word(edit, "modele"));
    const auto allowed = [](char c) { return is_lower(c) || is_digit(c) || c == '-'; };
    // The empty test is needed because `all_of` holds for an empty range.
    if (word.empty() || !std::ranges::all_of(word, allowed)) {
        return refuse("modele : lettres minuscules, chiffres et tirets");
    }
    // An owned copy, since the word is a view and the edit outlives the JSON that
    // `parse_retouches` holds.
    return std::string(word);
}

TextResult<RetoucheKind> read_objet(Fields edit) {
    MARL_TRY(const std::string modele, read_modele(edit));
    MARL_TRY(const Action action, read_action(edit));
    MARL_TRY(const Geo place, read_point(edit, action == Action::Deplacer ? "de" : "pos"));
    if (action == Action::Retirer) return ObjetRetire{modele, place};
    if (action == Action::Deplacer) {
        MARL_TRY(const Geo vers, read_point(edit, "vers"));
        // A move states its angle anew; a removal has none. The number is kept as given, so 450 is
        // not reduced to 90.
        MARL_TRY(const double angle, read_number(edit, "angle", angles_degrees));
        return ObjetDeplace{modele, place, vers, angle};
    }
    MARL_TRY(const double angle, read_number(edit, "angle", angles_degrees));
    return ObjetAjoute{modele, place, angle};
}

// One type word can lead to several alternatives of `RetoucheKind`: `arbre` gives `ArbreAjoute`,
// `ArbreRetire` or `ArbreDeplace`, depending on its action. A new type needs a branch here.
TextResult<RetoucheKind> read_kind(Fields edit) {
    MARL_TRY(const auto type, read_word(edit, "type"));
    if (type == "relief") return read_relief(edit);
    if (type == "zone-plane") return read_zone_plane(edit);
    if (type == "foret") return read_foret(edit);
    if (type == "foret-zone") return read_foret_zone(edit);
    if (type == "herbe") return read_herbe(edit);
    if (type == "arbre") return read_arbre(edit);
    if (type == "vide") return read_vide(edit);
    if (type == "repere") return read_repere(edit);
    if (type == "objet") return read_objet(edit);
    return refuse("type {} inconnu", type);
}

TextResult<Retouche> read_edit(Fields edit) {
    MARL_TRY(const auto id, read_word(edit, "id"));
    const auto allowed = [](char c) { return is_lower(c) || is_upper(c) || is_digit(c) || c == '-' || c == '_'; };
    if (id.empty() || !std::ranges::all_of(id, allowed)) return refuse("id : lettres, chiffres, - et _");
    const Json& cachee = edit.json["cachee"];
    // Checked first because `value_or` below would turn a wrong type, such as a string, into
    // false; this way only null falls back to it.
    if (!cachee.is_null() && !cachee.is_bool()) return refuse("cachee : vrai ou faux");
    MARL_TRY(RetoucheKind kind, read_kind(edit));
    return Retouche{std::string(id), cachee.as_bool().value_or(false), std::move(kind)};
}

TextResult<uint64_t> read_version(const Json& version) {
    // Null counts as version 0. Any other value must be an unsigned integer up to 2^53 - 1, that
    // bound included.
    if (version.is_null()) return 0;
    const auto number = version.as_u64();
    if (!number || *number > max_retouches_version) return refuse("version : entier attendu");
    return *number;
}

}  // namespace

std::string oversize_refusal(uint64_t bytes) { return format("{} octets, {} au plus", bytes, max_retouches_bytes); }

// Two verdicts at two levels: failure to read the file is the returned error, while text that
// breaks a rule still returns an `EditListFile`, with the message inside `document`.
IoResult<EditListFile> read_edit_list_file(const Path& path) {
    MARL_TRY(std::string text, read_file_capped(path, max_retouches_bytes));
    // Parsed before `text` is moved from on the next line.
    auto document = parse_retouches(text);
    return EditListFile{std::move(text), std::move(document)};
}

TextResult<RetouchesDocument> parse_retouches(std::string_view text) {
    if (text.size() > max_retouches_bytes) return std::unexpected(oversize_refusal(text.size()));
    const auto document = parse_json(text);
    if (!document) return refuse("{}", document.error().words());
    return retouches_from_json(*document);
}

TextResult<RetouchesDocument> retouches_from_json(const Json& document) {
    // A format that is not a string gives an empty optional, which never equals the constant, so
    // it is refused like a wrong one.
    if (document["format"].as_string() != retouches_format) {
        return refuse("format {} inconnu (attendu {})", document["format"].text(), retouches_format);
    }
    RetouchesDocument list;
    MARL_TRY(list.version, read_version(document["version"]));
    const Json& entries = document["retouches"];
    if (!entries.is_array()) return refuse("liste « retouches » absente");
    if (entries.size() > max_edits) return refuse("{} retouches, {} au plus", entries.size(), max_edits);

    size_t total_points = 0;
    std::unordered_set<std::string> ids;
    for (const Json& entry : entries.items()) {
        auto edit = read_edit({entry, total_points});
        // The list holds accepted edits alone, so its size plus one is the position, from 1, of
        // the entry that failed: with two accepted, the message names 3.
        if (!edit) return refuse("retouche {} : {}", list.retouches.size() + 1, edit.error());
        // Hidden edits take part too. The id is copied into the set before the edit is moved away.
        if (!ids.insert(edit->id).second) return refuse("identifiant {} en double", edit->id);
        list.retouches.push_back(*std::move(edit));
    }
    return list;
}

}  // namespace marl::retouche

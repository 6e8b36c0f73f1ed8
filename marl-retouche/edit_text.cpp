/*
 * Writes an edit as nested `Name { field: value }` text and hashes that text for relief edits.
 * `edit_text` visits the variant and picks a `text` overload, which calls further overloads for
 * its fields and joins them through `record`. `relief_fingerprint` feeds the text of the
 * ground-shaping edits into a running hash. Names, field order, separators and number format all
 * enter that hash, so a change to any of them alters the fingerprints of lists with such edits.
 */
#include "marl-retouche/edit_text.hpp"

#include <initializer_list>
#include <utility>

#include "marl-base/fnv.hpp"
#include "marl-base/format.hpp"
#include "marl-base/number.hpp"

namespace marl::retouche {
namespace {

using Field = std::pair<std::string_view, std::string>;

std::string record(std::string_view name, std::initializer_list<Field> fields) {
    std::string body;
    // An empty `body` marks the first field, which takes no separator. No field can leave it
    // empty, since at least the colon and space are added.
    for (const auto& [key, value] : fields) body += format("{}{}: {}", body.empty() ? "" : ", ", key, value);
    return format("{} {{ {} }}", name, body);
}

/// An enumerator's name is its word in the document with a capital.
std::string capitalised(std::string_view word) {
    // Needs a word that starts with a lower-case ASCII letter: 'h' is 104 - 97 + 65 = 72, which is
    // 'H'.
    return static_cast<char>(word.front() - 'a' + 'A') + std::string(word.substr(1));
}

// A string literal passed to `text` lands here, because pointer to bool ranks above a conversion
// to `std::string`; words must arrive as `std::string`.
std::string text(bool value) { return value ? "true" : "false"; }
std::string text(double value) { return debug_text(value); }
std::string text(const std::string& word) { return format("\"{}\"", word); }
// The enumerator's value indexes the table of words, the reverse of `read_choice` in the reader.
std::string text(ReliefTool tool) { return capitalised(relief_tool_words[std::to_underlying(tool)]); }
std::string text(Essence essence) { return capitalised(essence_words[std::to_underlying(essence)]); }
std::string text(RepereKind kind) { return capitalised(repere_words[std::to_underlying(kind)]); }

// The overload for `T` must be declared above this template, or the inner call does not find it.
template <class T>
std::string text(const std::optional<T>& value) {
    return value ? format("Some({})", text(*value)) : "None";
}

std::string text(const std::vector<Vec2>& points) {
    std::string items;
    for (const Vec2 point : points)
        items += format("{}[{}, {}]", items.empty() ? "" : ", ", text(point.x), text(point.y));
    return format("[{}]", items);
}

std::string text(Geo point) { return record("Geo", {{"lat", text(point.lat)}, {"lon", text(point.lon)}}); }

std::string text(const Zone& zone) { return record("Zone", {{"o", text(zone.o)}, {"poly", text(zone.poly)}}); }

std::string text(const Trait& trait) {
    return record("Trait", {{"o", text(trait.o)},
                            {"pts", text(trait.pts)},
                            {"rayon", text(trait.rayon)},
                            {"force", text(trait.force)},
                            {"douceur", text(trait.douceur)}});
}

// `hauteur` is printed whatever the tool, also where the reader left it at its default.
std::string text(const Relief& edit) {
    return record("Relief", {{"outil", text(edit.outil)}, {"t", text(edit.t)}, {"hauteur", text(edit.hauteur)}});
}

std::string text(const ZonePlane& edit) {
    return record("ZonePlane", {{"zone", text(edit.zone)}, {"hauteur", text(edit.hauteur)}, {"bord", text(edit.bord)}});
}

std::string text(const Foret& edit) {
    return record("Foret", {{"gomme", text(edit.gomme)},
                            {"t", text(edit.t)},
                            {"densite", text(edit.densite)},
                            {"hauteur", text(edit.hauteur)},
                            {"essence", text(edit.essence)}});
}

std::string text(const ForetZone& edit) {
    return record("ForetZone", {{"zone", text(edit.zone)},
                                {"densite", text(edit.densite)},
                                {"hauteur", text(edit.hauteur)},
                                {"essence", text(edit.essence)}});
}

std::string text(const Herbe& edit) { return record("Herbe", {{"gomme", text(edit.gomme)}, {"t", text(edit.t)}}); }

std::string text(const ArbreAjoute& edit) {
    return record("ArbreAjoute",
                  {{"pos", text(edit.pos)}, {"hauteur", text(edit.hauteur)}, {"essence", text(edit.essence)}});
}

std::string text(const ArbreRetire& edit) { return record("ArbreRetire", {{"pos", text(edit.pos)}}); }

std::string text(const ArbreDeplace& edit) {
    return record("ArbreDeplace", {{"de", text(edit.de)}, {"vers", text(edit.vers)}});
}

std::string text(const Vide& edit) { return record("Vide", {{"zone", text(edit.zone)}}); }

std::string text(const Repere& edit) { return record("Repere", {{"quoi", text(edit.quoi)}, {"pos", text(edit.pos)}}); }

std::string text(const ObjetAjoute& edit) {
    return record("ObjetAjoute", {{"modele", text(edit.modele)}, {"pos", text(edit.pos)}, {"angle", text(edit.angle)}});
}

std::string text(const ObjetRetire& edit) {
    return record("ObjetRetire", {{"modele", text(edit.modele)}, {"pos", text(edit.pos)}});
}

std::string text(const ObjetDeplace& edit) {
    return record(
        "ObjetDeplace",
        {{"modele", text(edit.modele)}, {"de", text(edit.de)}, {"vers", text(edit.vers)}, {"angle", text(edit.angle)}});
}

}  // namespace

std::string edit_text(const RetoucheKind& kind) {
    // A new alternative in `RetoucheKind` needs its own `text` overload above.
    return std::visit([](const auto& edit) { return text(edit); }, kind);
}

std::string relief_fingerprint(const RetouchesDocument& document) {
    // Each text continues from the hash so far, so the order of the edits matters. Ids and the
    // version are left out: renaming an edit keeps the fingerprint, while hiding a relief edit
    // takes its text out.
    uint64_t hash = fnv1a_basis;
    for (const Retouche& edit : document.retouches) {
        if (visible_as<Relief>(edit) || visible_as<ZonePlane>(edit)) hash = fnv1a(edit_text(edit.kind), hash);
    }
    return format("{:016x}", hash);
}

}  // namespace marl::retouche

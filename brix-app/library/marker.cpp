/*
 * Reads, checks and writes the JSON marker that lists what was placed in ~mods, and keeps the
 * install lock of this process. Both readers, by path and by held folder, turn a link away first
 * and pass the text to marker_of, which gives no marker, a whole one, or a damaged one with the
 * names it could still read. The read_usable_marker pair then makes damage an error. Writing goes
 * through install_marker_text, which builds the text anew from the fields. The lock is a mutex
 * with a flag beside it; the reads and writes here do not take it themselves.
 */
#include "brix-app/library/marker.hpp"

#include <algorithm>

#include "brix-app/library/ids.hpp"
#include "brix-app/library/reasons.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_marker_bytes = 1 << 20;
// The longest entry, in bytes, that a damage message quotes; of a longer one it gives only the
// position in the list.
constexpr size_t max_file_name_size = 120;

std::mutex install_lock;
// Follows install_lock for those who only ask: a std::mutex cannot be asked whether it is held
// without trying to take it.
std::atomic<bool> install_lock_held = false;

/// The lower-cased game id that follows "brix_s_" in a stage's container name: "brix" and 1 to 44 letters or digits.
bool is_stage_container_id(std::string_view id) {
    constexpr std::string_view game_id_start = "brix";
    constexpr size_t max_game_id_size = 48;
    return id.starts_with(game_id_start) && id.size() > game_id_start.size() && id.size() <= max_game_id_size &&
           std::ranges::all_of(id, [](char c) { return is_lower(c) || is_digit(c); });
}

struct Claims {
    std::vector<std::string> names;      ///< of our containers' files
    std::vector<std::string> strangers;  ///< any other text
};

/// The names that a marker cut short or mangled still holds whole in its list of files: each string in quotes after
/// the list's key, up to the list's end or the text's. A name that the cut reached has lost its closing quote.
Claims salvage_claims(std::string_view text) {
    Claims claims;
    const auto list = split_once(text, R"("fichiers")");
    // Without the key, the colon or the opening bracket there is no list to trust, and both lists
    // of names stay empty.
    if (!list) return claims;
    std::string_view rest = trim(list->second);
    if (!rest.starts_with(':')) return claims;
    rest = trim(rest.substr(1));
    if (!rest.starts_with('[')) return claims;
    // Each round starts outside a string, so a closing bracket found first ends the list, while
    // one inside a name does not. From ["brix_s_brixa_P.pak", "x.pak", "brix_s_br the first goes
    // to names, the second to strangers, and the third is dropped for want of a closing quote.
    for (size_t open = rest.find_first_of("\"]"); open != std::string_view::npos && rest[open] == '"';
         open = rest.find_first_of("\"]")) {
        const size_t close = rest.find('"', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = rest.substr(open + 1, close - open - 1);
        (is_our_container_file(name) ? claims.names : claims.strangers).emplace_back(name);
        rest = rest.substr(close + 1);
    }
    return claims;
}

MarkerDamage own_reason(OwnReason reason, std::vector<std::string> args = {}) {
    Said said = say(reason, std::move(args));
    return {.text = std::move(said.text), .reason = std::move(said.reason)};
}

/// The parser's or the system's words.
MarkerDamage other_reason(std::string text) { return {.text = std::move(text)}; }

// The fields not set here keep their defaults: `cree` is false and the sizes, hashes and
// `inconnus` are empty, so a damaged marker never says that the ~mods folder was made by an
// install.
InstallMarker damaged_marker(std::string_view text, MarkerDamage why) {
    Claims claims = salvage_claims(text);
    return {.fichiers = std::move(claims.names),
            .speciales = Json::array(),
            .damage = std::move(why),
            .strangers = std::move(claims.strangers)};
}

/// What the damage says of an entry of the list that is no name of ours.
MarkerDamage stranger_damage(size_t index, const Json& entry) {
    const auto name = entry.as_string();
    // People count from 1: the entry at index 0 is named as number 1.
    const std::string number = format("{}", index + 1);
    if (!name || name->size() > max_file_name_size) {
        return own_reason(OwnReason::entry_not_a_container, {number});
    }
    return own_reason(OwnReason::entry_not_ours, {number, std::string(*name)});
}

MarkerDamage linked_marker() { return own_reason(OwnReason::linked_document); }

// Compares the entries themselves, not what a link leads to, so a link is never the same as a
// file. Sizes come first, which spares reading files that cannot match, and a read that fails
// counts as a difference.
bool same_file_contents(const Path& a, const Path& b) {
    const auto first = link_info(a);
    const auto second = link_info(b);
    if (!first || !second || first->kind != FileKind::File || second->kind != FileKind::File ||
        first->size != second->size) {
        return false;
    }
    return same_contents(a, b).value_or(false);
}

/// The marker that the text read gives; none when no file stood there, as in a ~mods that is no folder.
/// Of a marker at `file` that is read as `text`.
std::optional<InstallMarker> marker_of(const IoResult<std::string>& text, const Path& file) {
    // Only a marker that does not exist gives none. Any other failed read gives a damaged one, so
    // that callers do not take ~mods for a folder without a marker.
    if (!text && (text.error().not_found() || text.error().code == std::errc::not_a_directory)) return std::nullopt;
    if (!text) {
        // The refusal names the marker already: what is wrong with it is said without its path.
        if (auto damage = unopenable_damage(file, max_marker_bytes)) {
            DocumentDamage said = after_name(path_text(file), *std::move(damage));
            return damaged_marker("", {.text = std::move(said.text), .reason = std::move(said.reason)});
        }
        const std::string said = text.error().text();
        // The caller's message puts the path first, so a system message that begins with the same
        // path and " : " loses that start.
        const std::string named = path_text(file) + " : ";
        return damaged_marker("", other_reason(said.starts_with(named) ? said.substr(named.size()) : said));
    }
    const auto parsed = parse_json(*text);
    if (!parsed) {
        DocumentDamage damage = json_damage(*text, parsed.error());
        return damaged_marker(*text, {.text = std::move(damage.text), .reason = std::move(damage.reason)});
    }
    const Json& object = *parsed;
    if (!object.is_object()) return damaged_marker(*text, own_reason(OwnReason::not_an_object));
    // Checked before the other fields, since the list has a reason of its own; a missing list is
    // refused like one of another type.
    if (!object["fichiers"].is_array()) {
        return damaged_marker(*text, own_reason(OwnReason::no_file_list));
    }
    // Taken for its fallback, a field of another type would have ~mods left, or the game's list shown, other than the
    // install left them.
    if (auto damage = wrongly_typed(object, marker_fields)) {
        return damaged_marker(*text, {.text = std::move(damage->text), .reason = std::move(damage->reason)});
    }

    // The values go by position, in the order in which InstallMarker declares its fields; a field
    // added among the first five there shifts them here. `fichiers` starts empty and is filled
    // below, once each name is checked.
    InstallMarker marker{object["cree"] == true, {}, object["speciales"], object["date"], object["build"]};
    for (const auto& [key, records] :
         {std::pair("octets", &marker.octets), std::pair("empreintes", &marker.empreintes)}) {
        for (const Json::Member& record : object[key].members()) {
            // A record under a name that is not ours is passed over and does not damage the
            // marker, unlike such a name in `fichiers`.
            if (!is_our_container_file(record.key)) continue;
            const auto value = record.value.as_u64();
            // What tells our copy from a file put at its name: taken for none, it would tell nothing.
            if (!value) {
                Said said = say(OwnReason::field_not_number, {format("{} › {}", key, record.key)});
                return damaged_marker(*text, {.text = std::move(said.text), .reason = std::move(said.reason)});
            }
            // If the same name comes twice, emplace keeps the first number.
            records->emplace(record.key, *value);
        }
    }
    // Entries here that are no names of ours are dropped without a word: the list only holds files
    // that may be ours, and it claims none.
    for (const Json& name : object["inconnus"].items()) {
        if (const auto text = name.as_string(); text && is_our_container_file(*text))
            marker.inconnus.emplace_back(*text);
    }
    const std::span<const Json> items = object["fichiers"].items();
    std::optional<size_t> stranger;  // the first entry that is no name of ours
    // The walk goes on past the first bad entry, so that each good name is still kept. For
    // ["brix_s_brixa_P.pak", 7, "x.pak"], `fichiers` gets the first, `strangers` gets "x.pak", and
    // the damage speaks of entry 2; the 7 is no text and is kept nowhere.
    for (size_t i = 0; i < items.size(); ++i) {
        const auto name = items[i].as_string();
        if (name && is_our_container_file(*name)) {
            marker.fichiers.emplace_back(*name);
            continue;
        }
        if (name) marker.strangers.emplace_back(*name);
        if (!stranger) stranger = i;
    }
    // Neither a path to act on nor one to pass over: what else such a list meant is unknown.
    if (stranger) {
        // Built afresh rather than from `marker`, so that the flag, sizes, hashes and `inconnus`
        // already read do not pass for known.
        return InstallMarker{.fichiers = std::move(marker.fichiers),
                             .speciales = Json::array(),
                             .damage = stranger_damage(*stranger, items[*stranger]),
                             .strangers = std::move(marker.strangers)};
    }
    return marker;
}

}  // namespace

bool InstallMarker::claims(std::string_view name) const { return std::ranges::count(fichiers, name) > 0; }

bool InstallMarker::claims_registry() const { return std::ranges::any_of(fichiers, is_registry_file); }

bool has_container_extension(std::string_view name) {
    return std::ranges::any_of(container_extensions, [&](std::string_view ending) { return name.ends_with(ending); });
}

// Takes off the extension, then "_P", then "brix_s_": "brix_s_brixa_P.utoc" leaves "brixa", which
// passes. The match is exact, case included, and covers the whole name, so
// "../brix_s_brixa_P.utoc" fails for its start. The registry's container is matched whole, as it
// has no stage id.
bool is_our_container_file(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || !has_container_extension(name)) return false;
    const std::string_view container = name.substr(0, dot);
    if (container == registry_container_name) return true;
    const auto id =
        strip_suffix(container, "_P").and_then([](std::string_view rest) { return strip_prefix(rest, "brix_s_"); });
    return id && is_stage_container_id(*id);
}

std::optional<InstallMarker> read_install_marker(const Path& mods) {
    return read_marker_file(mods / install_marker_name);
}

std::optional<InstallMarker> read_marker_file(const Path& file) {
    // Whatever a link leads to, it is not what an install wrote here.
    if (const auto info = link_info(file); info && info->kind == FileKind::Link) {
        return damaged_marker("", linked_marker());
    }
    return marker_of(read_file_capped(file, max_marker_bytes), file);
}

std::optional<InstallMarker> read_install_marker(const marl::Folder& mods) {
    return read_marker_file(mods, install_marker_name);
}

std::optional<InstallMarker> read_marker_file(const marl::Folder& mods, std::string_view name) {
    if (const auto info = mods.info(name); info && info->kind == FileKind::Link) {
        return damaged_marker("", linked_marker());
    }
    // The joined path serves the messages and the search for what is wrong after a failed read;
    // the text itself comes through the held folder.
    return marker_of(read_plain_file_capped(mods, name, max_marker_bytes), mods / name);
}

namespace {

LibraryResult<std::optional<InstallMarker>> usable(std::optional<InstallMarker> marker, const Path& file) {
    // No marker is a success that holds nothing, so callers must tell it from a marker before they
    // use the value.
    if (!marker || !marker->damage) return marker;
    return damaged_marker_error(file, *marker->damage);
}

}  // namespace

LibraryFailure damaged_marker_error(const Path& file, const MarkerDamage& damage) {
    const std::string path = path_text(file);
    LibraryFailure refusal = library_conflict(
        "liste-abimee",
        format("{} est abîmé ({}) : désinstalle pour retirer ce qu'il nomme encore, puis installe", path, damage.text),
        {path, damage.text});
    // The reason words the last argument, so damage.text must stay last in the list above.
    refusal.error().reason = damage.reason;
    return refusal;
}

LibraryResult<std::optional<InstallMarker>> read_usable_marker(const Path& mods) {
    return usable(read_install_marker(mods), mods / install_marker_name);
}

LibraryResult<std::optional<InstallMarker>> read_usable_marker(const marl::Folder& mods) {
    return usable(read_install_marker(mods), mods / install_marker_name);
}

// The date is the time of this call, whatever marker.date holds. `damage` and `strangers` are not
// written, so the text of a damaged marker would read back as a whole one with fewer names.
std::string install_marker_text(const InstallMarker& marker) {
    Json text = Json::object({
        {"cree", marker.cree},
        {"fichiers", Json::array_of(marker.fichiers)},
        {"speciales", Json::array_of(marker.speciales.items())},
        {"date", unix_seconds()},
        {"build", marker.build.as_string()},
    });
    for (const auto& [key, records] :
         {std::pair("octets", &marker.octets), std::pair("empreintes", &marker.empreintes)}) {
        Json kept = Json::object();
        // Goes by the claimed names, so that a record whose file is no longer claimed is dropped:
        // with A claimed and sizes for A and B, only A's is written. A field left with no record
        // is omitted.
        for (const std::string& name : marker.fichiers) {
            if (const auto record = records->find(name); record != records->end()) kept.set(name, record->second);
        }
        if (kept.size() > 0) text.set(key, std::move(kept));
    }
    if (!marker.inconnus.empty()) text.set("inconnus", Json::array_of(marker.inconnus));
    return text.pretty_text();
}

std::vector<std::string> copies_of_library(const marl::Folder& mods, const StageLibrary& library) {
    std::vector<std::string> names;
    // A container's names are gathered apart and added only at the end, since one file that
    // differs rules out them all. Files that do not stand are passed over: if .ucas and .utoc
    // match and .pak is missing, those two are given.
    const auto add_container = [&](const Path& folder, std::string_view name) {
        std::vector<std::string> standing;
        for (const std::string_view extension : container_extensions) {
            const std::string file = std::string(name) + std::string(extension);
            if (!mods.info(file)) continue;
            if (!same_file_contents(folder / to_path(file), mods.reach(file))) return;
            standing.push_back(file);
        }
        names.insert(names.end(), standing.begin(), standing.end());
    };
    for (const StageFolder& stage : list_stages(library))
        add_container(stage.build_dir(), speciale_container_name(stage.id));
    add_container(registry_dir(library), registry_container_name);
    return names;
}

LibraryResult<> claim_library_copies(const marl::Folder& mods, const StageLibrary& library) {
    auto marker = read_install_marker(mods);
    // Settled before copies_of_library, which reads whole containers; with no marker, a damaged
    // one or nothing in doubt, this succeeds and writes nothing.
    if (!marker || marker->damage || marker->inconnus.empty()) return {};
    const std::vector<std::string> copies = copies_of_library(mods, library);
    const auto known = [&](const std::string& name) { return std::ranges::count(copies, name) > 0; };
    if (std::ranges::none_of(marker->inconnus, known)) return {};
    for (const std::string& name : marker->inconnus) {
        if (known(name) && !marker->claims(name)) marker->fichiers.push_back(name);
    }
    // Must follow the loop, which takes the names to claim from this same list.
    std::erase_if(marker->inconnus, known);
    return write_install_marker(mods, *marker);
}

LibraryResult<> write_install_marker(const Path& mods, const InstallMarker& marker) {
    const auto written = replace_file(mods / install_marker_name, install_marker_text(marker));
    if (!written) return detailed_library_failure("liste", "liste de ~mods", written.error().text());
    return {};
}

LibraryResult<> write_install_marker(const marl::Folder& mods, const InstallMarker& marker) {
    const auto written = replace_file(mods, install_marker_name, install_marker_text(marker));
    if (!written) return detailed_library_failure("liste", "liste de ~mods", written.error().text());
    return {};
}

InstallLock::InstallLock(std::unique_lock<std::mutex> lock) : lock_(std::move(lock)) { install_lock_held = true; }

// The flag falls in the body, before lock_ is destroyed and frees the mutex. The other way round,
// the next holder could raise the flag in between and have it cleared while it works.
InstallLock::~InstallLock() {
    // A lock that was moved away owns nothing and says nothing.
    if (lock_.owns_lock()) install_lock_held = false;
}

// A thread that already holds the lock must not ask again: trying a std::mutex that the same
// thread owns is undefined behaviour.
LibraryResult<InstallLock> take_install_lock(std::string busy) {
    std::unique_lock lock(install_lock, std::try_to_lock);
    if (!lock) return library_conflict("installation-en-cours", std::move(busy));
    // The temporary is moved into the result and then destroyed; as it no longer owns the mutex,
    // its destructor leaves the flag raised.
    return InstallLock(std::move(lock));
}

bool install_under_way() { return install_lock_held; }

LibraryFailure unknown_mods_error() { return library_conflict("mods-inconnu", "dossier ~mods inconnu"); }

}  // namespace brix::app

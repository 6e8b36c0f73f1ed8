/*
 * Reads the text of Linux's mountinfo into a table and uses it to translate between a path and its
 * place on a volume, that is, the volume's number and the path inside it. One folder can thus be
 * recognised through several mounts. `parse` fills the table in the order of the lines, on which
 * the choice between mounts at one point depends. The lookups then compare paths name by name and
 * exchange a mount's point for its root, or the reverse.
 */
#include "marl-base/platform/mounts.hpp"

#include <algorithm>
#include <ranges>

#include "marl-base/number.hpp"
#include "marl-base/platform/filesystem.hpp"

namespace marl {

namespace {

/// The names on the way down from the root, without the empty ones that repeated or trailing separators give.
std::vector<Path> components(const Path& path) {
    // "/mnt/a/../b/" gives "/", "mnt", "b". The root counts as a name, and ".." is resolved in the
    // text alone, without following links.
    std::vector<Path> names;
    for (const Path& name : path.lexically_normal()) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// Comparing whole names keeps "/mnt/ab" out of "/mnt/a". A path lies in itself.
bool path_lies_in(const Path& path, const Path& area) {
    const auto names = components(path);
    const auto area_names = components(area);
    return area_names.size() <= names.size() &&
           std::ranges::equal(area_names, names | std::views::take(area_names.size()));
}

/// A field of mountinfo: a space, a tab, a line break and a backslash in a path are written as three octal digits
/// after a backslash.
std::optional<std::string> unescaped(std::string_view field) {
    std::string text;
    for (size_t at = 0; at < field.size(); ++at) {
        if (field[at] != '\\') {
            text += field[at];
            continue;
        }
        // Fewer than three characters follow the backslash.
        if (at + 3 >= field.size()) return std::nullopt;
        unsigned value = 0;
        for (const char digit : field.substr(at + 1, 3)) {
            if (digit < '0' || digit > '7') return std::nullopt;
            // "\040" gives 4 * 8 + 0 = 32, a space.
            value = value * 8 + static_cast<unsigned>(digit - '0');
        }
        // Three octal digits reach 511, more than a byte holds.
        if (value > 0xFF) return std::nullopt;
        text += static_cast<char>(value);
        at += 3;
    }
    return text;
}

std::optional<MountTable::Mount> parse_mount(std::string_view line) {
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": id, parent, volume, root, point, and more.
    std::vector<std::string_view> fields;
    for (const auto field : std::views::split(line, ' ')) fields.emplace_back(field.begin(), field.end());
    if (fields.size() < 5) return std::nullopt;
    const size_t colon = fields[2].find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto id = parse_u64(fields[0]);
    const auto major = parse_u64(fields[2].substr(0, colon));
    const auto minor = parse_u64(fields[2].substr(colon + 1));
    const auto root = unescaped(fields[3]);
    const auto point = unescaped(fields[4]);
    // Both numbers must fit in 32 bits, or the packing below would let two volumes share one
    // number. "8:1" becomes 8 * 2^32 + 1 = 34359738369.
    if (!id || !major || !minor || *major > UINT32_MAX || *minor > UINT32_MAX || !root || !point) return std::nullopt;
    if (!root->starts_with('/') || !point->starts_with('/')) return std::nullopt;
    return MountTable::Mount{
        .id = *id, .volume = *major << 32 | *minor, .root = to_path(*root), .point = to_path(*point)};
}

}  // namespace

bool lies_in(const VolumePlace& place, const VolumePlace& area) {
    return place.volume == area.volume && path_lies_in(place.path, area.path);
}

MountTable MountTable::parse(std::string_view text) {
    std::vector<Mount> mounts;
    for (const auto line : std::views::split(text, '\n')) {
        // A mount whose root is no path (a namespace's file: "net:[4026531833]") holds no folder to place.
        if (auto mount = parse_mount(std::string_view(line.begin(), line.end()))) mounts.push_back(std::move(*mount));
    }
    return MountTable(std::move(mounts));
}

std::optional<VolumePlace> MountTable::place_in(const Mount& mount, const Path& canonical) {
    // The folder mounted was removed since: no path of the volume leads to it any more.
    if (path_text(mount.root).ends_with("//deleted")) return std::nullopt;
    if (!path_lies_in(canonical, mount.point)) return std::nullopt;
    Path path = mount.root;
    // With the root "/games" mounted at "/mnt/g", "/mnt/g/mods" loses its first three names ("/",
    // "mnt", "g") and becomes "/games/mods". The leading "/" has to go, as appending it would
    // replace the whole path.
    for (const Path& name : components(canonical) | std::views::drop(components(mount.point).size())) path /= name;
    return VolumePlace{mount.volume, path.lexically_normal()};
}

std::optional<VolumePlace> MountTable::place_by_points(const Path& canonical) const {
    const Mount* top = nullptr;
    size_t top_depth = 0;
    for (const Mount& mount : mounts_) {
        if (!path_lies_in(canonical, mount.point)) continue;
        const size_t depth = components(mount.point).size();
        // The deepest point wins, and among equal depths the later line, because a mount made on
        // the same point covers the earlier one.
        if (!top || depth >= top_depth) {
            top = &mount;
            top_depth = depth;
        }
    }
    // When the folder of the chosen mount was deleted there is no answer; the mount beneath is not
    // tried, as it is covered.
    return top ? place_in(*top, canonical) : std::nullopt;
}

std::vector<VolumePlace> MountTable::places_under(const Path& folder) const {
    std::vector<VolumePlace> places;
    const auto own = place_of(folder);
    if (!own) return places;
    places.push_back(*own);
    const auto canonical = table_path(folder);
    if (!canonical) return places;
    for (const Mount& mount : mounts_) {
        // A mount on the folder itself counts too, so its place can appear twice in the result.
        if (!path_lies_in(mount.point, *canonical)) continue;
        if (path_text(mount.root).ends_with("//deleted")) continue;
        places.push_back({mount.volume, mount.root.lexically_normal()});
    }
    return places;
}

std::vector<Path> MountTable::other_paths(const Path& path) const {
    std::vector<Path> paths;
    const auto place = place_of(path);
    const auto canonical = canonical_path(path);
    const auto info = file_info(path);
    // Without all three, no other path could be confirmed, so the list stays empty.
    if (!place || !canonical || !info) return paths;
    for (const Mount& mount : mounts_) {
        // A mount can show the file only if it shows the same volume from a root at or above the
        // file's place.
        if (mount.volume != place->volume || !path_lies_in(place->path, mount.root)) continue;
        if (path_text(mount.root).ends_with("//deleted")) continue;
        Path other = mount.point;
        // The reverse of `place_in`: the place "/games/mods" under the root "/games" mounted at
        // "/mnt/g" gives "/mnt/g/mods".
        for (const Path& name : components(place->path) | std::views::drop(components(mount.root).size()))
            other /= name;
        for (const Path& native : native_paths(other.lexically_normal())) {
            if (native == *canonical || std::ranges::find(paths, native) != paths.end()) continue;
            // The table alone does not prove that the path leads there, since another mount may
            // cover it; hence the check against the file's identity and place.
            if (is_same_file(native, info->identity, *place)) paths.push_back(native);
        }
    }
    return paths;
}

}  // namespace marl

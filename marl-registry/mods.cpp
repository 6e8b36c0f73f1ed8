/*
 * Finds the containers in the mods folder and puts them in load order. A recursive scan collects
 * pairs of .utoc and .ucas files, works out a rank from each name, and the list is then sorted so
 * that the strongest comes last. Two readers with size limits load the lists of names that the
 * scan can be told to leave out.
 */
#include "marl-registry/mods.hpp"

#include <algorithm>
#include <tuple>

#include "marl-base/file.hpp"
#include "marl-base/json.hpp"
#include "marl-base/naming.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace marl::registry {
namespace {

constexpr size_t max_containers = 4096;
constexpr size_t max_names_bytes = 1 << 20;
constexpr uint64_t base_priority = 3;
constexpr uint64_t priority_per_patch = 100;
// In lower case, because it is compared with lowered names; as a prefix it also matches the
// registry under another number.
constexpr std::string_view registry_prefix = "zz_brix_registry";

/// The number after the last "_"; 0 without one.
uint32_t patch_number(std::string_view name) {
    const std::string_view digits = after_last(name, '_');
    // "Cars_12" gives 12; "Cars_x", or a number too large for 32 bits, gives 0.
    return name.contains('_') && std::ranges::all_of(digits, is_digit) ? parse_u32(digits).value_or(0) : 0;
}

// Takes its own copy of the path, since `replace_extension` changes it in place.
bool has_data_file(Path utoc) {
    const auto data = file_info(utoc.replace_extension(".ucas"));
    return data && data->kind == FileKind::File;
}

/// The names of the containers that the folder itself holds and that are not read, in lower case.
using LeftOut = std::span<const std::string>;

Result<> scan_mods_folder(const Path& folder, int depth, LeftOut left_out, std::vector<ModContainer>& containers) {
    MARL_TRY(const auto entries, list_folder(folder));
    for (const Path& entry : entries) {
        MARL_TRY(const FileInfo info, link_info(entry));
        if (info.kind == FileKind::Link) continue;
        if (info.kind == FileKind::Folder) {
            // The mods folder has depth 0, so folders at depth 6 are still read and those below
            // are not. The names to leave out are not passed down: they apply to the top folder
            // alone.
            if (depth < mods_folder_depth) MARL_TRY(scan_mods_folder(entry, depth + 1, {}, containers));
            continue;
        }
        // A pipe or a device is no container, and reading one may never end.
        if (info.kind != FileKind::File || entry.extension() != ".utoc" || !has_data_file(entry)) continue;

        std::string name = path_text(entry.stem());
        // The container stays in the list without a name, as its path is enough to open it.
        if (!is_utf8(name)) name.clear();
        const std::string lower = ascii_lower(name);
        if (lower.starts_with(registry_prefix) || std::ranges::count(left_out, lower) > 0) continue;
        containers.push_back({entry, name, mod_priority(name)});
        // The list is shared by the whole recursion, so the limit covers all folders together.
        if (containers.size() > max_containers) return invalid("mods", "plus de {} conteneurs", max_containers);
    }
    return {};
}

}  // namespace

uint32_t mod_priority(std::string_view name) {
    const auto patched = strip_suffix(name, "_P");
    // "Cars" ranks 3, "Cars_P" 103 and "Cars_2_P" 3 + 3 × 100 = 303. The sum is made in 64 bits
    // and capped, so a huge number cannot wrap round to a low rank.
    const uint64_t patches = patched ? uint64_t{patch_number(*patched)} + 1 : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(base_priority + patches * priority_per_patch, UINT32_MAX));
}

Result<std::vector<ModContainer>> list_mod_containers(const Path& mods, std::span<const std::string> left_out) {
    std::vector<std::string> lower;
    for (const std::string& name : left_out) lower.push_back(ascii_lower(name));
    std::vector<ModContainer> containers;
    MARL_TRY(scan_mods_folder(mods, 0, lower, containers));
    // Containers of equal rank and name, from different folders, keep the order in which they were
    // found.
    std::ranges::stable_sort(containers, {}, [](const ModContainer& mod) { return std::tie(mod.priority, mod.name); });
    return containers;
}

Result<std::string> read_list_file(const File& file, size_t max_bytes, std::string_view subject) {
    // One byte more tells a longer file, which would otherwise be cut and then read as JSON that ends too soon.
    Bytes bytes(max_bytes + 1);
    MARL_TRY(const size_t size, file.read_at(0, bytes));
    if (size > max_bytes) return invalid(subject, "plus de {} octets", max_bytes);
    // Cuts off the unused end of the buffer, which would otherwise follow the text as zeros.
    return std::string(as_text(bytes).substr(0, size));
}

Result<std::vector<std::string>> read_container_names(const Path& file, std::string_view subject) {
    // The lambda runs at once, so each of its failures goes through `reading`, which gets the
    // subject and the file.
    return reading(subject, file, [&]() -> Result<std::vector<std::string>> {
        MARL_TRY(const File opened, File::open_plain(file));
        MARL_TRY(const std::string text, read_list_file(opened, max_names_bytes, subject));
        const auto list = parse_json(text);
        if (!list) return invalid(subject, "{}", list.error().words());
        if (!list->is_array() || list->size() > max_containers) return invalid(subject, "liste de noms attendue");
        std::vector<std::string> names;
        for (const Json& name : list->items()) {
            const auto text = name.as_string();
            // One element that is not a string refuses the whole list.
            if (!text) return invalid(subject, "liste de noms attendue");
            names.emplace_back(*text);
        }
        return names;
    }());
}

}  // namespace marl::registry

/*
 * Writes a package again with a new name table, new data for some exports, or both. The existing
 * export data must form one block without gaps; its order is kept while offsets and sizes are
 * recomputed from the new data. `write_package` does the work, and the two other entry points
 * first check that the new names fit the indexes already stored in the package.
 */
#include "marl-uasset/package/zen_write.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "marl-iostore/names.hpp"
#include "marl-uasset/package/sections.hpp"

namespace marl::uasset {
namespace {

constexpr std::string_view what = "réécriture zen";

struct DataOrder {
    std::vector<size_t> exports;
    uint64_t length = 0;
};

/// The exports in the order of their data, which must follow each other without gap or overlap.
Result<DataOrder> order_by_data(const ZenPackage& package) {
    DataOrder order;
    order.exports.resize(package.export_map.size());
    std::iota(order.exports.begin(), order.exports.end(), size_t{0});
    // Ties keep index order. With an empty export 1 and a 20-byte export 2 both at offset 100,
    // export 1 comes first and the check below still expects 100 for export 2.
    std::ranges::stable_sort(order.exports, {},
                             [&](size_t index) { return package.export_map[index].cooked_serial_offset; });
    for (const size_t index : order.exports) {
        const ExportEntry& entry = package.export_map[index];
        if (entry.cooked_serial_offset != order.length) {
            return invalid(what, "exports non contigus ({} à {}, attendu {})", entry.name, entry.cooked_serial_offset,
                           order.length);
        }
        order.length += entry.cooked_serial_size;
    }
    return order;
}

/// The new data of every export, by index.
Result<std::vector<ByteView>> data_by_export(const ZenPackage& package, ByteView bytes,
                                             std::span<const ExportReplacement> replacements) {
    std::vector<ByteView> data(package.export_map.size());
    for (size_t index = 0; index < data.size(); ++index) {
        MARL_TRY(data[index], export_bytes(package, bytes, index));
    }
    // Backwards, so that the first replacement of an export is the one that stays.
    for (auto replacement = replacements.rbegin(); replacement != replacements.rend(); ++replacement) {
        // A replacement whose index is outside the export map is ignored.
        if (replacement->index < data.size()) data[replacement->index] = replacement->data;
    }
    return data;
}

}  // namespace

Result<Bytes> write_package(ByteView bytes, const ZenPackage& package, std::span<const std::string> names,
                            std::span<const ExportReplacement> replacements) {
    MARL_TRY(Sections sections, split_sections(package, bytes));
    MARL_TRY(const DataOrder order, order_by_data(package));
    MARL_TRY(const auto data, data_by_export(package, bytes, replacements));

    Bytes name_batch;
    iostore::write_name_batch(name_batch, names);
    sections.names = name_batch;

    Bytes export_map = to_bytes(sections.export_map);
    // The section refers to this buffer, so the values stored below reach the join. The buffer
    // must not be resized from here on.
    sections.export_map = export_map;
    sections.data.clear();
    uint64_t offset = 0;
    for (const size_t index : order.exports) {
        const size_t entry_at = export_entry::size * index;
        // With exports of 100 and 40 bytes, replacing the first by 130 bytes puts the second at
        // 130.
        store<uint64_t>(&export_map[entry_at + export_entry::serial_offset_at], offset);
        store<uint64_t>(&export_map[entry_at + export_entry::serial_size_at], data[index].size());
        sections.data.push_back(data[index]);
        offset += data[index].size();
    }
    // The old length locates what follows the export data, since `bytes` still has the old layout.
    sections.data.push_back(bytes.subspan(package.header_size + order.length));
    return join_sections(sections, what);
}

Result<Bytes> write_package_extending_names(ByteView bytes, const ZenPackage& package,
                                            std::span<const std::string> names,
                                            std::span<const ExportReplacement> replacements) {
    // Stored indexes keep their names only if the old table is a prefix of the new one. The size
    // test comes first because `std::equal` reads as many elements from `names` as the old table
    // has.
    if (names.size() < package.names.size() || !std::equal(package.names.begin(), package.names.end(), names.begin())) {
        return invalid(what, "la nouvelle table des noms doit prolonger l'ancienne");
    }
    return write_package(bytes, package, names, replacements);
}

Result<Bytes> write_package_renamed(ByteView bytes, const ZenPackage& package, std::span<const std::string> names) {
    if (names.size() != package.names.size()) return invalid(what, "un renommage garde le nombre de noms");
    std::unordered_set<std::string_view> seen;
    // The new names are compared only with each other, as they replace the old table entirely.
    // Swapping two names is therefore allowed.
    for (const std::string& name : names) {
        if (!seen.insert(name).second) return invalid(what, "deux noms deviendraient « {} »", name);
    }
    return write_package(bytes, package, names, {});
}

}  // namespace marl::uasset

#include "marl-mappings/enums.hpp"

#include <algorithm>
#include <set>

#include "marl-base/text.hpp"

namespace marl::mappings {
namespace {

/// The entry names that each package has registered, in lower case: the engine's names ignore case.
using PackageNames = std::set<std::pair<Address, std::string>>;

/// "DT" for DT_Hidden and DT_Shown; the enum's own name when its entries share no such prefix.
std::string_view entry_prefix(const EnumRecord& record) {
    std::string_view common = record.entries.empty() ? "" : record.entries.front().name;
    for (const EnumRecord::Entry& entry : record.entries) {
        common = {common.begin(), std::ranges::mismatch(common, entry.name).in1};
    }
    const size_t underscore = common.rfind('_');
    return underscore == 0 || underscore == common.npos ? record.name : common.substr(0, underscore);
}

std::string qualified(const EnumRecord& record, std::string name) {
    return record.is_qualified && !name.contains("::") ? format("{}::{}", record.name, name) : name;
}

bool has_entry(const EnumRecord& record, std::string_view name) {
    return std::ranges::any_of(record.entries,
                               [&](const auto& entry) { return equals_ignoring_case(entry.name, name); });
}

uint64_t maximum_value(const EnumRecord& record) {
    int64_t highest = record.entries.empty() ? 0 : record.entries.front().value;
    for (const EnumRecord::Entry& entry : record.entries) {
        highest = record.is_flags ? highest | entry.value : std::max(highest, entry.value);
    }
    return static_cast<uint64_t>(highest) + 1;
}

std::vector<uasset::EnumEntry> registered_entries(const EnumRecord& record, PackageNames& taken) {
    std::vector<uasset::EnumEntry> entries;
    for (const auto& [name, value] : record.entries) {
        entries.push_back({static_cast<uint64_t>(value), std::string(after_last(name, ':'))});
        taken.emplace(record.package_function, ascii_lower(name));
    }
    if (has_entry(record, qualified(record, "MAX"))) return entries;

    // The name may be taken by one of this enum's own entries, or by another enum of its package.
    const std::string maximum = qualified(record, format("{}_MAX", entry_prefix(record)));
    if (taken.emplace(record.package_function, ascii_lower(maximum)).second) {
        entries.push_back({maximum_value(record), std::string(after_last(maximum, ':'))});
    }
    return entries;
}

}  // namespace

void assemble_enums(std::vector<EnumRecord> records, uasset::Schema& schema, std::vector<std::string>& duplicates) {
    std::ranges::stable_sort(records, {}, &EnumRecord::address);
    PackageNames taken;
    for (const EnumRecord& record : records) {
        const bool is_new =
            schema.enums.try_emplace(std::string(record.name), registered_entries(record, taken)).second;
        if (!is_new) duplicates.push_back(format("{} (énumération)", record.name));
    }
}

}  // namespace marl::mappings

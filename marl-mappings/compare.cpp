#include "marl-mappings/compare.hpp"

#include <algorithm>

#include "marl-base/text.hpp"

namespace marl::mappings {
namespace {

using uasset::EnumEntry;
using uasset::PropSchema;
using uasset::PropType;
using uasset::StructSchema;
using EnumEntries = std::vector<EnumEntry>;

constexpr std::string_view uncategorised = "autres";

// How many names the report shows of a list.
constexpr size_t shown_of_plain_list = 40;
constexpr size_t shown_of_category = 6;
constexpr size_t shown_of_other_structs = 200;
constexpr size_t shown_of_other_enums = 100;

// `alike` is equality when the case of names is ignored.

bool alike(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && b ? equals_ignoring_case(*a, *b) : a == b;
}

template <class T>
bool all_alike(const std::vector<T>& a, const std::vector<T>& b);

bool alike(const PropType& a, const PropType& b) {
    return a.kind == b.kind && alike(a.name, b.name) && all_alike(a.children, b.children);
}

bool alike(const PropSchema& a, const PropSchema& b) {
    return a.index == b.index && a.array_dim == b.array_dim && equals_ignoring_case(a.name, b.name) &&
           alike(a.prop_type, b.prop_type);
}

bool alike(const StructSchema& a, const StructSchema& b) {
    return a.slot_count == b.slot_count && alike(a.super_name, b.super_name) && all_alike(a.props, b.props);
}

bool alike(const EnumEntry& a, const EnumEntry& b) {
    return a.value == b.value && equals_ignoring_case(a.name, b.name);
}

template <class T>
bool all_alike(const std::vector<T>& a, const std::vector<T>& b) {
    return std::ranges::equal(a, b, [](const T& one, const T& another) { return alike(one, another); });
}

bool alike(const EnumEntries& a, const EnumEntries& b) { return all_alike(a, b); }

/// The editor ends the name of each field of a Blueprint struct with a Guid.
bool ends_with_guid(const PropSchema& prop) {
    const auto guid = from_hex(after_last(prop.name, '_'));
    return guid && guid->size() == 16;
}

std::string_view category(const StructSchema& type) {
    if (type.name.ends_with("_C")) return "classes Blueprint (lues dans leurs paquets par marl-uasset)";
    if (type.name.starts_with("PropertyBag_")) return "sacs de propriétés créés en jeu";
    if (!type.props.empty() && std::ranges::all_of(type.props, ends_with_guid)) {
        return "structures Blueprint (UserDefinedStruct, lues dans leurs paquets)";
    }
    return uncategorised;
}

std::string_view category(const EnumEntries& entries) {
    const auto is_unnamed = [](const EnumEntry& entry) { return entry.name.starts_with("NewEnumerator"); };
    return std::ranges::any_of(entries, is_unnamed) ? "énumérations Blueprint (UserDefinedEnum)" : uncategorised;
}

template <class TypesByName>
TypeComparison compare_types(const TypesByName& ours, const TypesByName& others) {
    TypeComparison result;
    for (const auto& [name, other] : others) {
        const auto our = ours.find(name);
        if (our == ours.end()) {
            result.missing_from_ours[category(other)].push_back(name);
            continue;
        }
        ++result.common;
        if (our->second == other) {
            ++result.identical;
        } else if (alike(our->second, other)) {
            ++result.case_only;
        } else {
            result.different.push_back(name);
        }
    }
    for (const auto& [name, our] : ours) {
        if (!others.contains(name)) result.missing_from_other.push_back(name);
    }
    return result;
}

/// They are paired by position.
void count_properties(std::span<const PropSchema> ours, std::span<const PropSchema> others, SchemaComparison& result) {
    result.properties_compared += others.size();
    for (size_t i = 0; i < std::min(ours.size(), others.size()); ++i) {
        if (ours[i] == others[i]) {
            ++result.properties_identical;
        } else if (alike(ours[i], others[i])) {
            ++result.properties_case_only;
        }
    }
}

std::string name_list(std::span<const std::string> names, size_t shown = shown_of_plain_list) {
    const bool is_cut = names.size() > shown;
    return format("{} {}{}", names.size(), join(is_cut ? names.first(shown) : names, ", "), is_cut ? ", …" : "");
}

std::string missing_lines(const TypeComparison& types, std::string_view subject, size_t shown_of_others) {
    std::string text;
    for (const auto& [label, names] : types.missing_from_ours) {
        const size_t shown = label == uncategorised ? shown_of_others : shown_of_category;
        text += format("{}absentes du nôtre, {} : {}\n", subject, label, name_list(names, shown));
    }
    return text + format("{}absentes de l'autre : {}", subject, name_list(types.missing_from_other));
}

}  // namespace

SchemaComparison compare_schemas(const uasset::Schema& ours, const uasset::Schema& other) {
    SchemaComparison result{compare_types(ours.structs, other.structs), compare_types(ours.enums, other.enums)};
    for (const auto& [name, type] : other.structs) {
        if (const StructSchema* our = ours.find_struct(name)) count_properties(our->props, type.props, result);
    }
    return result;
}

std::string to_string(const SchemaComparison& comparison) {
    const auto& [structs, enums, compared, identical, case_only] = comparison;
    const std::string lines[] = {
        format("structures et classes en commun : {}", structs.common),
        format("  identiques : {}", structs.identical),
        format("  identiques à la casse d'un nom près : {}", structs.case_only),
        format("  différentes : {}", name_list(structs.different)),
        format("propriétés comparées : {} ; identiques : {} ; casse seule : {}", compared, identical, case_only),
        missing_lines(structs, "", shown_of_other_structs),
        format("énumérations en commun : {}", enums.common),
        format("  identiques : {} ; casse seule : {}", enums.identical, enums.case_only),
        format("  différentes : {}", name_list(enums.different)),
        missing_lines(enums, "énumérations ", shown_of_other_enums),
    };
    return join(lines, "\n");
}

}  // namespace marl::mappings

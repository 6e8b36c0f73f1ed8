/*
 * Prints what a usmap schema knows of one structure: its chain of parents, then a line for each
 * property slot. The parent walk runs first and ends the command with an error when a name is
 * absent or the chain loops, so slots are looked up only for a structure whose parents all
 * resolve.
 */
#include <set>

#include "brix/commands.hpp"
#include "marl-base/quote.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "marl-uasset/property/value.hpp"

namespace brix {
namespace {

Result<> print_parents(const uasset::Schema& schema, std::string_view name) {
    // A name already in the set isn't inserted again, which ends the loop. With A : B and B : A,
    // both lines are printed, then A is reported as looping.
    for (std::set<std::string_view> seen; seen.insert(name).second;) {
        const uasset::StructSchema* found = schema.find_struct(name);
        if (!found) return invalid("structure", "{} absente", name);
        const auto& parent = found->super_name;
        println("{} : {} emplacements, parent {}", name, found->slot_count,
                parent ? format("Some({})", quoted_text(*parent)) : "None");
        if (!parent) return {};
        name = *parent;
    }
    return invalid("structure", "{} : parents en boucle", name);
}

void print_slots(const uasset::SlotTable& slots) {
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        const auto& [prop, array_index] = slots[slot];
        // Slots of an array share one property, so the element index is added to tell them apart.
        const std::string label = prop->array_dim > 1 ? uasset::element_label(prop->name, array_index) : prop->name;
        println("{:>4}  {}  {}", slot, label, to_string(prop->prop_type));
    }
}

/// "--usmap" as the last argument takes away the file that BRIX_USMAP names; a later name replaces an earlier one.
constexpr ArgumentRules rules{
    .with_value = schema_options_with_value,
    .refuse_missing_value = [](std::string_view, std::string_view) { return missing_usmap_error(); },
};

}  // namespace

Result<> cmd_schema(Arguments arguments, std::string_view usage) {
    const SplitArguments split = split_arguments(arguments, rules, usage);
    MARL_TRY(split.end);
    std::optional<std::string> usmap_option;
    if (!split.options.empty()) usmap_option = split.options.back().value;
    std::optional<std::string> name;
    if (!split.positionals.empty()) name = split.positionals.back();
    MARL_TRY(const auto usmap, find_usmap(usmap_option));
    MARL_TRY(const auto schema, uasset::read_schema_file(usmap));
    // Tested only after the schema is read, so an unreadable usmap is reported before a missing
    // name.
    if (!name) return usage_error(usage);

    MARL_TRY(print_parents(schema, *name));
    if (const auto slots = schema.slots(*name)) print_slots(*slots);
    return {};
}

}  // namespace brix

#pragma once

// How far the mappings that we derive agree with those that another tool took from the running game.

#include "marl-uasset/property/schema.hpp"

namespace marl::mappings {

/// Of the structs and classes, or of the enums. Every list is sorted.
struct TypeComparison {
    uint64_t common = 0;
    uint64_t identical = 0;
    uint64_t case_only = 0;  ///< Identical but for the case of some names.
    std::vector<std::string> different;
    /// By the label of their category: an executable cannot supply the types that content packages define.
    std::map<std::string_view, std::vector<std::string>> missing_from_ours;
    std::vector<std::string> missing_from_other;
};

struct SchemaComparison {
    TypeComparison structs;
    TypeComparison enums;
    uint64_t properties_compared = 0;  ///< Those that the common structs have in the other schema.
    uint64_t properties_identical = 0;
    uint64_t properties_case_only = 0;
};

[[nodiscard]] SchemaComparison compare_schemas(const uasset::Schema& ours, const uasset::Schema& other);

/// The report, without a last line end.
[[nodiscard]] std::string to_string(const SchemaComparison& comparison);

}  // namespace marl::mappings

#pragma once

// Enums as the running engine has them: it adds to most of them a last entry, "…_MAX", that the executable lacks.

#include "marl-mappings/records.hpp"
#include "marl-uasset/property/schema.hpp"

namespace marl::mappings {

/// Adds the enums to `schema`, their entries named without qualifier. Of two with one name, that at the lower address
/// is kept and the other is noted in `duplicates`.
void assemble_enums(std::vector<EnumRecord> records, uasset::Schema& schema, std::vector<std::string>& duplicates);

}  // namespace marl::mappings

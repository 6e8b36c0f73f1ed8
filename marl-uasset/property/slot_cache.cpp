/*
 * Looks a table up by name and builds it through require_slots on a miss; failures are not stored,
 * and map nodes keep returned pointers steady.
 */
#include "marl-uasset/property/slot_cache.hpp"

namespace marl::uasset {

Result<const SlotTable*> SlotCache::get(const Schema& schema, std::string_view name) {
    if (const auto known = tables_.find(name); known != tables_.end()) return &known->second;
    MARL_TRY(SlotTable table, require_slots(schema, name));
    return &tables_.emplace(name, std::move(table)).first->second;
}

}  // namespace marl::uasset

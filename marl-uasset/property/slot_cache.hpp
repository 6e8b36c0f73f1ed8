#pragma once

#include <map>
#include <string>
#include <string_view>

#include "marl-uasset/property/schema.hpp"

namespace marl::uasset {

/// The slot tables met during one read or write, so that an array of structs flattens its type once.
class SlotCache {
public:
    /// As `require_slots`. The table lives as long as the cache; `schema` is the same in every call.
    [[nodiscard]] Result<const SlotTable*> get(const Schema& schema, std::string_view name);

private:
    std::map<std::string, SlotTable, std::less<>> tables_;
};

}  // namespace marl::uasset

#pragma once

// The header in front of a struct's values: which slots are present, and which of those are zero and take no bytes.

#include <cstddef>
#include <span>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/cursor.hpp"
#include "marl-base/result.hpp"

namespace marl::uasset {

struct PresentSlot {
    size_t slot = 0;
    bool zero = false;

    bool operator==(const PresentSlot&) const = default;
};

/// The present slots in increasing order. The cursor is left at the first value.
[[nodiscard]] Result<std::vector<PresentSlot>> read_unversioned_header(Cursor& cursor);

/// `present` is in strictly increasing order. `slot_count` only shows in the header of a struct with no present slot.
void write_unversioned_header(Bytes& out, std::span<const PresentSlot> present, size_t slot_count);

}  // namespace marl::uasset

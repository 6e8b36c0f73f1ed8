#pragma once

#include <optional>
#include <span>

#include "marl-base/bytes.hpp"
#include "marl-view/view_error.hpp"

namespace marl::view {

struct BulkDataEntry {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;

    static constexpr uint32_t in_ubulk_flag = 0x100;

    [[nodiscard]] bool in_ubulk() const { return (flags & in_ubulk_flag) != 0; }

    /// Its range of the .ubulk; `what` names the payload in the error.
    [[nodiscard]] ViewResult<ByteView> payload_in(ByteView ubulk, std::string_view what) const {
        if (!fits_in(offset, size, UINT64_MAX)) return refuse("débordement");
        if (!fits_in(offset, size, ubulk.size())) return refuse("{} hors du .ubulk", what);
        return ubulk.subspan(offset, size);
    }
};

/// What a package keeps of its pixels outside its exports, borrowed.
struct BulkData {
    std::span<const BulkDataEntry> entries;
    std::optional<ByteView> ubulk;

    [[nodiscard]] ViewResult<BulkDataEntry> entry(uint32_t index) const {
        if (index >= entries.size()) return refuse("index de bulk hors de la table");
        return entries[index];
    }
};

}  // namespace marl::view

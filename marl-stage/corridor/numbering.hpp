#pragma once

#include <cstdint>
#include <vector>

namespace marl::stage {

/// Numbers keys from 0 in the order in which they are first met. This is how a mesh takes its vertices from a larger
/// one, so it is a flat table: it sees every corner of every triangle.
class Numbering {
public:
    struct Entry {
        uint32_t number = 0;
        bool is_new = false;
    };

    Entry add(uint64_t key) {
        if (2 * keys_.size() >= slots_.size()) grow();
        uint32_t& slot = slot_of(key);
        if (slot != empty) return {slot, false};
        slot = static_cast<uint32_t>(keys_.size());
        keys_.push_back(key);
        return {slot, true};
    }

    /// The keys met so far, by number.
    [[nodiscard]] const std::vector<uint64_t>& keys() const { return keys_; }

private:
    static constexpr uint32_t empty = UINT32_MAX;

    uint32_t& slot_of(uint64_t key) {
        size_t at = key * 0x9E3779B97F4A7C15 >> (64 - slot_bits_);
        while (slots_[at] != empty && keys_[slots_[at]] != key) at = (at + 1) & (slots_.size() - 1);
        return slots_[at];
    }

    void grow() {
        slot_bits_ += 2;
        slots_.assign(size_t{1} << slot_bits_, empty);
        for (uint32_t number = 0; number < keys_.size(); ++number) slot_of(keys_[number]) = number;
    }

    std::vector<uint64_t> keys_;
    std::vector<uint32_t> slots_;
    int slot_bits_ = 6;
};

/// One key for two 32-bit values; keys sort by the first, then the second.
[[nodiscard]] constexpr uint64_t pair_key(uint64_t first, uint32_t second) { return first << 32 | second; }

}  // namespace marl::stage

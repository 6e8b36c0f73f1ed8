/*
 * Packs the list of present slots into 16-bit fragments followed by a bit mask, and unpacks it
 * again. A fragment skips some slots and then covers a run of present ones; the mask holds one bit
 * for each value of the fragments flagged as having zeros, and nothing for the others. Reader and
 * writer must count mask bits in the same way, since the mask's size is not stored and the
 * struct's values start right after it.
 */
#include "marl-uasset/property/unversioned.hpp"

#include <algorithm>

#include "marl-base/out.hpp"

namespace marl::uasset {
namespace {

/// A run of absent slots, then a run of present ones.
struct Fragment {
    // Both runs have seven bits in the encoded form, so longer ones are split over several
    // fragments.
    static constexpr size_t max_run = 127;

    size_t skip = 0;
    size_t values = 0;
    bool has_zeros = false;  ///< Its values have a bit each in the zero mask.
    bool is_last = false;

    // Bits 0 to 6 hold the skip, bit 7 has_zeros, bit 8 is_last and bits 9 to 15 the values. For
    // example 0x0382 is skip 2, one value, with zeros, last.
    static Fragment decode(uint16_t bits) {
        return {.skip = bits & max_run,
                .values = size_t{bits} >> 9,
                .has_zeros = (bits & 0x80) != 0,
                .is_last = (bits & 0x100) != 0};
    }

    [[nodiscard]] uint16_t encode() const {
        return static_cast<uint16_t>(skip | (has_zeros ? 0x80U : 0U) | (is_last ? 0x100U : 0U) | (values << 9));
    }
};

/// Whole bytes up to 16 bits, whole 32-bit words beyond.
size_t zero_mask_size(size_t bits) { return bits <= 16 ? (bits + 7) / 8 : (bits + 31) / 32 * 4; }

/// Absent slots after the last present one take no fragment, but a header has at least one.
std::vector<Fragment> make_fragments(std::span<const PresentSlot> present, size_t slot_count) {
    std::vector<Fragment> fragments(1);
    if (present.empty()) fragments.back().skip = std::min(slot_count, Fragment::max_run);

    size_t next_slot = 0;
    for (const PresentSlot& value : present) {
        size_t gap = value.slot - next_slot;
        // A fragment's skip comes before its values, so a gap after some values needs a new
        // fragment, as does a full run. Slots 0, 1 and 4 give {skip 0, values 2} and {skip 2,
        // values 1}.
        if (fragments.back().values == Fragment::max_run || (gap > 0 && fragments.back().values > 0)) {
            fragments.emplace_back();
        }
        // A gap of 300 becomes fragments that skip 127 and 127 with no values, then a skip of 46
        // in the one that takes the value.
        for (; gap > Fragment::max_run; gap -= Fragment::max_run) {
            fragments.back().skip = Fragment::max_run;
            fragments.emplace_back();
        }
        Fragment& open = fragments.back();
        open.skip += gap;
        open.values += 1;
        // One zero value is enough to give the whole fragment mask bits, including bits for its
        // non-zero values.
        open.has_zeros |= value.zero;
        next_slot = value.slot + 1;
    }
    fragments.back().is_last = true;
    return fragments;
}

}  // namespace

Result<std::vector<PresentSlot>> read_unversioned_header(Cursor& cursor) {
    // The mask follows the fragments and its size depends on them, so they are walked twice.
    Cursor again = cursor;
    size_t value_count = 0;
    size_t mask_bits = 0;
    for (Fragment fragment; !fragment.is_last;) {
        MARL_TRY(const uint16_t bits, cursor.read_u16("unversioned header"));
        fragment = Fragment::decode(bits);
        value_count += fragment.values;
        if (fragment.has_zeros) mask_bits += fragment.values;
    }
    // Taking the mask here leaves the caller's cursor at the first value; the second walk uses the
    // copy.
    MARL_TRY(const ByteView mask, cursor.take(zero_mask_size(mask_bits), "zero mask"));

    std::vector<PresentSlot> present;
    present.reserve(value_count);
    size_t slot = 0;
    size_t bit = 0;
    // Stops once every value is placed, so trailing fragments without values are not read again.
    while (present.size() < value_count) {
        MARL_TRY(const uint16_t bits, again.read_u16("unversioned header"));
        const Fragment fragment = Fragment::decode(bits);
        slot += fragment.skip;
        for (size_t i = 0; i < fragment.values; ++i) {
            // Mask bits run from the lowest bit of each byte, and the bit position carries on from
            // one flagged fragment to the next.
            present.push_back({slot++, fragment.has_zeros && ((mask[bit / 8] >> (bit % 8)) & 1) != 0});
            if (fragment.has_zeros) ++bit;
        }
    }
    return present;
}

void write_unversioned_header(Bytes& out, std::span<const PresentSlot> present, size_t slot_count) {
    const std::vector<Fragment> fragments = make_fragments(present, slot_count);
    size_t mask_bits = 0;
    for (const Fragment& fragment : fragments) {
        put_u16(out, fragment.encode());
        if (fragment.has_zeros) mask_bits += fragment.values;
    }

    const size_t mask_at = out.size();
    // The mask is reserved as zero bytes, so the loop below has just the set bits to write.
    out.resize(mask_at + zero_mask_size(mask_bits));
    size_t bit = 0;
    for (const Fragment& fragment : fragments) {
        for (size_t i = 0; fragment.has_zeros && i < fragment.values; ++i, ++bit) {
            if (present[i].zero) out[mask_at + bit / 8] |= static_cast<uint8_t>(1U << (bit % 8));
        }
        // Each fragment covers the next values in order, so dropping them keeps present[i] in step
        // even when the fragment has no mask bits.
        present = present.subspan(fragment.values);
    }
}

}  // namespace marl::uasset

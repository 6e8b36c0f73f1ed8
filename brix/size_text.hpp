#pragma once

#include "marl-base/format.hpp"
#include "marl-iostore/toc.hpp"

namespace brix {

[[nodiscard]] constexpr double mebibytes(uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

/// "12.5 Mo".
[[nodiscard]] inline std::string format_mo(uint64_t bytes) { return marl::format("{:.1f} Mo", mebibytes(bytes)); }

/// The size of all the chunks once decompressed.
[[nodiscard]] inline std::string format_mo(const marl::iostore::Toc& toc) {
    uint64_t total = 0;
    for (const auto& place : toc.offsets_lengths) total += place.length;
    return format_mo(total);
}

}  // namespace brix

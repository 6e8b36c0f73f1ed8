#pragma once

#include <cstdint>

namespace marl::stage {

/// The order of the draws makes the crowd of a stage: keep to one draw a statement.
struct SplitMix64 {
    static constexpr uint64_t increment = 0x9E3779B97F4A7C15;

    uint64_t state = 0;

    uint64_t next_u64() {
        uint64_t z = state += increment;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }

    /// In [0, 1).
    double next_f64() { return static_cast<double>(next_u64() >> 11) * 0x1p-53; }
};

}  // namespace marl::stage

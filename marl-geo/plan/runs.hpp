#pragma once

#include <cstddef>
#include <vector>

#include "marl-geo/route/structures.hpp"

namespace marl::geo {

/// The maximal runs of consecutive stations, among the first `count`, for which `holds(station)`.
template <class Predicate>
[[nodiscard]] std::vector<StationRange> runs_where(size_t count, Predicate holds) {
    std::vector<StationRange> runs;
    for (size_t i = 0; i < count; ++i) {
        if (!holds(i)) continue;
        if (runs.empty() || runs.back().last + 1 != i) runs.push_back({i, i});
        runs.back().last = i;
    }
    return runs;
}

}  // namespace marl::geo

/*
 * Turns the structure tag of each station's road into runs of stations, reduces those to plain
 * ranges, and tests whether a station lies near one.
 */
#include "marl-geo/route/structures.hpp"

#include <algorithm>

namespace marl::geo {

std::vector<Span> structure_spans(std::span<const OsmRoad> roads, std::span<const size_t> station_road) {
    std::vector<Span> spans;
    for (size_t station = 0; station < station_road.size(); ++station) {
        const auto kind = roads[station_road[station]].structure;
        if (!kind) continue;
        if (!spans.empty() && spans.back().kind == *kind && spans.back().to + 1 == station) {
            spans.back().to = station;
        } else {
            spans.push_back({*kind, station, station});
        }
    }
    return spans;
}

std::vector<StationRange> span_ranges(std::span<const Span> spans) {
    std::vector<StationRange> ranges;
    ranges.reserve(spans.size());
    for (const Span& span : spans) ranges.push_back({span.from, span.to});
    return ranges;
}

bool near_any_range(std::span<const StationRange> ranges, size_t station, size_t margin) {
    return std::ranges::any_of(ranges, [=](const StationRange& range) {
        // The margin is added on both sides rather than subtracted, as `station - margin` would
        // wrap round for stations near zero. A range 10 to 12 with margin 3 holds 7 to 15.
        return range.first <= station + margin && station <= range.last + margin;
    });
}

}  // namespace marl::geo

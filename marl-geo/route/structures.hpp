#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "marl-geo/data/osm.hpp"

namespace marl::geo {

/// How far beyond its ends a bridge or a tunnel disturbs the surveyed ground.
inline constexpr double structure_margin_m = 20;

/// A run of stations on a bridge or in a tunnel, both ends included.
struct Span {
    Structure kind = Structure::Bridge;
    size_t from = 0;
    size_t to = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

/// Both ends included.
struct StationRange {
    size_t first = 0;
    size_t last = 0;
};

/// `station_road` holds an index into `roads` for each station.
[[nodiscard]] std::vector<Span> structure_spans(std::span<const OsmRoad> roads, std::span<const size_t> station_road);

[[nodiscard]] std::vector<StationRange> span_ranges(std::span<const Span> spans);

/// Whether `station` is in one of the ranges or at most `margin` stations away from it.
[[nodiscard]] bool near_any_range(std::span<const StationRange> ranges, size_t station, size_t margin);

}  // namespace marl::geo

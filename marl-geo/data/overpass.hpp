#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-geo/data/context.hpp"
#include "marl-geo/data/error.hpp"
#include "marl-geo/data/osm.hpp"

namespace marl::geo {

/// The classes of road that a car can drive.
inline constexpr std::string_view HIGHWAY_CLASS_REGEX =
    "^(motorway|trunk|primary|secondary|tertiary|unclassified|residential|living_street|service|road|track)(_link)?$";

[[nodiscard]] std::string ways_by_id_query(std::span<const int64_t> ids);
[[nodiscard]] std::string roads_in_box_query(const LatLonBox& box);

/// Overpass answers read from the cache, kept parsed beside their bytes: the trace of a road that is being dragged
/// reads the same road map at every request. An answer is given back only for the very bytes it was parsed from. At
/// most `max_answers` are kept, of at most `max_kept_bytes` each, with their ways; the least recently used goes
/// first. Threads may share one.
class OverpassMemory {
public:
    static constexpr size_t max_kept_bytes = 16 << 20;

    explicit OverpassMemory(size_t max_answers) : max_answers_(max_answers) {}

    [[nodiscard]] std::optional<std::vector<Element>> find(std::span<const uint8_t> bytes);
    void keep(std::span<const uint8_t> bytes, const std::vector<Element>& ways);
    [[nodiscard]] size_t size() const;

private:
    struct Answer {
        std::vector<uint8_t> bytes;
        std::vector<Element> ways;
    };

    mutable std::mutex mutex_;
    size_t max_answers_;
    std::list<Answer> answers_;  ///< The most recently used first.
};

/// The ways that answer an Overpass QL query, from the cache or from the first of four servers that gives a sound
/// answer. The public servers are often saturated: unless the context has a time-out, this may wait for minutes.
[[nodiscard]] GeoResult<std::vector<Element>> overpass_fetch(const GeoContext& context, std::string_view query);

/// The usable ways of an answer. An error page, or an answer that the server says it cut short, is a failure.
[[nodiscard]] TextResult<std::vector<Element>> parse_overpass(std::string_view body);

}  // namespace marl::geo

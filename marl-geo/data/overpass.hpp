#pragma once

#include <cstdint>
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

/// The ways that answer an Overpass QL query, from the cache or from the first of four servers that gives a sound
/// answer. The public servers are often saturated: unless the context has a time-out, this may wait for minutes.
[[nodiscard]] GeoResult<std::vector<Element>> overpass_fetch(const GeoContext& context, std::string_view query);

/// The usable ways of an answer. An error page, or an answer that the server says it cut short, is a failure.
[[nodiscard]] TextResult<std::vector<Element>> parse_overpass(std::string_view body);

}  // namespace marl::geo

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-geo/data/frame.hpp"

namespace marl::geo {

/// One OpenStreetMap way: at least two nodes, and one geometry point per node.
struct Element {
    int64_t id = 0;
    std::vector<int64_t> nodes;
    std::vector<LatLon> geometry;
    std::map<std::string, std::string, std::less<>> tags;

    [[nodiscard]] std::optional<std::string_view> tag(std::string_view key) const;

    /// The "name" tag, else the "ref" tag.
    [[nodiscard]] std::optional<std::string_view> label() const;
};

enum class Structure { Bridge, Tunnel };

/// "bridge" or "tunnel".
[[nodiscard]] std::string_view structure_name(Structure structure);

/// What a way's tags say of its road, with defaults where they say nothing.
struct OsmRoad {
    int64_t id = 0;  ///< 0 for a drawn road.
    std::string highway;
    std::optional<std::string> name;
    double width = 0;  ///< Metres, within [4, 14].
    std::string surface;
    std::optional<Structure> structure;
};

[[nodiscard]] OsmRoad osm_road(const Element& way);

/// The width in metres that the "width" or "lanes" tag states, before clamping; none when neither is plausible.
[[nodiscard]] std::optional<double> tagged_width(const Element& way);

/// `highway` without its trailing "_link".
[[nodiscard]] std::string_view highway_class(std::string_view highway);

/// The unsigned number that a tag value starts with; a decimal comma is accepted.
[[nodiscard]] std::optional<double> parse_osm_number(std::string_view text);

/// The way ids along a path, one for each run of segments on the same way.
[[nodiscard]] std::vector<int64_t> osm_way_ids(std::span<const size_t> segment_roads, std::span<const OsmRoad> roads);

}  // namespace marl::geo

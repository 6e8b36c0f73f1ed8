#pragma once

#include <map>

#include "marl-geo/data/osm.hpp"

namespace marl::geo {

/// A road map drawn in metres. Ways that pass through the same point share its node.
struct SketchMap {
    LocalFrame frame = LocalFrame::at({45, 5});
    std::vector<Element> ways;
    std::map<std::pair<double, double>, int64_t> node_ids;

    /// Ways are numbered from 1.
    void add(std::initializer_list<Vec2> points, decltype(Element::tags) tags = {}) {
        Element way{.id = std::ssize(ways) + 1, .tags = std::move(tags)};
        for (const Vec2 point : points) {
            way.nodes.push_back(node_ids.try_emplace({point.x, point.y}, std::ssize(node_ids)).first->second);
            way.geometry.push_back(frame.to_lat_lon(point));
        }
        ways.push_back(std::move(way));
    }

    [[nodiscard]] std::vector<LatLon> places(std::initializer_list<Vec2> points) const {
        std::vector<LatLon> places;
        for (const Vec2 point : points) places.push_back(frame.to_lat_lon(point));
        return places;
    }
};

}  // namespace marl::geo

#pragma once

#include <optional>
#include <span>
#include <vector>

#include "marl-geo/route/designed_route.hpp"
#include "marl-geo/route/graph.hpp"

namespace marl::geo {

/// A road that continues the route or leaves it, traced for a short way along the map.
struct JunctionCandidate {
    ArmKind kind = ArmKind::Embranchement;
    size_t at = 0;                     ///< The route point of the junction.
    std::optional<size_t> back;        ///< The route point where the line comes back onto the route.
    std::optional<ArmKind> continues;  ///< For a branch: the part of the route whose road it carries on.
    size_t way = 0;                    ///< Index into the ways of the first edge followed.
    std::vector<Vec2> points;          ///< The first one is on the route.
};

/// The continuations before the start and after the finish, then the branches in route order. A route point is a
/// junction only where it equals a point of `ways` bit for bit.
[[nodiscard]] std::vector<JunctionCandidate> find_junctions(std::span<const Element> ways, const RoadPath& route,
                                                            const LocalFrame& frame);

}  // namespace marl::geo

// The axis of a plan: its track smoothed, its drawn bends opened, and sampled into stations.
#pragma once

#include <string>
#include <vector>

#include "marl-geo/data/relief.hpp"
#include "marl-geo/plan/bends.hpp"
#include "marl-geo/plan/track.hpp"
#include "marl-geo/route/axis_fit.hpp"
#include "marl-geo/route/curve.hpp"

namespace marl::geo {

struct AssembledAxis {
    Track track;
    std::string dominant_highway;
    LocalFrame frame;  ///< At the track's first point.
    Curve curve;
    std::vector<AxisPoint> stations;
    double step = 0;                   ///< Metres between stations.
    std::vector<size_t> station_road;  ///< Index into the roads of the track's path.
    std::vector<size_t> station_troncon;
    std::vector<bool> station_drawn;
    BendReport bends;
    ReliefTiles relief;  ///< What re-centring read; empty without it.

    [[nodiscard]] const OsmRoad& road_at(size_t station) const { return track.path.roads[station_road[station]]; }
};

/// Whether the parts on real roads are moved onto the surveyed carriageway, which takes fetching the relief.
enum class Recentring { Off, On };

[[nodiscard]] GeoResult<AssembledAxis> assemble_axis(const GeoContext& context, const PlanDocument& plan,
                                                     Recentring recentring);

/// An axis assembled up to its re-centring: the same for a plan whether it is re-centred or not.
struct DraftAxis {
    AssembledAxis axis;  ///< Without its curve and stations, which are those of `fitted`.
    FittedAxis fitted;
};

/// `assemble_axis` in two halves, so that a caller may keep the first for another request on the same plan.
[[nodiscard]] GeoResult<DraftAxis> draft_axis(const GeoContext& context, const PlanDocument& plan);
[[nodiscard]] GeoResult<AssembledAxis> finish_axis(const GeoContext& context, const DraftAxis& draft,
                                                   Recentring recentring);

}  // namespace marl::geo

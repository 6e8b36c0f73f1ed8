// From a dense line to the stations of a stage, for mapped and drawn roads alike.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "marl-geo/route/curve.hpp"

namespace marl::geo {

/// Rounds the corners of a line of points a metre apart. Streets keep their tight turns; other roads flow.
[[nodiscard]] std::vector<Vec2> smooth_for_highway(std::span<const Vec2> points, std::string_view highway);

struct FittedAxis {
    Curve curve;
    std::vector<AxisPoint> stations;
    double step = 0;                   ///< Metres between stations.
    std::vector<size_t> source_index;  ///< For each station, the input point that it was made from.

    /// A value per input point, carried over to the stations.
    template <class T>
    [[nodiscard]] std::vector<T> carry_over(const std::vector<T>& values) const {
        std::vector<T> carried;
        carried.reserve(source_index.size());
        for (const size_t source : source_index) carried.push_back(values[source]);
        return carried;
    }
};

/// The axis that follows `points`, which are dense and evenly spaced, to a decimetre.
[[nodiscard]] GeoResult<FittedAxis> fit_axis(std::span<const Vec2> points);

/// Refuses an axis that is too short for a stage.
[[nodiscard]] GeoResult<> check_axis_length(const FittedAxis& axis);

}  // namespace marl::geo

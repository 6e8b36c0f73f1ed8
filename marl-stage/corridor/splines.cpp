/*
 * Builds the JSON for a spline: position, rotation and scale curves keyed by point index, and a
 * table that maps distance travelled to that key. The tangents come first, because the position
 * curve and the length integration must use the same ones. Segment lengths then add up in the
 * result while the table is filled, so each row is offset by the segments before it.
 */
#include "marl-stage/corridor/splines.hpp"

#include <array>

#include "marl-base/number.hpp"
#include "marl-uasset/property/value.hpp"

namespace marl::stage {
namespace {

using uasset::vector_to_json;

constexpr int table_rows_per_segment = 10;

// Positions lie in -1 to 1 and the weights add up to 2, so a caller has to scale both to its own
// interval.
struct GaussNode {
    double position;
    double weight;
};

// Five nodes integrate polynomials up to degree nine exactly. Speed along a curve is generally the
// root of a polynomial, so the length is a close approximation.
constexpr std::array<GaussNode, 5> gauss_legendre = {{{0, 0.5688888888888889},
                                                      {-0.5384693101056831, 0.47862867049936647},
                                                      {0.5384693101056831, 0.47862867049936647},
                                                      {-0.906179845938664, 0.23692688505618908},
                                                      {0.906179845938664, 0.23692688505618908}}};

// Arriving and leaving tangents are equal, so the curve passes through each point without a kink.
Json curve_point(double key, Json value, const Json& tangent, std::string_view mode = "CIM_CurveAuto") {
    return Json::object({{"InVal", key},
                         {"OutVal", std::move(value)},
                         {"ArriveTangent", tangent},
                         {"LeaveTangent", tangent},
                         {"InterpMode", mode}});
}

/// The game keeps the table in single precision.
Json table_row(double distance, double key) {
    return curve_point(widen_through_text(static_cast<float>(distance)), widen_through_text(static_cast<float>(key)),
                       0.0, "CIM_Linear");
}

Json rotation_value(double w) { return Json::object({{"X", 0.0}, {"Y", 0.0}, {"Z", 0.0}, {"W", w}}); }

// Members of the curve other than those set here stay as they were. The loop members are removed
// for an open spline, or a curve that used to be looped would remain so. An offset of 1 gives the
// closing segment one key like any other: points 0 to 3 close at key 4.
void set_interp_curve(Json& curves, std::string_view key, Json::Array points, bool looped) {
    Json& curve = curves.entry(key);
    curve.set("Points", std::move(points));
    if (looped) {
        curve.set("bIsLooped", true);
        curve.set("LoopKeyOffset", 1.0);
    } else {
        curve.remove("bIsLooped");
        curve.remove("LoopKeyOffset");
    }
}

void set_point_curves(Json& curves, std::span<const Vec3> points, std::span<const Vec3> tangents, bool looped) {
    Json::Array positions;
    Json::Array rotations;
    Json::Array scales;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto key = static_cast<double>(i);
        // A looped spline has no ends, so all its rotation tangents get the inner value.
        const bool is_end = !looped && (i == 0 || i + 1 == points.size());
        positions.push_back(curve_point(key, vector_to_json(points[i]), vector_to_json(tangents[i])));
        rotations.push_back(curve_point(key, rotation_value(1), rotation_value(is_end ? 1 : 0.5)));
        scales.push_back(curve_point(key, vector_to_json({1, 1, 1}), vector_to_json({0, 0, 0})));
    }
    set_interp_curve(curves, "Position", std::move(positions), looped);
    set_interp_curve(curves, "Rotation", std::move(rotations), looped);
    set_interp_curve(curves, "Scale", std::move(scales), looped);
}

}  // namespace

std::vector<Vec3> auto_tangents(std::span<const Vec3> points, bool looped) {
    const size_t count = points.size();
    std::vector<Vec3> tangents;
    // Half the vector between the two neighbours, with indices that wrap around. Adding `count`
    // before subtracting 1 keeps the unsigned index from going below 0.
    for (size_t i = 0; i < count; ++i)
        tangents.push_back((points[(i + 1) % count] - points[(i + count - 1) % count]) * 0.5);
    if (!looped && count >= 2) {
        // An open spline has no neighbour across its ends, so the wrapped values give way to the
        // plain difference to the next point. Points at 0, 10 and 30 on a line get tangents of 10,
        // 15 and 20.
        tangents.front() = points[1] - points[0];
        tangents.back() = points[count - 1] - points[count - 2];
    }
    return tangents;
}

// Integrates the speed, the length of the Hermite derivative, with the nodes mapped from -1 to 1
// onto 0 to `t`. For a straight run from 0 to 10 with both tangents 10, the speed is 10 throughout
// and `t` = 0.5 gives 5.
double segment_length(Vec3 start, Vec3 start_tangent, Vec3 end, Vec3 end_tangent, double t) {
    const double half = t / 2;
    double sum = 0;
    for (const GaussNode& node : gauss_legendre) {
        const double s = half * (1 + node.position);
        const Vec3 velocity = start * (6 * s * s - 6 * s) + start_tangent * (3 * s * s - 4 * s + 1) +
                              end * (6 * s - 6 * s * s) + end_tangent * (3 * s * s - 2 * s);
        sum += node.weight * length(velocity);
    }
    return half * sum;
}

SplineCurves build_spline_curves(const Json& current, std::span<const Vec3> points, bool looped) {
    const std::vector<Vec3> tangents = auto_tangents(points, looped);
    SplineCurves curves{current};
    set_point_curves(curves.value, points, tangents, looped);

    // Looping adds a segment from the last point to the first. The test for no points keeps the
    // unsigned subtraction from wrapping.
    const size_t segments = looped || points.empty() ? points.size() : points.size() - 1;
    Json::Array rows;
    for (size_t from = 0; from < segments; ++from) {
        const size_t to = (from + 1) % points.size();
        const auto length_to = [&](double t) {
            return segment_length(points[from], tangents[from], points[to], tangents[to], t);
        };
        // Rows stop at 0.9, since the next segment's first row or the closing row below stands for
        // 1. Three open points thus give 21 rows.
        for (int row = 0; row < table_rows_per_segment; ++row) {
            const double t = static_cast<double>(row) / table_rows_per_segment;
            rows.push_back(table_row(curves.length + length_to(t), t + static_cast<double>(from)));
        }
        // Added only after the rows, which need the length up to the start of this segment.
        curves.length += length_to(1);
    }
    rows.push_back(table_row(curves.length, static_cast<double>(segments)));

    Json table;
    table.set("Points", std::move(rows));
    curves.value.set("ReparamTable", std::move(table));
    return curves;
}

}  // namespace marl::stage

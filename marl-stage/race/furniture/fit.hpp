#pragma once

// Finding room for a piece: on sound ground, off the carriageway, clear of the trees and of the other pieces.

#include "marl-stage/race/furniture/setup.hpp"
#include "marl-stage/race/site.hpp"

namespace marl::stage {

/// Furniture keeps this far from the road's edge.
inline constexpr double furniture_verge_m = 0.3;

/// What does not fit is tried this much farther from the road, in turn.
inline constexpr std::array furniture_retreats_m = {0.0, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5};

struct FitRule {
    double tolerance_m = 0;      ///< how uneven the ground may be under the piece
    bool follows_slope = false;  ///< the piece may tilt along its axis
};

struct Footing {
    double z = 0;  ///< of the lowest ground under the piece
    double slope = 0;

    [[nodiscard]] PiecePose pose(Vec2 position, double heading) const {
        return {at_height(position, z - furniture_sink_m), heading, slope};
    }
};

/// The error is the reason, in the user's words.
using FitOutcome = Result<Footing, std::string>;

/// Furniture being placed. Each piece constrains those that follow.
struct Placing {
    const SiteContext& site;
    StartFinishSetup& setup;
    std::vector<FootprintBox> occupied{};
};

/// Takes no account of the other pieces.
[[nodiscard]] FitOutcome ground_fit(const SiteContext& site, const FootprintBox& box, FitRule rule);
[[nodiscard]] FitOutcome fit_footprint(const Placing& placing, const FootprintBox& box, FitRule rule);

/// Where a piece should stand.
struct PieceWish {
    FurnitureKind kind;
    double station = 0;
    RoadSide side = RoadSide::Right;
    double lateral_m = 0;  ///< from the centre line
    double angle_deg = 0;  ///< clockwise from the direction of travel
    double slide_m = 0;    ///< how far along the road it may move, by whole metres
};

/// Adds the piece at the nearest place that fits. The error completes the note "{label} : ".
[[nodiscard]] Result<PiecePose, std::string> place_piece(Placing& placing, const PieceWish& wish, FitRule rule);

/// The stations of `count` barriers that stand end to end `lateral_m` from the centre line, centred on `station`.
[[nodiscard]] std::vector<double> barrier_chain(const Axis& axis, RoadSide side, size_t count, double station,
                                                double lateral_m);

/// "gauche" or "droite"
[[nodiscard]] std::string_view side_word(RoadSide side);

}  // namespace marl::stage

#pragma once

// The corners of the main line, and what the co-driver calls them.

#include <string>
#include <string_view>
#include <vector>

#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {

/// Distances and radii in metres.
struct Corner {
    double start = 0;
    double end = 0;
    double radius = 0;        ///< The smallest.
    double turn = 0;          ///< Whole change of heading in radians, never negative.
    double entry_radius = 0;  ///< The smallest of its first half.
    double exit_radius = 0;
    bool left = false;

    /// Too slight and too short to be graded.
    [[nodiscard]] bool is_kink() const;
};

/// One corner, or a chain of kinks that turn left and right in turn, which is called as one.
struct CornerGroup {
    size_t first = 0;
    size_t last = 0;

    bool operator==(const CornerGroup&) const = default;
};

/// The corners between two distances along the main line, in order.
[[nodiscard]] std::vector<Corner> detect_corners(const Axis& axis, double start, double finish);

/// Covers every corner once, in order.
[[nodiscard]] std::vector<CornerGroup> group_corners(std::span<const Corner> corners);

/// "Left3", "RightHP", "LeftKink", "KinksStartingRight"…
[[nodiscard]] std::string corner_token(std::span<const Corner> corners, CornerGroup group);

/// Orders corner tokens from the sharpest: 0 for a hairpin or a square, then 1 to 6, then 7 for all the rest.
[[nodiscard]] uint32_t corner_grade(std::string_view token);

}  // namespace marl::stage

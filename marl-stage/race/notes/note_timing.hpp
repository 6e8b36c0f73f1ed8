#pragma once

#include <span>

#include "marl-base/vec.hpp"
#include "marl-stage/race/notes/pacenote.hpp"

namespace marl::stage {

/// Moves notes from the main line, which is measured in plan, to the level's centre spline, which the game measures
/// along its slopes. `points_cm` are the spline's two or more points, evenly spread over the main line.
[[nodiscard]] std::vector<Pacenote> time_note_calls(std::vector<Pacenote> notes, std::span<const Vec3> points_cm,
                                                    double main_length);

}  // namespace marl::stage

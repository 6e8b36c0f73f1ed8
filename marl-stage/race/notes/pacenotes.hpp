#pragma once

// The co-driver's notes, by distance along the main line.

#include "marl-stage/race/notes/note_marks.hpp"
#include "marl-stage/race/notes/pacenote.hpp"
#include "marl-stage/race/notes/vertical.hpp"

namespace marl::stage {

/// The corners and straights from `start` to `finish` in road order, then the finish and the stop control.
[[nodiscard]] std::vector<Pacenote> compute_pacenotes(const Axis& axis, const NoteMarks& marks, double start,
                                                      double finish, double stop);

/// Appends the distance calls of a straight. It is cut between `events`, sorted by distance, so that each has a note.
void split_note_interval(std::vector<Pacenote>& notes, double from, double length,
                         std::span<const VerticalEvent> events);

}  // namespace marl::stage

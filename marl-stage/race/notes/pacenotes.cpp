/*
 * Turns the shape of the road into co-driver calls. Corners come first, because they set the speed
 * profile, and the speed decides which crests, dips and bumps are felt. Corners and the straights
 * between them then become notes, and the remaining events and marks only add tokens to the note
 * that covers their distance. Spacing comes last, when every note exists.
 */
#include "marl-stage/race/notes/pacenotes.hpp"

#include <algorithm>

#include "marl-base/format.hpp"
#include "marl-base/math.hpp"
#include "marl-stage/race/notes/corners.hpp"

namespace marl::stage {
namespace {

constexpr double silent_start_m = 10;
constexpr double min_straight_m = 35;
constexpr double min_cut_m = 40;
constexpr int called_distances_m[] = {40, 50, 60, 70, 80, 90, 100, 130, 150, 170, 200, 250, 300, 350};
constexpr double max_called_distance_m = 350;

constexpr double braking_drop_kmh = 60;
constexpr double approach_m = 150;
constexpr double approach_step_m = 5;

constexpr double very_long_corner_m = 115;
constexpr double long_corner_m = 75;
constexpr double short_corner_m = 30;
constexpr uint32_t max_short_grade = 4;
constexpr double radius_change_ratio = 0.65;

constexpr double width_window_m = 40;
constexpr double width_step_m = 5;
constexpr double min_width_change_m = 1.0;
constexpr double min_width_change_ratio = 0.15;

constexpr double min_finish_note_m = 10;
constexpr double stop_note_delay_m = 10;
constexpr double stop_note_m = 13;

constexpr double note_gap_m = 2.5;
constexpr double min_room_for_gap_m = 3.5;
constexpr double min_unlinked_note_m = 0.5;

/// A corner group, with what is said of it.
struct CalledCorner : SpeedLimit {
    std::string token;
    std::optional<Corner> graded;  ///< None for a kink or a chain, which take no modifier.
};

struct PositionCall {
    std::string_view token;
    double distance = 0;
};

// The bounds and the speed cover the whole group, while the modifiers need a single graded corner.
// A group whose first corner is a kink therefore carries no corner.
std::vector<CalledCorner> call_corners(const Axis& axis, double start, double finish) {
    const std::vector<Corner> corners = detect_corners(axis, start, finish);
    std::vector<CalledCorner> called;
    for (const CornerGroup group : group_corners(corners)) {
        const Corner& first = corners[group.first];
        const std::string token = corner_token(corners, group);
        called.push_back({{first.start, corners[group.last].end, corner_speed(token)},
                          token,
                          first.is_kink() ? std::nullopt : std::optional(first)});
    }
    return called;
}

/// Whether the car comes much faster than the corner allows, since the last corner that slowed it about as much.
bool needs_braking(const CalledCorner& corner, std::span<const CalledCorner> earlier, const SpeedProfile& speed) {
    // Only the nearest earlier corner that is slow enough matters, and the search for speed stops
    // at its end. For a "Left3" at 75 km/h, that is any corner below 135.
    const double corner_kmh = corner.speed * kmh_per_mps;
    const auto slow = std::find_if(earlier.rbegin(), earlier.rend(), [&](const CalledCorner& other) {
        return other.speed * kmh_per_mps < corner_kmh + braking_drop_kmh;
    });
    const double limit = slow == earlier.rend() ? speed.start : slow->to;
    double approach_kmh = 0;
    // The profile already brakes for the corner, so the speed at its start says nothing; the
    // highest speed within 150 m before it does. A corner of 105 km/h would need 165, above the
    // profile's top speed, so it never gets the call.
    for (double back = 0; back <= approach_m && corner.from - back >= limit; back += approach_step_m) {
        approach_kmh = max_of(approach_kmh, speed.at(corner.from - back) * kmh_per_mps);
    }
    return approach_kmh - corner_kmh >= braking_drop_kmh;
}

// Works on the note's length, which can be shorter than the corner's when the silent start cuts
// into it.
void add_modifiers(Pacenote& note, const Corner& corner, uint32_t grade) {
    if (note.length > very_long_corner_m) {
        note.tokens.push_back("VeryLong");
    } else if (note.length > long_corner_m) {
        note.tokens.push_back("Long");
    } else if (note.length < short_corner_m && grade <= max_short_grade) {
        note.tokens.push_back("Short");
    }
    // With an entry radius of 40 m, an exit below 26 m tightens. The ratio is below 1, so both
    // cases can't hold at once.
    if (corner.exit_radius < radius_change_ratio * corner.entry_radius) {
        note.tokens.push_back("Tightens");
    } else if (corner.entry_radius < radius_change_ratio * corner.exit_radius) {
        note.tokens.push_back("Opens");
    }
}

// `cursor` is the end of the road already dealt with. For each corner the gap before it is called
// first, if it is long enough, and then the corner itself, which moves the cursor to its end.
std::vector<Pacenote> corner_and_straight_notes(std::span<const CalledCorner> corners, double finish,
                                                const SpeedProfile& speed, std::span<const VerticalEvent> events) {
    std::vector<Pacenote> notes;
    double cursor = speed.start + silent_start_m;
    const auto call_straight_to = [&](double end) {
        // A shorter gap stays without a note, and the next corner is joined to the last by a word
        // instead.
        if (end - cursor < min_straight_m) return false;
        // Straights never follow one another, so the last note is a corner's.
        if (!notes.empty()) notes.back().link = true;
        split_note_interval(notes, cursor, end - cursor, events);
        return true;
    };

    while (!corners.empty() && corners.front().to <= cursor) corners = corners.subspan(1);
    for (size_t i = 0; i < corners.size(); ++i) {
        const CalledCorner& corner = corners[i];
        const uint32_t grade = corner_grade(corner.token);
        const bool after_straight = call_straight_to(corner.from);

        Pacenote& note = notes.emplace_back();
        note.position = max_of(corner.from, cursor);
        note.length = corner.to - note.position;
        if (needs_braking(corner, corners.first(i), speed)) note.tokens.push_back("Brake");
        // A lower grade is sharper: a 3 after a 5 is "Into", while a 5 after a 3, or two equal
        // grades, is "And".
        if (i > 0 && !after_straight)
            note.tokens.push_back(grade < corner_grade(corners[i - 1].token) ? "Into" : "And");
        note.tokens.push_back(corner.token);
        if (corner.graded) add_modifiers(note, *corner.graded, grade);
        cursor = corner.to;
    }
    call_straight_to(finish);
    return notes;
}

// The end is exclusive, so a distance where two notes meet belongs to the later one. Gaps between
// notes give `end()`.
auto note_at(std::vector<Pacenote>& notes, double distance) {
    return std::ranges::find_if(notes, [&](const Pacenote& note) {
        return note.position <= distance && distance < note.position + note.length;
    });
}

/// A note takes only its strongest event.
void add_vertical_tokens(std::vector<Pacenote>& notes, std::vector<VerticalEvent> events) {
    // Strongest first, so that the first event to reach a note is the one it keeps.
    std::ranges::stable_sort(events, [](const auto& a, const auto& b) { return total_less(b.peak, a.peak); });
    std::vector<bool> taken(notes.size());
    for (const VerticalEvent& event : events) {
        const auto note = note_at(notes, event.distance);
        // Events in the silent start or in an uncalled gap have no note and are dropped.
        if (note == notes.end() || taken[note - notes.begin()]) continue;
        taken[note - notes.begin()] = true;
        note->tokens.emplace_back(event.token);
    }
}

// Averages nine samples, from 0 to 40 m, both ends included.
double mean_width_from(const Axis& axis, double from) {
    double sum = 0;
    for (double along = 0; along <= width_window_m; along += width_step_m) sum += axis.sample(from + along).width;
    return sum / (width_window_m / width_step_m + 1);
}

/// One call for each stretch where the width changes, at the place where it changes most.
void add_width_calls(std::vector<PositionCall>& calls, const Axis& axis, double start, double finish) {
    double largest = 0;
    // Starting and stopping one window inside keeps both averages within the stage.
    for (double at = start + width_window_m; at <= finish - width_window_m; at += width_step_m) {
        const double before = mean_width_from(axis, at - width_window_m);
        const double after = mean_width_from(axis, at);
        const double change = std::abs(after - before);
        // Both thresholds must be met: 6 m to 5 m counts, as 1.0 exceeds 15% of 6, but 8 m to 7 m
        // does not, as 15% of 8 is 1.2.
        if (change < min_width_change_m || change < min_width_change_ratio * max_of(before, after)) {
            largest = 0;
        } else if (change > largest) {
            // Zero means that no stretch is open. The new slot is then overwritten as larger
            // changes turn up, so it must stay the last of `calls` until the stretch ends.
            if (largest == 0) calls.emplace_back();
            calls.back() = {after >= before ? "Widens" : "Narrows", at};
            largest = change;
        }
    }
}

std::vector<PositionCall> position_calls(const Axis& axis, const NoteMarks& marks, double start, double finish) {
    std::vector<PositionCall> calls;
    for (const double junction : marks.junctions) calls.push_back({"AtJunction", junction});
    for (const auto& [distance, paved] : marks.surface_changes) {
        calls.push_back({paved ? "OnAsphalt" : "OnGravel", distance});
    }
    std::erase_if(calls, [&](const PositionCall& call) { return call.distance < start || call.distance >= finish; });
    add_width_calls(calls, axis, start, finish);
    // Sorting must wait for the width calls. At equal distances junctions stay before surfaces,
    // and surfaces before widths.
    std::ranges::stable_sort(calls, total_less, &PositionCall::distance);
    return calls;
}

bool is_turning_token(std::string_view token) {
    return token.starts_with("Left") || token.starts_with("Right") || token.starts_with("KinksStarting");
}

void add_position_calls(std::vector<Pacenote>& notes, std::span<const PositionCall> calls) {
    for (auto [token, distance] : calls) {
        const auto note = note_at(notes, distance);
        if (note == notes.end()) continue;
        // The token is a local copy. A junction in a bend is only mentioned, while on a straight
        // the driver is told to go on.
        if (token == "AtJunction" && std::ranges::none_of(note->tokens, is_turning_token)) token = "GoStraight";
        if (std::ranges::count(note->tokens, token) == 0) note->tokens.emplace_back(token);
    }
}

/// Ends each note a little before the next one begins.
void space_out(std::vector<Pacenote>& notes) {
    // Needs the notes in road order. The last one has no successor and keeps its length.
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
        Pacenote& note = notes[i];
        if (note.position + note.length <= notes[i + 1].position - note_gap_m) continue;
        const double room = notes[i + 1].position - note.position;
        // A note from 0 to 100 m with the next at 100 m ends at 97.5. With 3 m of room it gets
        // half, 1.5 m, as taking off the gap would leave next to nothing.
        note.length = room < min_room_for_gap_m ? room / 2 : room - note_gap_m;
        if (note.length < min_unlinked_note_m) note.link = true;
    }
}

// Splits the stretch into equal parts of at most 350 m, each called by the nearest known distance.
// 800 m makes three notes of about 267 m, each "Dist250". On a tie the smaller distance wins.
void add_distance_notes(std::vector<Pacenote>& notes, double from, double to) {
    const double count = max_of(std::ceil((to - from) / max_called_distance_m), 1);
    const double length = (to - from) / count;
    if (length < min_straight_m) return;
    const int called = std::ranges::min(called_distances_m, {}, [&](int metres) { return std::abs(metres - length); });
    for (double i = 0; i < count; ++i) notes.push_back({{format("Dist{}", called)}, from + i * length, length});
}

}  // namespace

// Cuts midway between neighbouring events that both lie inside the straight. From 0 to 200 m with
// events at 60 and 120, the cut at 90 gives "Dist90" and "Dist100".
void split_note_interval(std::vector<Pacenote>& notes, double from, double length,
                         std::span<const VerticalEvent> events) {
    const double end = from + length;
    double cut = from;
    for (size_t i = 1; i < events.size(); ++i) {
        if (events[i - 1].distance <= from || events[i].distance >= end) continue;
        const double middle = (events[i - 1].distance + events[i].distance) / 2;
        // A cut that would leave a piece under 40 m is skipped, so close events share a note.
        if (end - middle < min_cut_m || middle - cut < min_cut_m) continue;
        add_distance_notes(notes, cut, middle);
        cut = middle;
    }
    add_distance_notes(notes, cut, end);
}

std::vector<Pacenote> compute_pacenotes(const Axis& axis, const NoteMarks& marks, double start, double finish,
                                        double stop) {
    const std::vector<CalledCorner> corners = call_corners(axis, start, finish);
    // Copying into `SpeedLimit` keeps just the bounds and the speed of each corner.
    const SpeedProfile speed = speed_profile(start, finish, std::vector<SpeedLimit>(corners.begin(), corners.end()));

    std::vector<VerticalEvent> events = vertical_events(axis, finish, speed);
    for (const VerticalEvent& bump : bump_events(axis, finish, speed, events)) events.push_back(bump);
    // Splitting straights compares neighbouring events, so crests, dips and bumps must be merged
    // into one order.
    std::ranges::stable_sort(events, total_less, &VerticalEvent::distance);

    std::vector<Pacenote> notes = corner_and_straight_notes(corners, finish, speed, events);
    add_vertical_tokens(notes, std::move(events));
    add_position_calls(notes, position_calls(axis, marks, start, finish));
    // The closing notes are added after the tokens are placed, so no event or mark can land on
    // them.
    notes.push_back({{"Finish"}, finish, max_of(stop - finish, min_finish_note_m)});
    notes.push_back({{"Pause0.5s", "SlowDown", "StopAtMarshals"}, stop + stop_note_delay_m, stop_note_m});
    space_out(notes);
    return notes;
}

}  // namespace marl::stage

#pragma once

#include <optional>
#include <string>

namespace marl::stage {

/// The shortest stage that is timed.
inline constexpr double min_timed_length_cm = 50'000;
/// The least distance from the time control to the start, and from the finish to the stop, of markers that the user
/// places.
inline constexpr double min_marker_gap_cm = 2000;
/// Two markers no farther apart than this lie at one place.
inline constexpr double same_place_cm = 1e-6;

/// Where the host's race markers lie, in centimetres along its centre spline.
struct HostMarkers {
    double start_target = 0;
    double start_trigger = 0;
    double end_trigger = 0;
    double host_length = 0;
    double first_sector = 0;
    double last_sector = 0;

    bool operator==(const HostMarkers&) const = default;
};

/// Where the user wants them, in metres along the new road.
struct WantedMarkers {
    std::optional<double> control{};
    std::optional<double> start{};
    std::optional<double> finish{};
    std::optional<double> stop{};

    [[nodiscard]] bool any() const { return control || start || finish || stop; }
};

/// The four points that time a stage, in centimetres along the new road.
struct MarkerLayout {
    double control = 0;
    double start = 0;
    double finish = 0;
    double stop = 0;
};

/// What the game times, in centimetres along the new road.
struct TimedStretch {
    double start = 0;
    double end = 0;

    [[nodiscard]] double length() const { return end - start; }
};

/// Carries distances along the host's road over to the new one. All are centimetres.
struct MarkerMap {
    /// Mapped markers keep these distances from the ends of the road.
    static constexpr double head_room = 500;
    static constexpr double tail_room = 1500;

    std::optional<std::string> refusal;  ///< why the wanted markers gave way to the default layout
    HostMarkers host;
    MarkerLayout layout;
    double length = 0;

    /// The default layout is not checked: a short road may break the spacing that wanted markers must keep.
    [[nodiscard]] static MarkerMap fit(const HostMarkers& host, double length, const WantedMarkers& wanted);

    /// A marker that keeps its offset from the time control, from the stop, or its share of the way between the first
    /// and the last sector.
    [[nodiscard]] double map_start(double host_distance) const;
    [[nodiscard]] double map_end(double host_distance) const;
    [[nodiscard]] double map_between(double host_distance) const;

    /// From where the host's start trigger lands, the ends of the road not minded, to the stop. A road shorter than
    /// the host's start and finish offsets has its start beyond its stop.
    [[nodiscard]] TimedStretch timed() const;
};

/// What the game would time of a road that the build refuses, in metres: less than `least`.
struct TimingShortfall {
    double timed = 0;  ///< never below zero
    double least = 0;
};

/// The one rule on what the game must time: the build's refusal, its check before a build is queued and the least road
/// that the page tells of all ask it. None where `map` times enough.
[[nodiscard]] std::optional<TimingShortfall> timing_shortfall(const MarkerMap& map);

/// "route trop courte : 116 m chronométrés, 500 au moins"
[[nodiscard]] std::string to_string(const TimingShortfall& shortfall);

/// The shortest road, in metres and whole centimetres, on which the default layout passes `timing_shortfall`;
/// infinity when none does.
[[nodiscard]] double shortest_timed_road_m(const HostMarkers& host);

}  // namespace marl::stage

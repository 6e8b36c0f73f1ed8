#pragma once

// The host's road and race markers, as its game cell holds them.

#include <vector>

#include "marl-stage/level/marker_map.hpp"
#include "marl-stage/packages/exports.hpp"

namespace marl::stage {

/// The components that carry a marker's position.
inline constexpr ExportPattern start_target_marker{.contains = "BC_CompleStartTargetPoint_C",
                                                   .ends_with = ".SceneComp"};
inline constexpr ExportPattern start_trigger_marker{.contains = "BC_StartSequenceTrigger_C",
                                                    .ends_with = ".BoxComponent"};
inline constexpr ExportPattern end_trigger_marker{.contains = "BC_EndSequenceTrigger_C", .ends_with = ".BoxComponent"};
inline constexpr ExportPattern end_camera_marker{.contains = "BC_PostRaceCamera_C", .ends_with = ".SceneComponent"};
inline constexpr ExportPattern sector_marker{
    .contains = "RaceSector_", .ends_with = ".Trigger", .class_name = "BoxComponent"};

/// Arrays this long in a spline are kept as blobs.
inline constexpr size_t spline_blob_threshold = 4096;

/// The centre line of the host's road, in game centimetres.
struct HostSpline {
    std::vector<Vec3> points;  ///< two at least
    double length = 0;         ///< of the curve, as the game measures it
};

/// `what` is the context word of its errors.
[[nodiscard]] Result<HostSpline> read_host_spline(const uasset::Asset& cell, const uasset::Schema& schema,
                                                  std::string_view what);

[[nodiscard]] Result<HostMarkers> locate_host_markers(const uasset::Asset& cell, const uasset::Schema& schema,
                                                      const HostSpline& spline);

}  // namespace marl::stage

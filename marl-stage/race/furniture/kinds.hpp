#pragma once

// The pieces that stand at the start, the finish and the two controls.

#include <array>
#include <optional>
#include <string_view>

#include "marl-stage/vegetation/instances.hpp"

namespace marl::stage {

/// The `mesh` of a piece, and its row in `furniture_meshes`.
enum class FurnitureKind : size_t {
    Gantry6m,
    Gantry7m,
    Gantry8m,
    Gantry9m,
    GantryLeg,
    StartSign,
    Timer,
    ZoneEndSign,
    PreControlSign,
    PreFinishSign,
    FinishSign,
    StopSign,
    Barrier,
    BarrierCover,
    Desk,
    Laptop,
    Tent,
    NoPublicSign,
    Cone,
};

/// Their packages.
inline constexpr std::array<std::string_view, 19> furniture_meshes = {
    "/Game/Props/RallyProps/Gantries/SM_RallyGantry6m",
    "/Game/Props/RallyProps/Gantries/SM_RallyGantry7m",
    "/Game/Props/RallyProps/Gantries/SM_RallyGantry8m",
    "/Game/Props/RallyProps/Gantries/SM_RallyGantry9m",
    "/Game/Props/RallyProps/Gantries/SM_RallyGantryTruss",
    "/Game/Props/RallyProps/Signs/SM_RaceStart",
    "/Game/Props/RallyProps/RaceTimer/SM_RaceTimer",
    "/Game/Props/RallyProps/Signs/SM_RaceControlZoneEnd",
    "/Game/Props/RallyProps/Signs/SM_RaceTimePreControl",
    "/Game/Props/RallyProps/Signs/SM_RacePreFlyingFinish",
    "/Game/Props/RallyProps/Signs/SM_RaceFlyingFinish",
    "/Game/Props/RallyProps/Signs/SM_RaceStopControl",
    "/Game/Props/ServicePark/CrowdBarrier1/SM_CrowdBarrier",
    "/Game/Props/ServicePark/CrowdBarrier1/SM_CrowdBarrierCover",
    "/Game/Props/ServicePark/DeskA/SM_DeskA",
    "/Game/Props/ServicePark/Laptop/SM_LaptopA",
    "/Game/Props/RallyProps/CanopyTent/SM_CanopyTent3mt",
    "/Game/Props/RallyProps/NoPublicSign/SM_NoPublicSignA",
    "/Game/Props/RallyProps/TrafficConeA/SM_TrafficConeA",
};

/// Replaces the materials of the beams and the legs.
inline constexpr std::string_view gantry_material = "/Game/Props/RallyProps/Gantries/MI_RallyGantryMarl";

[[nodiscard]] constexpr size_t row_of(FurnitureKind kind) { return static_cast<size_t>(kind); }
[[nodiscard]] constexpr FurnitureKind kind_of(const PlacedInstance& piece) { return FurnitureKind{piece.mesh}; }

[[nodiscard]] constexpr bool is_gantry_beam(FurnitureKind kind) { return kind <= FurnitureKind::Gantry9m; }
/// The width that a car has under a beam.
[[nodiscard]] constexpr double gantry_opening_m(FurnitureKind beam) { return 6 + static_cast<double>(row_of(beam)); }

/// The piece that always comes with another, at the same place.
[[nodiscard]] constexpr std::optional<FurnitureKind> companion_of(FurnitureKind kind) {
    if (kind == FurnitureKind::Barrier) return FurnitureKind::BarrierCover;
    if (kind == FurnitureKind::Desk) return FurnitureKind::Laptop;
    return std::nullopt;
}

}  // namespace marl::stage

#pragma once

#include <string>
#include <vector>

#include "marl-stage/level/anchors.hpp"
#include "marl-stage/race/footprint.hpp"
#include "marl-stage/race/furniture/kinds.hpp"
#include "marl-stage/vegetation/trunks.hpp"

namespace marl::stage {

/// Pieces are pressed this far into the ground, so that none shows daylight underneath.
inline constexpr double furniture_sink_m = 0.03;

/// How a piece stands, in the stage's frame.
struct PiecePose {
    Vec3 position;
    double heading = 0;  ///< of the mesh's x axis, radians
    double slope = 0;    ///< the rise along that axis, per metre
};

/// The furniture of a stage.
struct StartFinishSetup {
    MeshSet meshes;  ///< by `FurnitureKind`
    GamePlacement placement;
    Anchors anchors;
    std::vector<PlacedInstance> instances{};
    std::vector<TrunkCapsule> capsules{};  ///< what a car hits of the legs and the barriers
    std::vector<std::string> notes{};      ///< what found no room, and why

    [[nodiscard]] const MeshBounds& bounds_of(FurnitureKind kind) const { return meshes[row_of(kind)].bounds; }
    /// From the mesh's origin to its top.
    [[nodiscard]] double height_of(FurnitureKind kind) const;
    [[nodiscard]] FootprintBox footprint_of(FurnitureKind kind, Vec2 position, double heading) const;
    /// The heading that a piece was added with, give or take a turn.
    [[nodiscard]] double heading_of(const PlacedInstance& piece) const;

    /// These check nothing.
    void add_piece(FurnitureKind kind, const PiecePose& pose);
    void add_capsule(Vec3 foot, double radius_cm, double length_cm);
    /// With its cover and its capsules.
    void add_barrier(const PiecePose& pose);
    void add_laptop_on(const PiecePose& desk, double heading);
};

/// One for each instance.
[[nodiscard]] std::vector<FootprintBox> furniture_footprints(const StartFinishSetup& setup);

struct FurnitureSummary {
    std::vector<std::string> openings;  ///< of the gantries: "7 m"
    std::vector<std::string> notes;
    Anchors anchors;
    size_t pieces = 0;
    size_t cells = 0;
};

[[nodiscard]] FurnitureSummary furniture_summary(const StartFinishSetup& setup, size_t cells);

}  // namespace marl::stage

/*
 * Turns poses in the stage's frame, in metres and radians, into the instances and capsules of a
 * setup, and reads footprints and headings back from them. add_piece and heading_of are inverses
 * and must change together, since edits and footprints recover a piece's heading from its stored
 * yaw. Mesh bounds and capsule sizes are in centimetres, hence the divisions by cm_per_m.
 */
#include "marl-stage/race/furniture/setup.hpp"

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double barrier_capsule_offsets_m[] = {-0.7, 0, 0.7};
constexpr double barrier_capsule_radius_cm = 30;
constexpr double barrier_capsule_length_cm = 50;

}  // namespace

double StartFinishSetup::height_of(FurnitureKind kind) const {
    const MeshBounds& bounds = bounds_of(kind);
    return (bounds.origin.z + bounds.box_extent.z) / cm_per_m;
}

FootprintBox StartFinishSetup::footprint_of(FurnitureKind kind, Vec2 position, double heading) const {
    const MeshBounds& bounds = bounds_of(kind);
    const Vec2 along = direction_at(heading);
    // A mesh's frame is left-handed: its y points to the right.
    const Vec2 centre = (along * bounds.origin.x - left_of(along) * bounds.origin.y) / cm_per_m;
    return {position + centre, along, bounds.box_extent.x / cm_per_m, bounds.box_extent.y / cm_per_m};
}

double StartFinishSetup::heading_of(const PlacedInstance& piece) const { return placement.yaw + pi / 2 - piece.yaw; }

void StartFinishSetup::add_piece(FurnitureKind kind, const PiecePose& pose) {
    const double turn = pose.heading - placement.yaw;
    PlacedInstance piece{.x = pose.position.x,
                         .y = pose.position.y,
                         .z = pose.position.z,
                         .height = height_of(kind),
                         .mesh = row_of(kind),
                         .yaw = std::atan2(std::cos(turn), std::sin(turn))};
    if (pose.slope != 0) {
        // The unit normal of the slope, leaning back from the rising end. A slope of 0.1 gives
        // -0.1 along the heading and 1 upwards, both divided by about 1.005.
        piece.up = at_height(direction_at(pose.heading) * -pose.slope, 1) / std::sqrt(1 + square(pose.slope));
    }
    instances.push_back(piece);
}

void StartFinishSetup::add_capsule(Vec3 foot, double radius_cm, double length_cm) {
    // The length is that of the straight part, without the round ends, so this lift puts the
    // lowest point at the foot. A barrier's capsule has its centre 30 + 25 = 55 cm up and is 110
    // cm tall.
    capsules.push_back({placement.to_game_point(foot) + Vec3{0, 0, radius_cm + length_cm / 2}, radius_cm, length_cm});
}

void StartFinishSetup::add_barrier(const PiecePose& pose) {
    add_piece(FurnitureKind::Barrier, pose);
    add_piece(FurnitureKind::BarrierCover, pose);
    // The slope as z makes the outer capsules follow the tilt: at a slope of 0.1, the one at 0.7 m
    // stands 7 cm higher than the middle one.
    const Vec3 along = at_height(direction_at(pose.heading), pose.slope);
    for (const double offset : barrier_capsule_offsets_m) {
        add_capsule(pose.position + along * offset, barrier_capsule_radius_cm, barrier_capsule_length_cm);
    }
}

void StartFinishSetup::add_laptop_on(const PiecePose& desk, double heading) {
    add_piece(FurnitureKind::Laptop, {desk.position + Vec3{0, 0, height_of(FurnitureKind::Desk)}, heading});
}

std::vector<FootprintBox> furniture_footprints(const StartFinishSetup& setup) {
    std::vector<FootprintBox> footprints;
    for (const PlacedInstance& piece : setup.instances) {
        footprints.push_back(setup.footprint_of(kind_of(piece), piece.xy(), setup.heading_of(piece)));
    }
    return footprints;
}

FurnitureSummary furniture_summary(const StartFinishSetup& setup, size_t cells) {
    std::vector<std::string> openings;
    for (const PlacedInstance& piece : setup.instances) {
        if (is_gantry_beam(kind_of(piece))) openings.push_back(format("{:.0f} m", gantry_opening_m(kind_of(piece))));
    }
    return {std::move(openings), setup.notes, setup.anchors, setup.instances.size(), cells};
}

}  // namespace marl::stage

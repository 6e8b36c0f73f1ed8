/*
 * Adds a plain box mesh for each row of a constant table, and one material instance. A row gives a
 * path and two opposite corners, from which add_furniture makes a package with a single level of
 * detail. Another prop needs no more than another row.
 */
#include "standin/game/contents.hpp"
#include "standin/game/static_mesh.hpp"

namespace standin {
namespace {

// In each row, every coordinate of `min` is below the one of `max`. The 6 m gantry runs from -400
// to 400 along x and from 330 to 430 in height, so nothing of it touches the ground.
struct Prop {
    const char* path;
    Vec3f min;
    Vec3f max;
};

// Some are off centre, as real meshes are. A beam lies along x, well above its origin.
constexpr Prop props[] = {
    {"RallyProps/Gantries/SM_RallyGantry6m", {-400, -25, 330}, {400, 25, 430}},
    {"RallyProps/Gantries/SM_RallyGantry7m", {-450, -25, 330}, {450, 25, 430}},
    {"RallyProps/Gantries/SM_RallyGantry8m", {-500, -25, 330}, {500, 25, 430}},
    {"RallyProps/Gantries/SM_RallyGantry9m", {-550, -25, 330}, {550, 25, 430}},
    {"RallyProps/Gantries/SM_RallyGantryTruss", {-49, -25, 0}, {49, 25, 356}},
    {"RallyProps/Signs/SM_RaceStart", {-36, -4, 0}, {36, 14, 165}},
    {"RallyProps/RaceTimer/SM_RaceTimer", {-30, -22, 0}, {30, 26, 150}},
    {"RallyProps/Signs/SM_RaceControlZoneEnd", {-36, -4, 0}, {36, 14, 165}},
    {"RallyProps/Signs/SM_RaceTimePreControl", {-36, -4, 0}, {36, 14, 165}},
    {"RallyProps/Signs/SM_RacePreFlyingFinish", {-36, -4, 0}, {36, 14, 165}},
    {"RallyProps/Signs/SM_RaceFlyingFinish", {-36, -4, 0}, {36, 14, 165}},
    {"RallyProps/Signs/SM_RaceStopControl", {-36, -4, 0}, {36, 14, 165}},
    {"ServicePark/CrowdBarrier1/SM_CrowdBarrier", {-104, -24, 0}, {104, 24, 110}},
    {"ServicePark/CrowdBarrier1/SM_CrowdBarrierCover", {-100, -4, 20}, {100, 4, 112}},
    {"ServicePark/DeskA/SM_DeskA", {-75, -35, 0}, {75, 35, 74}},
    {"ServicePark/Laptop/SM_LaptopA", {-17, -10, 0}, {17, 16, 22}},
    {"RallyProps/CanopyTent/SM_CanopyTent3mt", {-150, -150, 0}, {150, 150, 290}},
    {"RallyProps/NoPublicSign/SM_NoPublicSignA", {-3, -25, 0}, {7, 25, 140}},
    {"RallyProps/TrafficConeA/SM_TrafficConeA", {-18, -18, 0}, {18, 18, 70}},
};

}  // namespace

void add_furniture(Game& game) {
    for (const Prop& prop : props) {
        // The table leaves out the common root: "RallyProps/Signs/SM_RaceStart" becomes
        // "/Game/Props/RallyProps/Signs/SM_RaceStart".
        game.add(mesh_package(format("/Game/Props/{}", prop.path), {.lods = {box_lod(prop.min, prop.max)}}));
    }
    // No prop above is given a material, so this one is a package on its own.
    game.add(simple_asset("/Game/Props/RallyProps/Gantries/MI_RallyGantryMarl", "MaterialInstanceConstant"));
}

}  // namespace standin

/*
 * Adds a small garage: a car mesh, a floor texture, a level with a lift, and a table of cars. The
 * table and the lift both refer to the mesh by the same path constant. The table is made twice
 * under one path, once as shipped and once as a patch, which gives the game a package that is
 * overridden.
 */
#include "standin/game/contents.hpp"
#include "standin/game/data_table.hpp"
#include "standin/game/static_mesh.hpp"
#include "standin/game/texture.hpp"

namespace standin {
namespace {

constexpr const char* car_mesh = "/Game/Garage/SM_Car";

Package car_table(int power) {
    const Json coupe = Json::object({{"DisplayName", "Coupé"},
                                     {"Power", power},
                                     {"Drivetrain", "Rear"},
                                     {"Gears", Json::array({3.1, 1.9, 1.2})},
                                     {"Body", asset(car_mesh)}});
    // This row leaves out the name, drivetrain, gears and body that the other one sets, so the
    // table also has a sparse row.
    const Json wreck = Json::object({{"Power", 0}, {"Sponsors", Json::array({"Tyres_2"})}});
    return table_package("/Game/Data/Garage/DT_Cars", "CarRow", {{"Coupe", coupe}, {"Wreck_1", wreck}});
}

Package garage_level() {
    Package level{.path = "/Game/Garage/Garage", .is_level = true};
    const Json lift = Json::object(
        {{"Raised", true}, {"Stops", Json::array({Json::object({{"Height", 180.5}})})}, {"Car", asset(car_mesh)}});
    // The lift comes before the level objects that contain it in its path.
    level.add({"Garage:PersistentLevel.Lift_3", "BP_Lift_C", lift, actor_label("Lift")});
    level.add({"Garage:PersistentLevel", "Object"});
    level.add({"Garage", "Object"});
    return level;
}

}  // namespace

void add_garage(Game& game) {
    game.add(mesh_package(car_mesh, {.lods = {box_lod({-200, -85, 0}, {200, 85, 130})}}));
    game.add(texture_package("/Game/Garage/T_Floor",
                             {.format = uasset::BlockFormat::Bc1, .width = 256, .height = 256, .streamed_mips = 2}));
    game.add(garage_level());
    game.add(car_table(180));
    // Differs from the shipped table in `Power` alone. Game::find returns this one, so the coupé
    // has 210 and not 180.
    game.patches.push_back(car_table(210));
}

}  // namespace standin

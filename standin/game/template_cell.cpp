/*
 * Adds a bush mesh to the game, and a cell whose partition actor holds one instance of it. The
 * actor and its instanced component refer to each other, so the component's reference is taken
 * before the component exists, and its data is added last with the actor's root as parent.
 */
#include "marl-uasset/property/value.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/host.hpp"
#include "standin/game/static_mesh.hpp"

namespace standin {

void add_template_cell(Game& game) {
    constexpr const char* bush_mesh = "/Game/Props/WalesProps/SM_Bush";
    game.add(mesh_package(bush_mesh, {.lods = {box_lod({-50, -50, 0}, {50, 50, 100})}}));

    Package cell = empty_cell(template_cell_name);
    const std::string actor = "PCGPartitionGridActor_12800_25_9";
    const std::string bushes = cell.object(in_level(actor + ".HISM_SM_Bush_0"));
    // The location is the middle of the square that the actor's name gives: 25.5 × 12,800 =
    // 326,400 and 9.5 × 12,800 = 121,600.
    const std::string root = add_actor(
        cell, actor, "PCGPartitionActor",
        {"RootComponent0", "SceneComponent",
         Json::object({{"RelativeLocation", uasset::vector_to_json({326'400, 121'600, 0})}})},
        Json::object(
            {{"PCGGridSize", 12'800}, {"Tags", Json::array({"PCG"})}, {"InstanceComponents", Json::array({bushes})}}));
    cell.add({in_level(actor + ".HISM_SM_Bush_0"), "HierarchicalInstancedStaticMeshComponent",
              Json::object({{"StaticMesh", asset(bush_mesh)},
                            {"AttachParent", root},
                            {"CreationMethod", "Instance"},
                            {"NumBuiltInstances", 1},
                            {"InstanceCountToRender", 1},
                            {"SortedInstances", Json::array({0})},
                            {"InstanceReorderTable", Json::array({0})},
                            {"CachedBounds", Json::object({{"Hash", 7}})}}),
              one_instance_tree({120, -340, 41'000})});
    game.add(std::move(cell));
}

}  // namespace standin

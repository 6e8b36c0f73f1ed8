/*
 * Adds stands of stumps and a container of treeline cards to the host level, together with the two
 * meshes that they draw. In each actor the components hang under one root, so the root is added
 * first and its path goes into their AttachParent. The host level must already be in the game,
 * since its package is looked up and extended in place.
 */
#include "marl-base/out.hpp"
#include "marl-uasset/property/value.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/host.hpp"
#include "standin/game/static_mesh.hpp"

namespace standin {
namespace {

constexpr const char* old_tree_mesh = "/Game/Props/WalesProps/SM_Stump";
constexpr const char* card_mesh = "/Game/Foliage/Treelines/SM_TreelineCard";

/// An actor with a root of the given name, turned and moved, under which hang `count` components of one instance.
void add_stand(Package& level, const std::string& actor, const std::string& root_name, int count) {
    const Json placed = Json::object({{"RelativeLocation", uasset::vector_to_json({310'000, 105'000, 40'000})},
                                      {"RelativeRotation", uasset::rotator_to_json(0, 35, 0)}});
    const std::string root = add_actor(level, actor, "PCGStamp", {root_name, "SceneComponent", placed},
                                       Json::object({{"Tags", Json::array({"PCG Generated Actor"})}}));
    // Counts down, so the components lie in the package in the reverse order of their numbers.
    // With a count of 5, number 4 comes first, 2000 along X from the root, and number 0 comes
    // last, at the root itself.
    for (int i = count - 1; i >= 0; --i) {
        level.add({in_level(format("{}.HISM_SM_Stump_{}", actor, i)), "HierarchicalInstancedStaticMeshComponent",
                   Json::object({{"StaticMesh", asset(old_tree_mesh)},
                                 {"AttachParent", root},
                                 {"NumBuiltInstances", 1},
                                 {"SortedInstances", Json::array({0})},
                                 {"CachedBounds", Json::object({{"Hash", 11}})}}),
                   one_instance_tree({500.0 * i, 0, 0})});
    }
}

/// The native data of an InstancedStaticMeshComponent that has one card.
NativeData one_card() {
    Bytes data(56, 0);
    data[12] = data[52] = 1;
    put_u32(data, 128);
    put_count(data, 1);
    // The diagonal is the scale and the last row the position. The mesh is 100 wide, 2 deep and
    // 100 high, so 15, 12 and 25 make a card of 1500 by 24 by 2500.
    const double transform[] = {15, 0, 0, 0, 0, 12, 0, 0, 0, 0, 25, 0, 400'000, 90'000, 45'000, 1};
    put_bytes(data, raw_bytes(transform));
    put_bytes(data, raw_bytes(std::array<uint32_t, 3>{4, 0, 1}));
    return native_bytes(std::move(data));
}

void add_treelines(Package& level) {
    const std::string actor = "BP_TreelinesContainer_C_1";
    const std::string root = add_actor(level, actor, "BP_TreelinesContainer_C", {"DefaultSceneRoot", "SceneComponent"});
    // The three differ in name alone. ISM_Var2 is also the beginning of ISM_Var22, which comes
    // before it, so a search by prefix would meet the wrong one first.
    for (const char* variant : {"ISM_Var1", "ISM_Var22", "ISM_Var2"}) {
        level.add({in_level(format("{}.{}", actor, variant)), "InstancedStaticMeshComponent",
                   Json::object({{"StaticMesh", asset(card_mesh)},
                                 {"AttachParent", root},
                                 {"CachedBounds", Json::object({{"Hash", 13}})}}),
                   one_card()});
    }
}

}  // namespace

void add_host_forest(Game& game) {
    game.add(mesh_package(old_tree_mesh, {.lods = {box_lod({-40, -40, 0}, {40, 40, 60})}}));
    game.add(mesh_package(card_mesh, {.lods = {box_lod({-50, -1, 0}, {50, 1, 100})}}));

    Package& level = *game.find(host_level_path);
    // Neither of the first two can take trees: one has another name, the other another root.
    add_stand(level, "Hedge_PCGStamp_1", "DefaultSceneRoot", 1);
    add_stand(level, "PCGStamp_2", "Root", 1);
    // This stand and the last one agree in name pattern and root, and differ in their number of
    // components: 5 here, 9 there. The larger one is not the first.
    add_stand(level, "PCGStamp_7", "DefaultSceneRoot", 5);
    add_treelines(level);
    add_stand(level, "PCGStamp_3", "DefaultSceneRoot", 9);
}

}  // namespace standin

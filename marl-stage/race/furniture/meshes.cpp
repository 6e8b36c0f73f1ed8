/*
 * Loads the furniture meshes in the order of furniture_meshes, so that row_of a kind is its index
 * in the result; the first one that cannot be read ends the load with its error.
 */
#include "marl-stage/race/furniture/meshes.hpp"

#include "marl-stage/packages/exports.hpp"
#include "marl-stage/race/furniture/kinds.hpp"
#include "marl-stage/vegetation/plant_meshes.hpp"

namespace marl::stage {

Result<MeshSet> load_furniture_meshes(const uasset::GameIndex& game, uasset::Schema& schema) {
    MeshSet meshes;
    for (const std::string_view path : furniture_meshes) {
        MARL_TRY(auto package, read_needed_package(game, path, "départ et arrivée"));
        MARL_TRY(auto mesh, read_instanced_mesh(game, schema, path, std::move(package)));
        // meshes.size() is still the row of the mesh in hand, so this test must come before
        // push_back.
        if (FurnitureKind{meshes.size()} <= FurnitureKind::GantryLeg) mesh.material = gantry_material;
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

}  // namespace marl::stage

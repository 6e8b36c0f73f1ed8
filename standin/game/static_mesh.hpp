#pragma once

// game.add(mesh_package("/Game/Props/SM_Post", {.lods = {box_lod({-10, -10, 0}, {10, 10, 120})}}));

#include "marl-uasset/asset/static_mesh.hpp"
#include "standin/cook/package.hpp"

namespace standin {

struct MaterialSlot {
    std::string name;
    std::string material{};  ///< An object path, or empty.
};

struct Mesh {
    /// Only `positions` and `indices` are needed. What is left empty is filled in: smooth normals, tangents, one UV
    /// channel seen from above, one section of the first material, and the buffer settings of the game's meshes.
    std::vector<uasset::MeshLod> lods;
    std::vector<MaterialSlot> materials = {{"Material"}};
    Json properties = Json::object();  ///< Added to those that follow from the rest.
};

/// A StaticMesh with its BodySetup and its NavCollision.
[[nodiscard]] Package mesh_package(std::string path, Mesh mesh);

/// The six faces of a box, in centimetres.
[[nodiscard]] uasset::MeshLod box_lod(Vec3f min, Vec3f max);

}  // namespace standin

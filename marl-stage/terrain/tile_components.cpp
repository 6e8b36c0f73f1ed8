/*
 * Adds the tiles to the level in two steps that must run in order. The first works on the
 * package's bytes, importing the meshes and copying the host's component once a tile; the second
 * works on the parsed level, filling in the copies and listing them on their actor.
 * `TileComponents` links the two by index, so the level passed to the second must be read from the
 * bytes that the first left. Entry i of the exports, the mesh imports and the centres belongs to
 * the same tile.
 */
#include "marl-stage/terrain/tile_components.hpp"

#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-uasset/package/zen_add.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view terrain_actor = "SM_WalesS4HafrenSouthTerrain0001";
constexpr std::string_view terrain_component = "StaticMeshComponent0";

/// An instance component stores one list more than the actor's own: the properties that a script changed.
constexpr uint32_t instance_native_data[] = {0, 0, 0, 1, 0};

// Other actors may have a component of the same name, so the owner's name has to match too. An
// export whose outer is no export gets the index `exports.size()`, which the range check rejects.
Result<size_t> find_terrain_component(ByteView level) {
    MARL_TRY(const auto package, uasset::parse_zen_package(level));
    const auto& exports = package.export_map;
    for (size_t i = 0; i < exports.size(); ++i) {
        const size_t outer = exports[i].outer.export_index().value_or(exports.size());
        if (exports[i].name == terrain_component && outer < exports.size() && exports[outer].name == terrain_actor) {
            return i;
        }
    }
    return invalid("tuiles", "{}.{} absent du niveau", terrain_actor, terrain_component);
}

// Expects native data of at least 16 bytes that begins with a 64-bit 0 and ends with a 64-bit 1.
// `instance_native_data` would pass that test as well, so it is `CreationMethod` that tells a
// component already converted by `show_mesh`.
bool is_fresh_copy(const uasset::ExportProps& component) {
    const Bytes& native = component.trailing;
    return !component.properties.contains("CreationMethod") && native.size() >= 2 * sizeof(uint64_t) &&
           load<uint64_t>(native.data()) == 0 && load<uint64_t>(&native[native.size() - sizeof(uint64_t)]) == 1;
}

// The tiles are there to be seen: nothing collides with them, and the traces for visibility and
// camera pass through.
Json body_without_collision() {
    const auto ignoring = [](std::string_view channel) {
        return Json::object({{"Channel", channel}, {"Response", "ECR_Ignore"}});
    };
    const Json responses = Json::array({ignoring("Visibility"), ignoring("Camera")});
    return Json::object({{"ObjectType", "ECC_WorldStatic"},
                         {"CollisionEnabled", "NoCollision"},
                         {"CollisionProfileName", "NoCollision"},
                         {"CollisionResponses", Json::object({{"ResponseArray", responses}})}});
}

// Edits a copy of the properties and writes it back last, so a refused component stays as it was
// in the level.
Result<> show_mesh(uasset::Asset& level, const uasset::Schema& schema, size_t index, size_t mesh_import, Vec3 centre) {
    MARL_TRY(auto component, level.read_properties(schema, index));
    if (!is_fresh_copy(component)) return invalid("tuiles", "{} : modèle inattendu", level.export_paths[index]);
    // Goes with the creation method `Instance` set below; the two must change together.
    component.trailing = to_bytes(raw_bytes(instance_native_data));
    Json& properties = component.properties;
    properties.set("StaticMesh", level.import_paths[mesh_import]);
    properties.set("RelativeLocation", uasset::vector_to_json(centre));
    properties.set("CreationMethod", "Instance");
    properties.set("BodyInstance", body_without_collision());
    // The original was hidden with the rest of the host's scenery.
    properties.remove("bVisible");
    // Materials overridden on the host's component would hide those of the tile's mesh.
    properties.remove("OverrideMaterials");
    return level.write_properties(schema, index, component);
}

}  // namespace

// `level` is replaced only once every step has succeeded; on failure it keeps its old bytes.
Result<TileComponents> add_tile_mesh_imports(Bytes& level, std::span<const std::string> mesh_paths) {
    std::vector<uasset::ImportRequest> meshes;
    std::vector<std::string> names;
    for (const std::string& path : mesh_paths) {
        meshes.push_back({path, principal_export_hash(path)});
        names.push_back(format("BrixTile_{}", names.size()));
    }
    MARL_TRY(auto imported, uasset::add_imports(level, meshes));
    // Searched for after the imports are added, since the index is used on those very bytes.
    MARL_TRY(const size_t original, find_terrain_component(imported.bytes));
    MARL_TRY(auto copied, uasset::add_exports_by_copy(imported.bytes, original, names));
    level = std::move(copied.bytes);
    return TileComponents{std::move(copied.indexes), std::move(imported.indexes)};
}

// `mesh_imports` and `centres` need at least as many entries as `exports`. No tiles means no
// change, and the early return also guards the `front()` below.
Result<> add_tile_components(uasset::Asset& level, const uasset::Schema& schema, const TileComponents& components,
                             std::span<const Vec3> centres) {
    if (components.exports.empty()) return {};
    for (size_t i = 0; i < components.exports.size(); ++i) {
        MARL_TRY(show_mesh(level, schema, components.exports[i], components.mesh_imports[i], centres[i]));
    }

    // All copies come from one original and share its owner, so the first one's path gives the
    // actor for all.
    const std::string_view actor_path = owner_path(level.export_paths[components.exports.front()]);
    const auto actor = export_at(level, actor_path);
    if (!actor) return invalid("tuiles", "acteur {} absent", actor_path);
    return edit_properties(level, schema, *actor, [&](Json& properties) {
        for (const size_t index : components.exports)
            properties.entry("InstanceComponents").push(level.export_paths[index]);
    });
}

}  // namespace marl::stage

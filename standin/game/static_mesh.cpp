/*
 * Turns a mesh into a package that holds a static mesh in cooked form, with its collision and
 * navigation objects. `mesh_package` first lets `fill_in` complete whatever the levels of detail
 * lack, then takes the bounds, and adds the two helper objects before the mesh that refers to
 * them. The mesh's native data is written by a function that it hands over with the export.
 * `box_lod` makes a simple level of detail that relies on the same completion.
 */
#include "standin/game/static_mesh.hpp"

#include "marl-base/out.hpp"
#include "marl-uasset/asset/static_mesh_write.hpp"
#include "marl-uasset/property/value.hpp"
#include "standin/cook/export_writer.hpp"

namespace standin {
namespace {

using uasset::MeshBounds;
using uasset::MeshLod;
using uasset::StripFlags;

constexpr StripFlags cooked_strip{5, 0};
// Centimetres to one unit of UV. Both the default UVs and the densities stated for the materials
// use it.
constexpr float uv_density_cm = 100;
// The bulk map and the bytes written for the collision must agree on this size.
constexpr size_t cooked_collision_size = 64;

// Sums the normals of the faces around each vertex and scales the sum to length 1. The cross
// product grows with a face's area, so large faces weigh more. Vertices that share a place but not
// an index are not blended, which leaves a crease there.
std::vector<Vec3f> smooth_normals(const MeshLod& lod) {
    std::vector<Vec3f> normals(lod.positions.size());
    for (size_t i = 0; i + 2 < lod.indices.size(); i += 3) {
        const auto corner = [&](size_t k) { return lod.positions[lod.indices[i + k]]; };
        // The game's axes are left-handed.
        const Vec3f face = cross(corner(2) - corner(0), corner(1) - corner(0));
        for (size_t k = 0; k < 3; ++k) normals[lod.indices[i + k]] += face;
    }
    // A vertex with no face, or whose faces cancel out, would divide by zero; it points up
    // instead.
    for (Vec3f& normal : normals) normal = length(normal) > 0 ? normal / length(normal) : Vec3f{0, 0, 1};
    return normals;
}

void use_game_buffer_settings(MeshLod& lod) {
    // Collision, shadows, not forced opaque, visible to rays, in distance fields.
    constexpr std::array<uint32_t, 5> section_flags{1, 1, 0, 1, 1};
    // The cast needs both types to have the same size, so a change to the flags' layout stops the
    // build here.
    lod.section_flags = {std::bit_cast<uasset::SectionFlags>(section_flags)};
    lod.lod_strip = lod.vertex_strip = lod.colour_strip = cooked_strip;
    lod.buffer_strip = {cooked_strip.global, StripFlags::ray_tracing};
    lod.full_precision_uvs = true;
}

// Completes only what is empty, so a mesh may bring any part itself. Positions and indices must be
// there already.
void fill_in(MeshLod& lod) {
    const auto vertices = static_cast<uint32_t>(lod.positions.size());
    if (lod.normals.empty() && lod.indices_are_vertices()) lod.normals = smooth_normals(lod);
    if (lod.tangents.empty()) lod.tangents.assign(vertices, {1, 0, 0, 1});
    if (lod.uvs.empty()) {
        auto& channel = lod.uvs.emplace_back();
        // A projection from above: a vertex at x = 250 gets a u of 2.5. Height plays no part, so
        // upright walls are smeared.
        for (const Vec3f position : lod.positions) channel.push_back(position.xy() / uv_density_cm);
    }
    if (lod.sections.empty()) lod.sections = {{0, 0, static_cast<uint32_t>(lod.indices.size() / 3), 0, vertices - 1}};
    // Flags that are present mean the mesh brings its own buffer settings, and then the strip
    // flags and UV precision stay as they are too.
    if (lod.section_flags.empty()) use_game_buffer_settings(lod);
}

Json material_value(const MaterialSlot& slot) {
    const double density = uv_density_cm;
    const Json densities = Json::array({density, density, 0.0, 0.0});
    // A slot without a material is written as null rather than as an empty path.
    return Json::object({{"MaterialInterface", slot.material.empty() ? Json() : Json(slot.material)},
                         {"MaterialSlotName", slot.name},
                         {"UVChannelData", Json::object({{"bInitialized", true}, {"LocalUVDensities", densities}})}});
}

Json bounds_value(const MeshBounds& bounds) {
    return Json::object({{"Origin", uasset::vector_to_json(bounds.origin)},
                         {"BoxExtent", uasset::vector_to_json(bounds.box_extent)},
                         {"SphereRadius", bounds.sphere_radius}});
}

// Repeats the materials of the "StaticMaterials" property in native form. Both lists come from
// `mesh.materials`, so their order agrees and the sections' indices fit either.
uasset::MeshTail mesh_tail(const Mesh& mesh, const MeshBounds& bounds, ExportWriter& out) {
    uasset::MeshTail tail{.nanite = {cooked_strip.global}, .bounds = bounds};
    tail.cards.resize(mesh.lods.size());
    // Each level halves the size: 2, 1, 0.5, 0.25. Levels beyond the fixed number of entries get
    // none.
    for (size_t lod = 0; lod < std::min(mesh.lods.size(), tail.screen_sizes.size()); ++lod) {
        tail.screen_sizes[lod] = 2.0f / static_cast<float>(1 << lod);
    }
    for (const MaterialSlot& slot : mesh.materials) {
        tail.static_materials.push_back({.material = out.object(slot.material),
                                         .slot_name = out.name(slot.name),
                                         .initialized = true,
                                         .local_uv_densities = {uv_density_cm, uv_density_cm, 0, 0}});
    }
    return tail;
}

/// The collision data is not the physics engine's: the programs only ever drop it.
NativeData cooked_collision(std::string_view mesh_path) {
    // The Guid is worked out now and captured by value, because the view of the path may be gone
    // when the function runs.
    return [guid = guid_of(mesh_path)](ExportWriter& out) {
        put_u32(out.bytes, false);  // No object Guid.
        out.put_struct("Guid", guid);
        put_u32(out.bytes, true);  // Cooked,
        put_u32(out.bytes, true);  // with collision data,
        put_count(out.bytes, 1);   // in one format,
        out.put_name("PhysXPC");
        put_u32(out.bytes, 0);  // which is the first entry of the bulk data map.
        put_bytes(out.bytes, Bytes(cooked_collision_size, 0xC0));
    };
}

}  // namespace

Package mesh_package(std::string path, Mesh mesh) {
    for (MeshLod& lod : mesh.lods) fill_in(lod);
    // The bounds come from the first level alone, after which all the others are written too.
    const MeshBounds bounds = mesh.lods.empty() ? MeshBounds{} : uasset::compute_mesh_bounds(mesh.lods[0].positions);

    Package package{.path = std::move(path)};
    package.bulk_map = {{0, cooked_collision_size, bulk_flags_inline}, {0, 0, bulk_flags_inline}};
    const std::string name = package.asset_name();
    // The returned references go into the mesh's property and its native data, so both helper
    // objects are added before it.
    const std::string body =
        package.add({name + ":BodySetup_0", "BodySetup",
                     Json::object({{"CollisionTraceFlag", "CTF_UseComplexAsSimple"}}), cooked_collision(package.path)});
    const std::string navigation = package.add({name + ":NavCollision_0", "NavCollision"});

    Json properties = overlaid(Json::object({{"StaticMaterials", Json::array_of(mesh.materials, material_value)},
                                             {"BodySetup", body},
                                             {"ExtendedBounds", bounds_value(bounds)}}),
                               mesh.properties);
    // The mesh is moved into the function, so the properties above must already have been built
    // from it.
    const auto native = [=, mesh = std::move(mesh)](ExportWriter& out) {
        put_u32(out.bytes, false);  // No object Guid.
        put_bytes(out.bytes, Bytes{cooked_strip.global, cooked_strip.by_class});
        put_u32(out.bytes, true);  // Cooked.
        out.put_object(body);
        out.put_object(navigation);
        out.put_struct("Guid", guid_of(name));
        put_count(out.bytes, 0);  // Sockets.
        // The count, the buffers of each level and then the render data follow one another without
        // gaps, so their order is part of the format.
        put_count(out.bytes, mesh.lods.size());
        for (const MeshLod& lod : mesh.lods) out.check(uasset::build_lod_buffers(lod, bounds, out.bytes));
        uasset::write_mesh_render_data(mesh_tail(mesh, bounds, out), out.bytes);
    };
    package.add({name, "StaticMesh", std::move(properties), native});
    return package;
}

MeshLod box_lod(Vec3f min, Vec3f max) {
    MeshLod lod;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of the number choose the sides: corner 5 is 1 + 4, so it has the greatest x and
        // z and the least y.
        lod.positions.push_back({corner & 1 ? max.x : min.x, corner & 2 ? max.y : min.y, corner & 4 ? max.z : min.z});
    }
    // Corners run so that `smooth_normals` points outwards: 0, 1, 3 on the bottom gives a normal
    // along -z. The faces share eight vertices, so the shading is rounded at the edges.
    constexpr uint32_t faces[][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& [a, b, c, d] : faces) lod.indices.insert(lod.indices.end(), {a, b, c, a, c, d});
    return lod;
}

}  // namespace standin

/*
 * Turns layer meshes into the property values of a procedural mesh component and replaces its
 * sections, materials and bounds with them. Each section is encoded into blobs that belong to the
 * component's property set, and its box widens the box of the whole. The asset is written once, at
 * the end, so a section that fails to encode leaves the component's stored properties as they
 * were.
 */
#include "marl-stage/level/procmesh.hpp"

#include "marl-stage/corridor/box.hpp"
#include "marl-uasset/property/box_value.hpp"
#include "marl-uasset/property/writer.hpp"

namespace marl::stage {
namespace {

using uasset::vector_to_json;

Json vertex_value(const GameVertex& vertex) {
    // Takes the bytes from the lowest up: 0x80FF4020 gives R 0x20, G 0x40, B 0xFF and A 0x80.
    const auto channel = [&](int index) { return (vertex.colour >> (8 * index)) & 0xFF; };
    const auto uv = [&](size_t index) { return Json::object({{"X", vertex.uv[index].x}, {"Y", vertex.uv[index].y}}); };
    return Json::object({
        {"Position", vector_to_json(vertex.position)},
        {"Normal", vector_to_json(vertex.normal)},
        {"Tangent", Json::object({{"TangentX", vector_to_json(vertex.tangent)}, {"bFlipTangentY", false}})},
        {"Color", Json::object({{"R", channel(0)}, {"G", channel(1)}, {"B", channel(2)}, {"A", channel(3)}})},
        {"UV0", uv(0)},
        {"UV1", uv(1)},
        {"UV2", uv(2)},
        {"UV3", uv(3)},
    });
}

// The box travels beside the value so that the caller can merge it without reading it back from
// the JSON.
struct EncodedSection {
    Json value;
    GameBox box;
};

/// The vertices are encoded one by one into a blob: there may be too many of them to hold as values.
Result<EncodedSection> proc_mesh_section(uasset::PropWriter& writer, const ProcSection& section,
                                         const GamePlacement& placement, std::vector<Bytes>& blobs) {
    const LayerMesh& mesh = section.mesh;
    Bytes vertices;
    GameBox box = empty_box;
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const GameVertex vertex = to_game_vertex(placement, mesh, i, section.default_colour);
        // Each vertex is appended to the same buffer, so the order of the vertices stays that of
        // the mesh and the triangle indices still point at the right ones.
        MARL_TRY(writer.write_native_struct(vertices, "ProcMeshVertex", vertex_value(vertex)));
        enclose(box, vertex.position);
    }

    Json value;
    value.set("ProcVertexBuffer", uasset::raw_value(blobs, std::move(vertices), mesh.positions.size()));
    // The count is of single indices, three to a triangle: 200 triangles make 600.
    value.set("ProcIndexBuffer",
              uasset::blob_value(blobs, to_bytes(raw_bytes(mesh.triangles)), 3 * mesh.triangles.size()));
    value.set("SectionLocalBox", uasset::box_value(box.min, box.max));
    value.set("bEnableCollision", false);
    value.set("bSectionVisible", true);
    return EncodedSection{std::move(value), box};
}

// The sphere shares the box's centre and reaches its corners. A box from (0, 0, 0) to (200, 400,
// 400) has the extent (100, 200, 200) and the radius 300.
Json local_bounds_value(const GameBox& box) {
    const Vec3 extent = (box.max - box.min) / 2;
    return Json::object({{"Origin", vector_to_json((box.min + box.max) / 2)},
                         {"BoxExtent", vector_to_json(extent)},
                         {"SphereRadius", length(extent)}});
}

}  // namespace

Result<> write_proc_mesh(uasset::Asset& asset, const uasset::Schema& schema, size_t component,
                         std::span<const ProcSection> sections, const GamePlacement& placement) {
    MARL_TRY(auto props, asset.read_properties(schema, component));
    uasset::PropWriter writer({schema, asset.name_map});
    Json::Array values;
    Json::Array materials;
    GameBox box = empty_box;
    for (const ProcSection& section : sections) {
        // The blobs go into `props.blobs`, so the section values must be written with this same
        // `props`.
        MARL_TRY(auto encoded, proc_mesh_section(writer, section, placement, props.blobs));
        values.push_back(std::move(encoded.value));
        // Pushed in step with the section values, since a material applies to the section of the
        // same index. A section without one still takes its slot, or the later materials would
        // shift.
        materials.emplace_back(section.material);
        enclose(box, encoded.box);
    }

    Json& properties = props.properties;
    properties.set("ProcMeshSections", std::move(values));
    properties.set("OverrideMaterials", std::move(materials));
    properties.set("LocalBounds", local_bounds_value(box));
    // The vertices are already in world space, and these flags keep the transform of the parent
    // from being applied to them again.
    for (const std::string_view flag : {"bAbsoluteLocation", "bAbsoluteRotation", "bAbsoluteScale"}) {
        properties.set(flag, true);
    }
    // Under the absolute flags a location or rotation left over from the host would count as a
    // world transform and displace the whole mesh.
    properties.remove("RelativeLocation");
    properties.remove("RelativeRotation");
    return asset.write_properties(schema, component, props);
}

}  // namespace marl::stage

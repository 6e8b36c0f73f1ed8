/*
 * Turns placed instances into the content of instanced components and writes it over components
 * that a level already has. find_hism_components picks the exports to reuse, arrange_foliage
 * computes transforms and cluster trees without touching the package, and write_hism_component
 * patches one component for each mesh that has instances. Transforms are relative to one rounded
 * centroid, so the roots must be moved to that same point. The transforms, the node ranges and the
 * index tables all follow the order of the tree and must change together.
 */
#include "marl-stage/vegetation/foliage.hpp"

#include <cmath>
#include <numeric>
#include <set>

#include "marl-base/heading.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/vegetation/instance_data.hpp"
#include "marl-uasset/property/box_value.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::Schema;
using uasset::vector_to_json;

/// The host's components have long arrays, which are replaced unread.
constexpr size_t blob_threshold = 64;

// Rounding moves no instance, because the transforms subtract this same rounded point. With no
// instances the loop doesn't run, so nothing is divided by zero.
Vec3 rounded_centroid(std::span<const PlacedInstance> instances, const GamePlacement& placement) {
    Vec3 mean;
    for (const PlacedInstance& instance : instances) {
        mean += placement.to_game_point(instance.position()) / static_cast<double>(instances.size());
    }
    return {std::round(mean.x), std::round(mean.y), std::round(mean.z)};
}

Vec3 unit_or_upright(Vec3 vector) { return length(vector) > 0 ? vector / length(vector) : Vec3{0, 0, 1}; }

InstanceTransform instance_transform(const PlacedInstance& instance, const GamePlacement& placement, Vec3 root) {
    const Vec3 up = unit_or_upright(placement.to_game_direction(instance.up));
    const Vec3 heading = at_height(direction_at(instance.yaw), 0);
    // Takes from the heading its part along `up`, so that the two axes are at right angles. With
    // up (0.6, 0, 0.8) and heading (1, 0, 0), this leaves (0.64, 0, -0.48), and forward is (0.8,
    // 0, -0.6). If up lies along the heading nothing is left, and the vertical fallback is still
    // at right angles to it.
    const Vec3 forward = unit_or_upright(heading - up * dot(heading, up));
    // The three axes carry the scale, and the cross product needs no normalising since both of its
    // factors are perpendicular unit vectors.
    return {forward * instance.scale, cross(up, forward) * instance.scale, up * instance.scale,
            placement.to_game_point(instance.position()) - root};
}

GameBox transformed_box(const MeshBounds& bounds, const InstanceTransform& transform) {
    GameBox box = empty_box;
    for (int corner = 0; corner < 8; ++corner) {
        Vec3 point = bounds.origin;
        // The bits of `corner` choose the side on each axis: 5, binary 101, is the upper x, lower
        // y and upper z. All eight corners are needed because after a rotation any of them may be
        // the outermost.
        for (size_t axis = 0; axis < 3; ++axis) point[axis] += (corner >> axis & 1 ? 1 : -1) * bounds.box_extent[axis];
        enclose(box, transform.apply(point));
    }
    return box;
}

ComponentContent build_content(std::span<const PlacedInstance> instances, size_t row, const InstancedMesh& mesh,
                               const GamePlacement& placement, Vec3 root) {
    std::vector<InstanceTransform> transforms;
    std::vector<ClusterExtent> extents;
    for (const PlacedInstance& instance : instances) {
        if (instance.mesh != row) continue;
        transforms.push_back(instance_transform(instance, placement, root));
        // The entries of `extents` and `transforms` match one for one, which lets the tree's order
        // index both. One instance has one scale, so it is both the smallest and the largest.
        extents.push_back({transformed_box(mesh.bounds, transforms.back()), instance.scale, instance.scale});
    }
    // build_cluster_tree must not be given an empty list.
    if (transforms.empty()) return {};

    ClusterTree tree = build_cluster_tree(extents, mesh.settings.instances_per_leaf);
    ComponentContent content{{}, std::move(tree.nodes)};
    // After this the first and last instance of a node are positions in content.transforms, and
    // the original numbering is no longer needed.
    for (const uint32_t instance : tree.order) content.transforms.push_back(transforms[instance]);
    return content;
}

void describe_mesh(Json& properties, const Asset& asset, const InstancedMesh& mesh) {
    properties.set("StaticMesh", imported_object_path(asset, mesh.path));
    // The material, the cull distances and the shadow flags are written only when the mesh asks
    // for them. Otherwise the component keeps what it had.
    if (mesh.material) properties.set("OverrideMaterials", Json::array({imported_object_path(asset, *mesh.material)}));
    properties.set("CacheMeshExtendedBounds", Json::object({{"Origin", vector_to_json(mesh.bounds.origin)},
                                                            {"BoxExtent", vector_to_json(mesh.bounds.box_extent)},
                                                            {"SphereRadius", mesh.bounds.sphere_radius}}));
    if (const auto& cull = mesh.settings.cull) {
        properties.set("InstanceStartCullDistance", cull->start);
        properties.set("InstanceEndCullDistance", cull->end);
    }
    if (!mesh.settings.cast_shadow) {
        properties.set("CastShadow", false);
        properties.set("bAffectDistanceFieldLighting", false);
    }
}

void describe_instances(uasset::ExportProps& component, const ComponentContent& content) {
    const size_t count = content.transforms.size();
    // The root is the first node and its box holds every instance. The list must not be empty,
    // which write_hism_component ensures by skipping meshes without instances.
    const GameBox& box = content.nodes.front().extent.box;
    component.properties.set("NumBuiltInstances", count);
    component.properties.set("InstanceCountToRender", count);
    component.properties.set("BuiltInstanceBounds", uasset::box_value(widen(narrow(box.min)), widen(narrow(box.max))));

    // The instances are stored in the order of the tree, so neither table moves any.
    std::vector<int32_t> identity(count);
    std::iota(identity.begin(), identity.end(), 0);
    for (const std::string_view table : {"SortedInstances", "InstanceReorderTable"}) {
        component.properties.set(table, uasset::blob_value(component.blobs, to_bytes(raw_bytes(identity)), count));
    }
}

Result<> write_component(Asset& asset, const Schema& schema, size_t index, const InstancedMesh& mesh,
                         const ComponentContent& content) {
    MARL_TRY(auto component, asset.read_properties(schema, index, blob_threshold));
    // The old trailing data is checked before it is replaced, as one word of it is carried into
    // the new data. A failed check returns before this component is written.
    const auto kept_word = check_hism_data(component.trailing);
    if (!kept_word) return invalid("arbres", "{} : {}", asset.export_paths[index], kept_word.error());

    component.trailing = hism_data(content.transforms, content.nodes, *kept_word);
    describe_mesh(component.properties, asset, mesh);
    describe_instances(component, content);
    show_new_instances(component.properties);
    return asset.write_properties(schema, index, component);
}

Result<> move_root(Asset& asset, const Schema& schema, const ComponentTriple& triple, Vec3 location) {
    MARL_TRY(edit_properties(asset, schema, triple.root, [&](Json& root) {
        // The transforms already hold each instance's full orientation and its offset from the
        // centroid. Any other location or rotation here would shift or turn all the instances
        // under the root.
        root.set("RelativeLocation", vector_to_json(location));
        root.set("RelativeRotation", uasset::rotator_to_json(0, 0, 0));
    }));
    return edit_properties(asset, schema, triple.actor, [](Json& actor) { actor.remove("Tags"); });
}

}  // namespace

std::vector<ComponentTriple> find_hism_components(const Asset& level) {
    std::vector<ComponentTriple> triples;
    for (const size_t component : level.exports_of_class("HierarchicalInstancedStaticMeshComponent")) {
        const std::string_view owner = owner_path(level.export_paths[component]);
        // Only owners with this prefix count, and only if both the actor and its DefaultSceneRoot
        // are exports too. The others are passed over without an error.
        if (!uasset::short_name(owner).starts_with("PCGStamp_")) continue;
        const auto actor = export_at(level, owner);
        const auto root = export_at(level, format("{}.DefaultSceneRoot", owner));
        if (actor && root) triples.push_back({component, *root, *actor});
    }
    return triples;
}

Foliage arrange_foliage(const MeshSet& meshes, std::span<const PlacedInstance> instances,
                        const GamePlacement& placement) {
    // The centroid comes first because each row's transforms are measured from it. The contents
    // get their full size here, so each parallel call fills its own element and the vector never
    // grows.
    Foliage foliage{rounded_centroid(instances, placement), std::vector<ComponentContent>(meshes.size())};
    parallel_for(meshes.size(), [&](size_t row) {
        foliage.contents[row] = build_content(instances, row, meshes[row], placement, foliage.centroid);
    });
    return foliage;
}

Result<FoliageSummary> write_hism_component(Asset& asset, const Schema& schema,
                                            std::span<const ComponentTriple> components, const MeshSet& meshes,
                                            const Foliage& foliage) {
    // Meshes and components are paired by position, so there must be at least as many components.
    // Checking first means that a shortage leaves the package unchanged.
    if (components.size() < meshes.size()) {
        return invalid("arbres", "{} modèles pour {} composants d'accueil", meshes.size(), components.size());
    }
    FoliageSummary summary{{}, components.size()};
    std::set<size_t> moved_roots;
    for (size_t row = 0; row < meshes.size(); ++row) {
        const ComponentContent& content = foliage.contents[row];
        // Counted before the empty rows are skipped, so that summary.instances keeps one entry for
        // each mesh, zeros included.
        summary.instances.push_back(content.transforms.size());
        summary.nodes += content.nodes.size();
        if (content.transforms.empty()) continue;
        // An error here ends the loop, and the rows before it have already been written into the
        // asset.
        MARL_TRY(write_component(asset, schema, components[row].component, meshes[row], content));
        // Several components may share a root; the set has it moved only once.
        if (moved_roots.insert(components[row].root).second)
            MARL_TRY(move_root(asset, schema, components[row], foliage.centroid));
    }
    return summary;
}

Result<FoliageSummary> write_hism_component(Asset& asset, const Schema& schema,
                                            std::span<const ComponentTriple> components, const MeshSet& meshes,
                                            std::span<const PlacedInstance> instances, const GamePlacement& placement) {
    return write_hism_component(asset, schema, components, meshes, arrange_foliage(meshes, instances, placement));
}

void show_new_instances(Json& properties) {
    // These bounds describe the instances that were replaced. A property that is absent takes its
    // default, and the engine's components are visible by default.
    properties.remove("CachedBounds");
    properties.remove("bVisible");
}

}  // namespace marl::stage

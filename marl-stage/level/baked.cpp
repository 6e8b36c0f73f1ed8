/*
 * Rewrites a level's baked collision so that the host's colliders lie in a thin layer and the
 * stage's own are added after them. The calls have an order: read_baked_data extracts the
 * properties, read_host_collision measures them, and replace_collision uses those measurements,
 * which must date from before the squashing. Arrays of numbers come either as plain lists or as
 * blobs kept beside the properties, so the code that reads or flattens positions handles both.
 * Mesh heights are the y coordinate in metres, while simple shapes use Z in centimetres.
 */
#include "marl-stage/level/baked.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/number.hpp"
#include "marl-stage/packages/imports.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view meshes_key = "BakedMeshCollisionData";
constexpr std::string_view shapes_key = "BakedSimpleCollisionData";
constexpr size_t blob_threshold = 1024;

/// The host collider that ours are copies of: a piece of its ground.
constexpr size_t template_collider = 10;
constexpr size_t max_collider_vertices = 60'000;
constexpr float min_height_range_m = 0.001F;

/// Simple shapes whose centre lies strictly between these heights are squashed; the others are out of the way.
constexpr double lowest_shape_cm = 25'000;
constexpr double highest_shape_cm = 60'000;
constexpr double shape_squash = 0.05;

enum class Shape { Box, Sphere, Capsule };

double number_or_zero(const Json& value) { return value.as_f64().value_or(0); }

// A shape without a readable height counts as 0, which is outside the range to squash, so it is
// left alone.
double centre_height(const Json& shape) { return number_or_zero(shape["Center"]["Z"]); }

// Works in centimetres. With a floor of 30000, a centre at 30000 goes to 30600 and one at 32000
// goes to 30700.
double flattened_height(double z, double floor) { return (z - floor) * shape_squash + flat_layer_bottom_m * cm_per_m; }

/// How far a shape may reach from its centre, however it is turned.
double shape_radius(Shape kind, const Json& shape) {
    if (kind == Shape::Box) {
        // Half the diagonal: a box of 200 by 100 by 200 reaches 150 from its centre.
        return 0.5 * length(Vec3{number_or_zero(shape["X"]), number_or_zero(shape["Y"]), number_or_zero(shape["Z"])});
    }
    return number_or_zero(shape["Radius"]) + (kind == Shape::Capsule ? 0.5 * number_or_zero(shape["Length"]) : 0);
}

/// Calls `visit(kind, shape)` for each simple shape to squash. `Value` is `Json`, const or not.
template <class Value, class Visit>
void for_each_squashed_shape(Value& properties, Visit visit) {
    constexpr std::pair<Shape, std::string_view> lists[] = {
        {Shape::Box, "Boxes"}, {Shape::Sphere, "Spheres"}, {Shape::Capsule, "Capsules"}};
    Value* colliders = properties.find(shapes_key);
    if (!colliders) return;
    for (Value& collider : colliders->items()) {
        for (const auto& [kind, key] : lists) {
            Value* shapes = collider.find(key);
            if (!shapes) continue;
            for (Value& shape : shapes->items()) {
                const double z = centre_height(shape);
                // The range is tested on the current height, and a squashed centre can still fall
                // within it, so a second squash of the same data would move it again.
                if (z > lowest_shape_cm && z < highest_shape_cm) visit(kind, shape);
            }
        }
    }
}

// Gives the index of the blob that stands in for an array, or nothing when the array is a plain
// list.
std::optional<uint64_t> blob_index(const Json& array) { return array[uasset::blob_key].as_u64(); }

// Bytes at the end that do not fill a whole record are dropped.
template <class Record>
std::vector<Record> whole_records(const Bytes& blob) {
    std::vector<Record> records(blob.size() / sizeof(Record));
    for (size_t i = 0; i < records.size(); ++i) records[i] = load<Record>(&blob[i * sizeof(Record)]);
    return records;
}

float coordinate(const Json& value) { return narrow_through_text(number_or_zero(value)); }

/// Only long lists of triangles are read: they are counted for the report, nothing more.
Result<MeshCollider> read_collider(const Json& collider, std::span<const Bytes> blobs) {
    MeshCollider mesh;
    const Json& positions = collider["Positions"];
    if (const auto blob = blob_index(positions)) {
        // A missing blob is an error for positions, because the measured heights depend on them.
        // For indices below, it merely leaves the triangles uncounted.
        if (*blob >= blobs.size()) return invalid("BakedData", "tableau brut absent");
        mesh.positions = whole_records<Vec3f>(blobs[*blob]);
    }
    // A plain list holds x, y, z in turn; one or two numbers left over at the end are ignored.
    for (size_t i = 0; i + 3 <= positions.items().size(); i += 3) {
        mesh.positions.push_back(
            {coordinate(positions[i]), coordinate(positions[i + 1]), coordinate(positions[i + 2])});
    }
    if (const auto blob = blob_index(collider["Indices"]); blob && *blob < blobs.size()) {
        mesh.triangles = whole_records<Triangle>(blobs[*blob]);
    }
    return mesh;
}

// Maps the host's whole height range linearly onto the flat layer, so the colliders keep their
// order of height. With a host between 100 and 700 m, a vertex at 400 m goes to 306 + 12 * 300 /
// 600 = 312 m.
void flatten_mesh(Json& positions, std::span<Bytes> blobs, const HostCollisionSummary& host) {
    // The least range avoids a division by zero when all the host's vertices have the same height.
    const float range = max_of(host.height_max - host.height_min, min_height_range_m);
    const auto flatten = [&](float height) {
        return flat_layer_bottom_m + (flat_layer_top_m - flat_layer_bottom_m) * (height - host.height_min) / range;
    };

    if (const auto index = blob_index(positions); index && *index < blobs.size()) {
        Bytes& blob = blobs[*index];
        // Overwrites the height alone, inside the blob, so x, z and the blob's size do not change.
        for (size_t at = 0; at + sizeof(Vec3f) <= blob.size(); at += sizeof(Vec3f)) {
            uint8_t* height = &blob[at + offsetof(Vec3f, y)];
            store<float>(height, flatten(load<float>(height)));
        }
    }
    const std::span<Json> numbers = positions.items();
    for (size_t i = 0; i + 3 <= numbers.size(); i += 3) {
        numbers[i + 1] = uasset::float_to_json(flatten(coordinate(numbers[i + 1])));
    }
}

// Takes the model by value: the copy keeps the fields that are not set here, and the host's
// collider stays as it was. The new arrays are passed with the shared blobs.
Result<Json> collider_value(Json model, const MeshCollider& collider, std::vector<Bytes>& blobs) {
    const size_t vertices = collider.positions.size();
    const size_t indices = 3 * collider.triangles.size();
    if (vertices == 0 || vertices > max_collider_vertices) {
        return invalid("BakedData", "collider de {} sommets, {} indices", vertices, indices);
    }
    // The lengths count single numbers, not records: 1000 vertices make 3000.
    model.set("Positions", uasset::blob_value(blobs, to_bytes(raw_bytes(collider.positions)), 3 * vertices));
    model.set("Indices", uasset::blob_value(blobs, to_bytes(raw_bytes(collider.triangles)), indices));
    model.set("PhysMaterial", principal_object_path(physical_material_package(collider.material)));
    model.remove(uasset::unmasked_key);
    return model;
}

Result<> check_mesh_colliders(const Json& properties) {
    if (!properties[meshes_key].is_array()) return invalid("BakedData", "{} absent", meshes_key);
    return {};
}

}  // namespace

Result<BakedData> read_baked_data(const uasset::Asset& asset, const uasset::Schema& schema) {
    const auto containers = asset.exports_of_class("BakedDataContainer");
    if (containers.empty()) return invalid("BakedData", "pas de BakedDataContainer");
    // Where there are several containers, the first is the one read and later changed.
    MARL_TRY(auto props, asset.read_properties(schema, containers.front(), blob_threshold));
    return BakedData{containers.front(), std::move(props)};
}

Result<HostCollisionSummary> read_host_collision(const BakedData& baked) {
    const Json& properties = baked.props.properties;
    MARL_TRY(check_mesh_colliders(properties));

    HostCollisionSummary host;
    for (const Json& collider : properties[meshes_key].items()) {
        MARL_TRY(const auto mesh, read_collider(collider, baked.props.blobs));
        host.facing.add(mesh);
        for (const Vec3f position : mesh.positions) {
            host.height_min = min_of(host.height_min, position.y);
            host.height_max = max_of(host.height_max, position.y);
        }
    }
    // The floor must be final before the second pass, since each flattened height is measured from
    // it.
    for_each_squashed_shape(properties, [&](Shape, const Json& shape) {
        host.collider_floor = min_of(host.collider_floor, centre_height(shape));
    });
    for_each_squashed_shape(properties, [&](Shape kind, const Json& shape) {
        // Just the centres are squashed, not the sizes, so a large shape can rise above the layer.
        // With a floor of 30000 cm, a sphere centred at 32000 with a radius of 1500 tops out at
        // 32200 cm, that is 322 m.
        const double top = flattened_height(centre_height(shape), host.collider_floor) + shape_radius(kind, shape);
        host.flattened_top = max_of(host.flattened_top, top / cm_per_m);
    });
    return host;
}

Result<BakedDataSummary> replace_collision(BakedData& baked, const HostCollisionSummary& host,
                                           std::span<const MeshCollider> colliders) {
    Json& properties = baked.props.properties;
    MARL_TRY(check_mesh_colliders(properties));
    // The check above has established that the key exists, so the pointer can be followed.
    Json& meshes = *properties.find(meshes_key);
    // Tested before anything changes, because our colliders are built from a copy of this one.
    if (meshes.size() <= template_collider) {
        return invalid("BakedData", "moins de {} colliders dans l'hôte", template_collider + 1);
    }

    // The host's count is taken before the list grows, as it is also the index of our first
    // collider.
    BakedDataSummary summary{.flattened = meshes.size(), .added = colliders.size()};
    // Must run before ours are appended, or they would be squashed as well. An error after this
    // point leaves the data already changed, so the same data cannot be used for another attempt.
    for (Json& mesh : meshes.items()) {
        if (Json* positions = mesh.find("Positions")) flatten_mesh(*positions, baked.props.blobs, host);
    }
    for_each_squashed_shape(properties, [&](Shape, Json& shape) {
        const double z = flattened_height(centre_height(shape), host.collider_floor);
        shape.entry("Center").set("Z", z);
        ++summary.simple_shapes;
    });

    for (const MeshCollider& collider : colliders) {
        // The template is looked up by index each time round, since the push below may move the
        // list's elements.
        MARL_TRY(auto value, collider_value(meshes[template_collider], collider, baked.props.blobs));
        meshes.push(std::move(value));
        summary.vertices += collider.positions.size();
        summary.triangles += collider.triangles.size();
    }
    // With 50 host colliders and 3 of ours, this lists a run that starts at 50 and counts 3.
    MARL_TRY(append_collider_run(properties, mesh_strides, summary.flattened, summary.added));
    return summary;
}

// Tests just these two materials, and names each package at most once however many colliders use
// it.
std::vector<std::string> missing_physical_materials(std::span<const MeshCollider> colliders) {
    std::vector<std::string> packages;
    for (const PhysicalMaterial material : {PhysicalMaterial::Tarmac, PhysicalMaterial::Rock}) {
        if (std::ranges::find(colliders, material, &MeshCollider::material) != colliders.end()) {
            packages.emplace_back(physical_material_package(material));
        }
    }
    return packages;
}

// Goes down from the table to its None entry and that entry's Values. Runs already there are kept,
// and nothing is changed when a level is absent.
Result<> append_collider_run(Json& properties, const StrideTable& table, size_t first, size_t count) {
    Json* layers = properties.find(table.property);
    if (!layers) return invalid("BakedData", "{}", table.absent);
    Json* outside_layers = layers->find("None");
    if (!outside_layers) return invalid("BakedData", "{}", table.without_none);
    Json* runs = outside_layers->find("Values");
    if (!runs || !runs->is_array()) return invalid("BakedData", "stride None sans Values");
    runs->push(Json::object({{"Index", first}, {"CollidersNum", count}}));
    return {};
}

}  // namespace marl::stage

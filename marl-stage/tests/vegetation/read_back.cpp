/*
 * Decodes the native data of instanced components into world coordinates, so that tests can
 * compare what was written with what was meant. Each visible component is paired with its parent's
 * location, which is then added to the instance origins and node boxes. Reads run strictly in
 * sequence on one cursor, so a field added or dropped shifts those after it.
 */
#include "marl-stage/tests/vegetation/read_back.hpp"

#include "marl-base/cursor.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

template <class T>
T next(Cursor& cursor) {
    return must(cursor.read<T>("component"));
}

void read_native_data(ByteView data, Vec3 root, ReadComponent& component) {
    Cursor cursor{data, 32};
    component.instances.resize(next<uint32_t>(cursor));
    for (stage::InstanceTransform& instance : component.instances) {
        for (Vec3* row : {&instance.x_axis, &instance.y_axis, &instance.z_axis, &instance.origin}) {
            *row = next<Vec3>(cursor);
            // Each matrix row is stored as four doubles, and the fourth is read only to step over
            // it.
            next<double>(cursor);
        }
        instance.origin += root;
    }
    cursor.pos += 8;
    component.kept_word = next<uint32_t>(cursor);
    cursor.pos += 4;
    component.nodes.resize(next<uint32_t>(cursor));
    for (stage::ClusterNode& node : component.nodes) {
        // The boxes are stored as floats relative to the root. Widening before the addition keeps
        // the sum in double precision.
        node.extent.box.min = widen(next<Vec3f>(cursor)) + root;
        node.first_child = next<int32_t>(cursor);
        node.extent.box.max = widen(next<Vec3f>(cursor)) + root;
        node.last_child = next<int32_t>(cursor);
        node.first_instance = next<int32_t>(cursor);
        node.last_instance = next<int32_t>(cursor);
        node.extent.min_scale = next<Vec3f>(cursor).z;
        node.extent.max_scale = next<Vec3f>(cursor).z;
    }
    // A count or field size that disagrees with the data would otherwise pass unnoticed when it
    // reads too little.
    if (cursor.remaining() != 0) throw std::runtime_error(component.path + " has bytes left over");
}

}  // namespace

std::vector<ReadComponent> visible_components(const uasset::Asset& asset, const uasset::Schema& schema) {
    std::vector<ReadComponent> components;
    for (const size_t index : asset.exports_of_class("HierarchicalInstancedStaticMeshComponent")) {
        const auto read = must(asset.read_properties(schema, index));
        if (read.properties["bVisible"] == Json(false)) continue;
        const size_t root = must(asset.find_export(read.properties["AttachParent"].as_string().value()));
        const Json location = must(asset.read_properties(schema, root)).properties["RelativeLocation"];
        components.push_back({asset.export_paths[index], read.properties, {}, 0, {}});
        // The entry must already be in the list, because decoding fills it in place and names its
        // path in the error.
        read_native_data(read.trailing, uasset::vector_from_json(location).value(), components.back());
    }
    return components;
}

stage::GameBox box_from_json(const Json& value) {
    return {uasset::vector_from_json(value["Min"]).value(), uasset::vector_from_json(value["Max"]).value()};
}

bool box_holds(const stage::GameBox& box, Vec3 point) {
    for (size_t axis = 0; axis < 3; ++axis) {
        if (point[axis] < box.min[axis] || point[axis] > box.max[axis]) return false;
    }
    return true;
}

}  // namespace marl::test

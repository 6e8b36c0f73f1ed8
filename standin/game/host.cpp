/*
 * Builds the exports that a level or cell is made of: object names under the persistent level, a
 * cell with nothing but its level and world, an actor with its root component, and the bytes of a
 * tree with one instance. Exports go in from the leaves up, because adding one gives the object
 * path that the next one refers to.
 */
#include "standin/game/host.hpp"

#include "marl-base/out.hpp"
#include "marl-uasset/property/value.hpp"
#include "standin/cook/export_writer.hpp"

namespace standin {

std::string in_level(std::string_view name) { return format("{}:PersistentLevel.{}", host_name, name); }

std::string host_cell(std::string_view cell) { return format("{}/_Generated_/{}", host_level_path, cell); }

Package empty_cell(std::string_view cell) {
    Package package{.path = host_cell(cell), .is_level = true};
    // The level of a cell names the runtime object that streams it, which lies in the host and not
    // in this package, hence the host's path in front.
    const std::string runtime_cell = format("{}.{}.{}", host_level_path, in_level(spatial_hash_name), cell);
    const std::string level = package.add({format("{}:PersistentLevel", host_name), "Level",
                                           Json::object({{"WorldPartitionRuntimeCell", runtime_cell}})});
    package.add({host_name, "World", Json::object({{"PersistentLevel", level}})});
    return package;
}

std::string add_actor(Package& level, const std::string& name, const std::string& type, Export root, Json properties) {
    root.name = in_level(format("{}.{}", name, root.name));
    const std::string root_path = level.add(std::move(root));
    properties.set("RootComponent", root_path);
    level.add({in_level(name), type, std::move(properties), actor_label(name)});
    return root_path;
}

NativeData one_instance_tree(Vec3 position) {
    return [position](ExportWriter& out) {
        const auto words = [&](std::initializer_list<int32_t> values) { put_bytes(out.bytes, raw_bytes(values)); };
        const auto point = [&](Vec3 value) { put_bytes(out.bytes, raw_bytes(std::array{narrow(value)})); };

        words({0, 0, 0, 1, 0, 1, 1, 128, 1});
        // A four by four matrix in doubles, without turn or scale, and with the position in the
        // last row.
        const double transform[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position.x, position.y, position.z, 1};
        put_bytes(out.bytes, raw_bytes(transform));
        words({4, 0, 1, 64, 1});  // No custom data; then the tree, a single leaf.
        // The leaf's box is 100 a side and stands on the position: for {500, 0, 0} it runs from
        // {450, -50, 0} to {550, 50, 100}.
        point(position - Vec3{50, 50, 0});
        words({-1});
        point(position + Vec3{50, 50, 100});
        words({-1, 0, 0});
        point({1, 1, 1});
        point({1, 1, 1});
    };
}

}  // namespace standin

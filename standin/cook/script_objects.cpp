/*
 * Builds the script object table: it gathers object paths, closes the set over their outers, then
 * writes one entry for each path. An object is identified by a hash of its path, so entries can
 * name their outer and class without regard to position. Names are collected while the entries are
 * written to a buffer of their own, because the name batch must precede them in the chunk.
 */
#include "standin/cook/script_objects.hpp"

#include "marl-base/out.hpp"
#include "marl-uasset/property/writer.hpp"
#include "standin/cook/object_path.hpp"

namespace standin {

uasset::ObjectIndex script_index(std::string_view object_path) {
    return object_path.empty() ? uasset::ObjectIndex{} : uasset::ObjectIndex::of_script(object_path_hash(object_path));
}

Bytes cook_script_objects(const Types& types, std::set<std::string> object_paths) {
    std::map<std::string, std::string> class_of_default_object;
    for (const auto& [name, origin] : types.origins) {
        if (!origin.is_native()) continue;
        // Cannot fail: `name` comes from `origins`, where `object_path` looks it up.
        const std::string path = *types.object_path(name);
        object_paths.insert(path);
        if (origin.kind != TypeKind::Class) continue;
        object_paths.insert(default_object_path(path));
        class_of_default_object[default_object_path(path)] = path;
    }
    // Iterates over a copy while the set grows. The inner loop climbs to the root by itself:
    // "/Script/Test.Thing" adds "/Script/Test", whose outer is empty.
    for (const std::string& path : std::set(object_paths)) {
        for (auto outer = outer_path(path); !outer.empty(); outer = outer_path(outer)) object_paths.emplace(outer);
    }

    iostore::NameMap names;
    Bytes entries;
    for (const std::string& path : object_paths) {
        uasset::PropWriter::write_fname(names, entries, uasset::short_name(path));
        put_u64(entries, script_index(path).encode());
        put_u64(entries, script_index(outer_path(path)).encode());
        // For a path that is no default object of a listed class, `[]` yields an empty string,
        // which becomes the null index.
        put_u64(entries, script_index(class_of_default_object[path]).encode());
    }
    Bytes chunk;
    iostore::write_name_batch(chunk, names.names());
    put_count(chunk, object_paths.size());
    put_bytes(chunk, entries);
    return chunk;
}

}  // namespace standin

/*
 * Indexes the containers of a folder by package id, and turns the references inside a package into
 * readable object paths. Loading takes the script objects from the global container and adds the
 * others in order, a later one overriding the packages of an earlier one. Resolving depends on the
 * kind of reference: it walks the outers within the package, walks those of the script objects, or
 * reads the imported package and looks its export up by hash. Exports read that way stay cached
 * until another container is added.
 */
#include "marl-uasset/asset/game_index.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/naming.hpp"
#include "marl-iostore/names.hpp"
#include "marl-uasset/property/value.hpp"

namespace marl::uasset {
namespace {

using iostore::ChunkType;
using iostore::Container;

constexpr uint64_t max_script_objects_size = 0x1000'0000;
constexpr size_t script_object_size = 32;

// Outer chains come from the files, and may loop.
constexpr size_t max_script_path_names = 16;
constexpr size_t max_export_path_names = 65;

Result<ScriptObjects> load_script_objects(const Path& utoc) {
    MARL_TRY(const auto container, Container::open(utoc));
    const auto entry = container.toc.find_first(ChunkType::ScriptObjects);
    if (!entry) return invalid("global.utoc", "{}", naming_once(path_text(utoc), "pas de morceau ScriptObjects"));
    MARL_TRY(const auto chunk, container.read_chunk(*entry, max_script_objects_size));
    return reading(iostore::container_word, container.ucas_path, read_script_objects(chunk));
}

std::string script_path(const ScriptObjects& objects, ObjectIndex reference) {
    std::vector<std::string_view> names;
    for (ObjectIndex at = reference; at.kind() != ObjectIndex::Kind::Null && names.size() < max_script_path_names;) {
        const auto found = objects.find(at.encode());
        // A missing link anywhere in the chain gives up the whole path. The marker shows the
        // reference that was asked for, not the outer that could not be found.
        if (found == objects.end()) return "/Script/?" + to_string(reference);
        names.push_back(found->second.name);
        at = found->second.outer;
    }
    std::ranges::reverse(names);
    return join_object_path(names);
}

}  // namespace

Result<std::vector<Path>> container_paths(const Path& folder) {
    MARL_TRY(const auto listed, list_folder(folder));
    // Half a container is no container, but either half of the global one, without which no package reads, stands
    // for it, so that opening it names the half that is missing.
    std::vector<Path> paths;
    for (Path path : listed) {
        const bool global = path.stem() == "global";
        if (path.extension() == ".utoc" && (global || is_file(Path(path).replace_extension(".ucas")))) {
            paths.push_back(std::move(path));
        } else if (path.extension() == ".ucas" && global && !is_file(path.replace_extension(".utoc"))) {
            // The condition has already turned `path` into the .utoc name, so that is what gets
            // listed although only the .ucas exists. With both files there, the first branch lists
            // the .utoc and this one skips the .ucas, which keeps a single entry.
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

Result<ScriptObjects> read_script_objects(ByteView chunk) {
    Cursor cursor{chunk};
    MARL_TRY(const auto names, iostore::read_name_batch(cursor));
    MARL_TRY(const auto count, cursor.read_count(script_object_size, "script objects"));
    ScriptObjects objects;
    objects.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        MARL_TRY(const auto name, cursor.read_mapped_name());
        MARL_TRY(const auto global_index, cursor.read_u64("global index"));
        MARL_TRY(const auto outer, cursor.read_u64("outer index"));
        MARL_TRY(cursor.skip(sizeof(uint64_t), "cdo class index"));
        objects[global_index] = {iostore::name_text(names, name), ObjectIndex::decode(outer)};
    }
    return objects;
}

Result<GameIndex> GameIndex::load(const Path& paks) {
    MARL_TRY(auto paths, container_paths(paks));
    GameIndex index;
    index.paks = paks;
    // The global container is taken out of the list, so its chunks are not indexed as packages.
    // Without one, loading goes on with no script objects, and native references resolve to the
    // "/Script/?" marker.
    if (const auto global = std::ranges::find(paths, Path("global"), &Path::stem); global != paths.end()) {
        MARL_TRY(index.script_objects, load_script_objects(*global));
        paths.erase(global);
    }
    for (const Path& path : paths) {
        MARL_TRY(auto container, Container::open(path));
        index.add_container(std::move(container));
    }
    return index;
}

// The table is indexed before the move, since `ids` refers into `container`. Positions are stored
// rather than pointers, so they survive the vector growing. The cache is emptied because paths
// read from a package may be out of date once the new container overrides it.
size_t GameIndex::add_container(Container container) {
    const size_t position = containers.size();
    const auto& ids = container.toc.chunk_ids;
    for (size_t entry = 0; entry < ids.size(); ++entry) {
        // Other chunk types, and export chunks of the same id with a higher index, are passed
        // over: index 0 alone stands for the package.
        if (ids[entry].type == ChunkType::ExportBundleData && ids[entry].index == 0) {
            packages[ids[entry].id] = {position, entry};
        }
    }
    containers.push_back(std::move(container));
    package_cache_.clear();
    return position;
}

Failure missing_package_error(const GameIndex& game, std::string_view package) {
    if (game.paks.empty()) return invalid("paquet", "{} absent", package);
    return invalid("paquet", "{} absent des conteneurs de {}", package, path_text(game.paks));
}

Result<Bytes> GameIndex::read_package(uint64_t package_id) const {
    const auto found = packages.find(package_id);
    if (found == packages.end()) return missing_package_error(*this, format("{:016x}", package_id));
    return containers[found->second.container].read_chunk(found->second.entry);
}

Result<Bytes> GameIndex::read_package(std::string_view package_name) const {
    return read_package(iostore::package_id_from_name(package_name));
}

std::optional<std::string> GameIndex::package_path(uint64_t package_id) const {
    const auto found = packages.find(package_id);
    if (found == packages.end()) return std::nullopt;
    const auto& directory = containers[found->second.container].toc.directory;
    return directory ? directory->path_of(found->second.entry) : std::nullopt;
}

const GameIndex::PublicExports& GameIndex::public_exports(uint64_t package_id) const {
    // The empty entry goes in before the read, so an unreadable package leaves it behind and later
    // calls return at once. References to elements of an unordered_map survive further insertions,
    // but not the clear() in add_container.
    const auto [cached, is_new] = package_cache_.try_emplace(package_id);
    PublicExports& exports = cached->second;
    if (!is_new) return exports;

    const auto bytes = read_package(package_id);
    if (!bytes) return exports;
    const auto package = parse_zen_package(*bytes);
    if (!package) return exports;
    for (size_t i = 0; i < package->export_map.size(); ++i) {
        const uint64_t hash = package->export_map[i].public_export_hash;
        if (!exports.contains(hash)) exports.emplace(hash, export_path(*package, i));
    }
    return exports;
}

std::string GameIndex::resolve_import(const ZenPackage& package, ObjectIndex reference) const {
    switch (reference.kind()) {
        case ObjectIndex::Kind::Null: return {};
        case ObjectIndex::Kind::Export: return export_path(package, *reference.export_index());
        case ObjectIndex::Kind::Script: return script_path(script_objects, reference);
        case ObjectIndex::Kind::Package: break;
    }
    const auto& names = package.imported_package_names;
    const auto& hashes = package.imported_public_export_hashes;
    // A package index outside the names becomes a marker such as "<paquet 5>", and resolving goes
    // on with it. When the package's exports lack the hash, the result is the name, ".?" and the
    // hash in 16 hexadecimal digits.
    const std::string name =
        reference.package() < names.size() ? names[reference.package()] : format("<paquet {}>", reference.package());
    if (reference.hash() >= hashes.size()) return name + ".?";

    const uint64_t hash = hashes[reference.hash()];
    const PublicExports& exports = public_exports(iostore::package_id_from_name(name));
    const auto found = exports.find(hash);
    return found != exports.end() ? found->second : format("{}.?{:016x}", name, hash);
}

std::string join_object_path(std::span<const std::string_view> parts) {
    // The colon marks the step from a top-level object to its sub-objects.
    constexpr size_t first_subobject = 2;
    std::string path;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) path += i == first_subobject ? ':' : '.';
        path += parts[i];
    }
    return path;
}

std::string export_path(const ZenPackage& package, size_t export_index) {
    std::vector<std::string_view> names;
    std::optional<size_t> at = export_index;
    // Goes from the object outwards, so the names come in reverse: Road, PersistentLevel, Stage,
    // then the package, all flipped before joining. It stops at an outer that is not an export, at
    // an index outside the map, or at the name limit, which is what ends a loop of outers.
    while (at && *at < package.export_map.size() && names.size() < max_export_path_names) {
        const ExportEntry& entry = package.export_map[*at];
        names.push_back(entry.name);
        at = entry.outer.export_index();
    }
    names.push_back(package.name);
    std::ranges::reverse(names);
    return join_object_path(names);
}

std::string object_short_name(const GameIndex& game, const ZenPackage& package, ObjectIndex reference) {
    return std::string(short_name(game.resolve_import(package, reference)));
}

}  // namespace marl::uasset

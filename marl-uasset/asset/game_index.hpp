#pragma once

// Every package of the installed game by id, and the object path behind any reference that a package makes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "marl-base/path.hpp"
#include "marl-iostore/container.hpp"
#include "marl-uasset/package/zen.hpp"

namespace marl::uasset {

/// A native class, struct or package of the engine.
struct ScriptObject {
    std::string name;  ///< For a script package, its whole path: "/Script/Engine".
    ObjectIndex outer;
};

/// By global index, as stored.
using ScriptObjects = std::unordered_map<uint64_t, ScriptObject>;

struct PackageLocation {
    size_t container = 0;  ///< Position in `GameIndex::containers`.
    size_t entry = 0;      ///< Position in that container's table of contents.
};

/// Used by one thread at a time: resolving an import fills a cache.
class GameIndex {
public:
    std::vector<iostore::Container> containers;              ///< In the order they were added.
    std::unordered_map<uint64_t, PackageLocation> packages;  ///< By package id, in the last container that has it.
    ScriptObjects script_objects;
    /// The folder that `load` read, which the refusals of a package that none of its containers holds name; empty for
    /// an index made container by container.
    Path paks;

    /// Opens the containers of the folder in the byte order of their names. "global.utoc" only gives the script
    /// objects.
    [[nodiscard]] static Result<GameIndex> load(const Path& paks);

    /// Its packages override those already known. Returns its position.
    size_t add_container(iostore::Container container);

    [[nodiscard]] Result<Bytes> read_package(uint64_t package_id) const;
    /// The same by name: "/Game/Maps/Stage".
    [[nodiscard]] Result<Bytes> read_package(std::string_view package_name) const;

    /// The path of the package's file in its container, mount point included.
    [[nodiscard]] std::optional<std::string> package_path(uint64_t package_id) const;

    /// The object path that a reference of `package` stands for; empty for a null one.
    /// What cannot be found is marked with "/Script/?" or ".?".
    [[nodiscard]] std::string resolve_import(const ZenPackage& package, ObjectIndex reference) const;

private:
    /// Object paths by public export hash.
    using PublicExports = std::unordered_map<uint64_t, std::string>;

    const PublicExports& public_exports(uint64_t package_id) const;

    /// By package id. A package that cannot be read has no export, and is not tried again.
    mutable std::unordered_map<uint64_t, PublicExports> package_cache_;
};

/// The refusal of a package that none of the game's containers holds: "{package} absent des conteneurs de {paks}".
[[nodiscard]] Failure missing_package_error(const GameIndex& game, std::string_view package);

/// The .utoc files of a folder that have a .ucas beside them, sorted by name. The global container is listed by its
/// .utoc wherever either of its two files is there.
[[nodiscard]] Result<std::vector<Path>> container_paths(const Path& folder);

[[nodiscard]] Result<ScriptObjects> read_script_objects(ByteView chunk);

/// Package first, then the outers down to the object: a, b, c, d gives "a.b:c.d".
[[nodiscard]] std::string join_object_path(std::span<const std::string_view> parts);

/// For instance "/Game/Maps/Stage.Stage:PersistentLevel.Road"; the package's name when there is no such export.
[[nodiscard]] std::string export_path(const ZenPackage& package, size_t export_index);

/// The last name of the path that `reference` resolves to.
[[nodiscard]] std::string object_short_name(const GameIndex& game, const ZenPackage& package, ObjectIndex reference);

}  // namespace marl::uasset

#pragma once

// A cooked package from nothing. Describe its exports; names, imports, bundles and dependencies follow from them:
//
//     Package level{.path = "/Game/Maps/Stage", .is_level = true};
//     level.add({"Stage", "World"});
//     level.add({"Stage:PersistentLevel", "Level"});
//     const auto mesh = level.add({"Stage:PersistentLevel.Rock.Mesh", "StaticMeshComponent",
//                                  Json::object({{"StaticMesh", asset("/Game/SM_Rock")}})});
//     level.add({"Stage:PersistentLevel.Rock", "Actor", Json::object({{"RootComponent", mesh}}), actor_label("Rock")});
//     MARL_TRY(const auto cooked, cook(level, types));

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/json.hpp"
#include "marl-iostore/container_header.hpp"
#include "marl-uasset/package/zen.hpp"
#include "standin/cook/types.hpp"

namespace standin {

class ExportWriter;

/// Writes what follows an export's properties: see export_writer.hpp.
using NativeData = std::function<void(ExportWriter&)>;

/// Native data that refers to no name and no object.
[[nodiscard]] NativeData native_bytes(Bytes bytes);
[[nodiscard]] NativeData native_words(const std::vector<uint32_t>& words);
/// The native data of an actor, which ends with its label in the editor.
[[nodiscard]] NativeData actor_label(std::string label);

struct Dependency {
    uasset::DependencyKind kind = uasset::DependencyKind::CreateBeforeSerialize;
    std::string object;  ///< An object path.
};

struct Export {
    /// Its object path less the package, which names its outers: "Stage:PersistentLevel.Rock". They may come later.
    std::string name;
    /// A class of the list of types, or the object path of any class.
    std::string type;
    /// Property values. An object path that is not in this package becomes an import.
    Json properties = Json::object();
    /// Without one, the four zero bytes that say the object has no Guid.
    NativeData native{};
    std::vector<Bytes> blobs{};  ///< What "$blob" and "$raw" values refer to.
    /// Object flags. By default only an export without an outer is public, which lets other packages import it.
    std::optional<uint32_t> flags{};
    std::string archetype{};  ///< An object path; by default the default object of its class.
    std::string super{};      ///< For the definition of a class, the object path of its parent.
    /// Besides those on its outer, class and archetype, and on the objects that its data refers to.
    std::vector<Dependency> dependencies{};
};

/// An entry of the bulk data map.
struct BulkEntry {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
};

inline constexpr uint32_t bulk_flags_inline = 0x48;
inline constexpr uint32_t bulk_flags_streamed = 0x10501;  ///< In the .ubulk.

struct Package {
    std::string path;  ///< "/Game/Maps/Stage"
    bool is_level = false;
    std::vector<Export> exports{};
    std::vector<BulkEntry> bulk_map{};
    Bytes bulk{};                        ///< The .ubulk; none when empty.
    std::vector<std::string> imports{};  ///< Object paths to import although nothing refers to them; they come first.
    std::vector<std::string> names{};    ///< Likewise for the name map.
    std::vector<iostore::ShaderMapHash> shader_map_hashes{};

    /// Returns the export's object path.
    std::string add(Export added);
    /// The object path of the export of that name, added or still to come.
    [[nodiscard]] std::string object(std::string_view name) const;
    /// The last piece of `path`, which the package's main export is named after.
    [[nodiscard]] std::string asset_name() const;
};

/// The object path of a package's main export: "/Game/SM_Rock" gives "/Game/SM_Rock.SM_Rock".
[[nodiscard]] std::string asset(std::string_view package_path);

/// A package whose only export is named after it.
[[nodiscard]] Package simple_asset(std::string path, std::string type, Json properties = Json::object(),
                                   NativeData native = {});

/// The object `defaults` with the members of `overrides` set in it.
[[nodiscard]] Json overlaid(Json defaults, const Json& overrides);

/// A Guid value that is always the same for one seed.
[[nodiscard]] std::string guid_of(std::string_view seed);

struct CookedPackage {
    Bytes bytes;
    iostore::StoreEntry store_entry;
    std::vector<std::string> script_imports;  ///< The object paths that the script objects must hold for it.
};

/// Exports keep their order, except that each is created after its outer.
[[nodiscard]] Result<CookedPackage> cook(const Package& package, const Types& types);

}  // namespace standin

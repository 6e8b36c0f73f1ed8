/*
 * Turns the description of a package into a cooked package. Cooker first registers the names and
 * every export, so that exports can refer to each other in any order, then serialises each export
 * while the linker gathers names and imports. Only when all exports are linked are the imports
 * resolved, the load order built and the header written. The first error ends the run and is
 * returned.
 */
#include <algorithm>

#include "marl-base/out.hpp"
#include "marl-base/text.hpp"
#include "marl-uasset/property/value.hpp"
#include "standin/cook/export_writer.hpp"
#include "standin/cook/object_path.hpp"
#include "standin/cook/script_objects.hpp"
#include "standin/cook/zen_header.hpp"

namespace standin {
namespace {

using uasset::DependencyKind;
using uasset::ExportCommand;
using uasset::ObjectIndex;

constexpr uint32_t cooked_package_flags = 0x80002200;
constexpr uint32_t package_flag_level = 0x20000;
constexpr uint32_t asset_flags = 0xB;  ///< Public, standalone and transactional.
constexpr uint32_t subobject_flags = 0x8;

/// The position of `value` in `list`, where it is appended when missing.
template <class T>
size_t position_in(std::vector<T>& list, const T& value) {
    const auto position = static_cast<size_t>(std::ranges::find(list, value) - list.begin());
    if (position == list.size()) list.push_back(value);
    return position;
}

/// Turns the description of one package into its tables.
class Cooker {
public:
    Cooker(const Package& package, const Types& types) : package_{package}, linker_{types} {}

    // Meant for one use: a second run would find the exports already registered and fail.
    Result<CookedPackage> run() && {
        MARL_TRY(declare());
        for (const Export& described : package_.exports) {
            auto linked = link_export(described);
            if (!linked) return invalid(package_.object(described.name), "{}", linked.error().text());
            linked_.exports.push_back(*std::move(linked));
        }
        MARL_TRY(link_imports());
        order_exports();
        linked_.flags = cooked_package_flags | (package_.is_level ? package_flag_level : 0);
        // Taken after linking, since writing the exports adds names.
        linked_.names = linker_.names.names();
        linked_.bulk_map = package_.bulk_map;
        return finish();
    }

private:
    Result<> declare() {
        // These come first, so they take the lowest places in the name table, before the package's
        // own name.
        for (const std::string& name : package_.names) linker_.names.intern(name);
        linked_.name = linker_.names.intern(package_.path);
        for (const Export& described : package_.exports) {
            const std::string path = package_.object(described.name);
            // The index is derived from the size before the path is appended, so the two lists
            // stay in step.
            const int32_t index = uasset::package_index_of_export(linker_.export_paths.size());
            if (!linker_.package_indices.emplace(path, index).second) return invalid(path, "added twice");
            linker_.export_paths.push_back(path);
        }
        for (const std::string& path : package_.imports) linker_.link(path);
        return {};
    }

    ObjectIndex object_index(std::string_view path) {
        const int32_t index = linker_.link(path);
        if (index > 0) return ObjectIndex::of_export(static_cast<size_t>(index - 1));
        if (index == 0 || is_script_path(path)) return script_index(path);
        // "/Game/A.B" splits into package "/Game/A" and name "B". A path without a dot stands for
        // both here, and link_imports rejects it later.
        const auto [package, name] = split_once(path, ".").value_or(std::pair{path, path});
        const size_t package_position = position_in(linked_.imported_packages, std::string(package));
        return ObjectIndex::of_package(package_position, position_in(linked_.imported_hashes, object_path_hash(name)));
    }

    /// Native objects are always loaded, so nothing waits for them.
    void depend(LinkedExport& linked, DependencyKind kind, int32_t index) const {
        const int32_t import = ~index;
        if (index == 0 || (index < 0 && is_script_path(linker_.import_paths[static_cast<size_t>(import)]))) return;
        position_in(linked.dependencies[std::to_underlying(kind)], index);
    }

    ObjectIndex depend_on(LinkedExport& linked, DependencyKind kind, std::string_view path) {
        depend(linked, kind, linker_.link(path));
        return object_index(path);
    }

    Result<LinkedExport> link_export(const Export& described) {
        ExportWriter out{linker_, described.blobs};
        // A type that starts with a slash is already a path; any other is looked up, and a failed
        // lookup is reported before the path is used.
        const std::string class_path = described.type.starts_with('/') ? described.type : out.type_path(described.type);
        MARL_TRY(out.outcome());
        // Empty for an export at the top of the package, which decides the default flags and
        // whether there is an outer to wait for.
        const std::string_view outer = outer_path(described.name);

        LinkedExport linked{.name = out.name(uasset::short_name(described.name))};
        linked.flags = described.flags.value_or(outer.empty() ? asset_flags : subobject_flags);
        // object_index hashes the part of an import's path after the package, so the hash must
        // come from the name within the package for the two to match.
        if (linked.flags & uasset::object_flag_public) linked.public_export_hash = object_path_hash(described.name);
        if (!outer.empty())
            linked.outer = depend_on(linked, DependencyKind::CreateBeforeCreate, package_.object(outer));
        linked.class_index = depend_on(linked, DependencyKind::SerializeBeforeCreate, class_path);
        linked.super_index = depend_on(linked, DependencyKind::SerializeBeforeSerialize, described.super);
        // Without an archetype of its own, the export uses the default object of its class, which
        // must be serialised before the export is created.
        linked.template_index =
            depend_on(linked, DependencyKind::SerializeBeforeCreate,
                      described.archetype.empty() ? default_object_path(class_path) : described.archetype);

        // Properties come first, then the native data, or a single zero word when the description
        // has none.
        out.put_struct(uasset::short_name(class_path), described.properties);
        (described.native ? described.native : native_words({0}))(out);
        MARL_TRY(out.outcome());
        // The references are known only once the data is written. They need to exist by then, but
        // not to be serialised themselves.
        for (const int32_t index : out.references()) depend(linked, DependencyKind::CreateBeforeSerialize, index);
        for (const auto& [kind, object] : described.dependencies) depend(linked, kind, linker_.link(object));
        linked.data = std::move(out.bytes);
        return linked;
    }

    // Entries are added in the order of the linker's import paths, so the negative indices in the
    // data find their place. A path inside this package that is still an import names an export
    // that was never added.
    Result<> link_imports() {
        for (const std::string& path : linker_.import_paths) {
            if (path.starts_with(package_.object(""))) return invalid(package_.path, "no export is {}", path);
            if (!is_script_path(path) && !path.contains('.')) return invalid(package_.path, "{} is no object", path);
            linked_.import_map.push_back(object_index(path));
        }
        return {};
    }

    /// Creates every export, each after its outer, then serialises them.
    void order_exports() {
        const auto count = static_cast<uint32_t>(linked_.exports.size());
        std::vector<bool> created(count);
        // If export 0 has outer 2, the creation order is 2, 0, 1, while serialisation still goes
        // 0, 1, 2.
        for (uint32_t index = 0; index < count; ++index) create(index, created);
        for (uint32_t index = 0; index < count; ++index) linked_.bundle.push_back({index, ExportCommand::Serialize});
    }

    void create(size_t index, std::vector<bool>& created) {
        if (created[index]) return;
        // Marked before the recursion, so that outers that form a loop cannot recurse without end.
        created[index] = true;
        if (const auto outer = linked_.exports[index].outer.export_index()) create(*outer, created);
        linked_.bundle.push_back({static_cast<uint32_t>(index), ExportCommand::Create});
    }

    [[nodiscard]] CookedPackage finish() const {
        CookedPackage cooked{write_zen_package(linked_), {.shader_map_hashes = package_.shader_map_hashes}};
        // The ids follow the order of the imported packages in the header.
        for (const std::string& name : linked_.imported_packages) {
            cooked.store_entry.imported_packages.push_back(iostore::package_id_from_name(name));
        }
        std::ranges::copy_if(linker_.import_paths, std::back_inserter(cooked.script_imports), is_script_path);
        return cooked;
    }

    // A reference, so the package must outlive the Cooker; `cook` builds and runs it in one
    // expression.
    const Package& package_;
    Linker linker_;
    LinkedPackage linked_;
};

}  // namespace

Result<CookedPackage> cook(const Package& package, const Types& types) { return Cooker{package, types}.run(); }

}  // namespace standin

/*
 * Builds packages that define the Blueprint types of a type list. blueprint_packages groups the
 * non-native types by module, and add_definition gives each one an export, with a default object
 * as well for a class. The bytes of a definition are not made here: definition stores a function
 * that writes the fields when the package is cooked.
 */
#include "standin/cook/blueprint.hpp"

#include "marl-base/out.hpp"
#include "standin/cook/export_writer.hpp"

namespace standin {
namespace {

using uasset::PropKind;

constexpr uint32_t default_object_flags = 0x31;  ///< Public, the default object of its class, and an archetype.

/// The object references that follow the common part of a field of that kind, and that no reader needs.
size_t unused_references(PropKind kind) {
    switch (kind) {
        case PropKind::Byte:
        case PropKind::Object:
        case PropKind::WeakObject:
        case PropKind::LazyObject:
        case PropKind::SoftObject:
        case PropKind::Interface:
        case PropKind::Delegate:
        case PropKind::MulticastDelegate: return 1;
        default: return 0;
    }
}

// Writes the part common to all kinds, then what the kind adds. The order is fixed, as nothing in
// the data marks where a part begins. Child types follow as whole fields under the same name, so a
// nested type recurses.
void put_field(ExportWriter& out, std::string_view name, const uasset::PropType& type, uint8_t array_dim) {
    out.put_name(marl::format("{}Property", to_string(type.kind)));
    out.put_name(name);
    put_u32(out.bytes, 0);  // Field flags.
    put_u32(out.bytes, array_dim);
    put_bytes(out.bytes, Bytes(14));  // Element size, property flags and replication index.
    out.put_name("None");             // Nothing is notified of its replication,
    put_u8(out.bytes, 0);             // which has no condition.

    if (type.kind == PropKind::Bool) put_bytes(out.bytes, Bytes{1, 0, 1, 0xFF, 1, 1});
    if (type.kind == PropKind::FieldPath) out.put_name("Property");
    if (type.name) out.put_object(out.type_path(*type.name));
    for (size_t i = 0; i < unused_references(type.kind); ++i) out.put_object("");
    for (const uasset::PropType& child : type.children) put_field(out, name, child, 1);
}

Export definition(const Types& types, const uasset::StructSchema& defined, std::string type) {
    // A type with no super, or one whose path is not found, gets an empty parent.
    const std::string parent = types.object_path(defined.super_name.value_or("")).value_or("");
    // Both are captured by copy because the function runs in link_export, long after this call has
    // returned.
    const auto fields = [defined, parent](ExportWriter& out) {
        put_u32(out.bytes, false);  // No object Guid.
        out.put_object(parent);
        put_count(out.bytes, 0);  // Functions.
        // The count must match the fields written by the loop below.
        put_count(out.bytes, defined.props.size());
        for (const auto& prop : defined.props) put_field(out, prop.name, prop.prop_type, prop.array_dim);
        put_u64(out.bytes, 0);  // The two sizes of an empty script.
    };
    return {.name = defined.name, .type = std::move(type), .native = fields, .super = parent};
}

void add_definition(Package& package, const Types& types, const std::string& name, TypeKind kind) {
    if (kind == TypeKind::Enum) {
        package.add({name, "UserDefinedEnum"});
        return;
    }
    const bool is_class = kind == TypeKind::Class;
    // find_struct is dereferenced unchecked, so each type that is not an enum must have a schema
    // in the list.
    const std::string path = package.add(
        definition(types, *types.schema.find_struct(name), is_class ? "BlueprintGeneratedClass" : "UserDefinedStruct"));
    // The default object takes the path of the new class as its type, which link_export uses as it
    // stands because of the leading slash. Its empty native data is given explicitly, since an
    // export without any gets a zero word there, and its archetype replaces the one link_export
    // would derive from the class.
    if (!is_class) return;
    package.add({.name = "Default__" + name,
                 .type = path,
                 .native = native_bytes({}),
                 .flags = default_object_flags,
                 .archetype = "/Script/CoreUObject.Default__Object"});
}

}  // namespace

std::vector<Package> blueprint_packages(const Types& types) {
    // An ordered map, so the packages come out sorted by path whatever the order of the types.
    std::map<std::string, Package> by_path;
    for (const auto& [name, origin] : types.origins) {
        if (origin.is_native()) continue;
        // The path is set only when the module is first met; later types join the same package.
        Package& package = by_path.try_emplace(origin.module, Package{.path = origin.module}).first->second;
        add_definition(package, types, name, origin.kind);
    }
    std::vector<Package> packages;
    for (auto& [path, package] : by_path) packages.push_back(std::move(package));
    return packages;
}

}  // namespace standin

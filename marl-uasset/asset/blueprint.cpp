/*
 * Reads class and struct definitions out of Blueprint packages and adds them to the schema that
 * property reading relies on. For an object path it loads the package, finds the export that
 * defines the class, and walks its serialized data up to the script. Each property becomes a type,
 * possibly nested, along with the paths of the structs it uses. The parent and those structs are
 * then resolved in the same way, before the class itself is added.
 */
#include "marl-uasset/asset/blueprint.hpp"

#include <algorithm>
#include <utility>

#include "marl-base/text.hpp"
#include "marl-uasset/asset/asset.hpp"
#include "marl-uasset/property/reader.hpp"

namespace marl::uasset {
namespace {

// Bounds the recursion through parents and used structs, and so also ends it when definitions
// refer to each other in a circle.
constexpr uint32_t max_dependency_depth = 16;
constexpr uint32_t max_field_depth = 8;

/// A property class whose own data is only references that the schema has no use for.
struct PlainField {
    std::string_view class_name;
    PropKind kind;
    // How many object references follow the common part; they have to be read to reach the next
    // field.
    int package_indexes = 0;
};

constexpr PlainField plain_fields[] = {
    {"IntProperty", PropKind::Int},
    {"Int8Property", PropKind::Int8},
    {"Int16Property", PropKind::Int16},
    {"Int64Property", PropKind::Int64},
    {"UInt16Property", PropKind::UInt16},
    {"UInt32Property", PropKind::UInt32},
    {"UInt64Property", PropKind::UInt64},
    {"FloatProperty", PropKind::Float},
    {"DoubleProperty", PropKind::Double},
    {"NameProperty", PropKind::Name},
    {"StrProperty", PropKind::Str},
    {"TextProperty", PropKind::Text},
    {"ObjectProperty", PropKind::Object, 1},
    {"ObjectPtrProperty", PropKind::Object, 1},
    {"WeakObjectProperty", PropKind::WeakObject, 1},
    {"LazyObjectProperty", PropKind::LazyObject, 1},
    {"SoftObjectProperty", PropKind::SoftObject, 1},
    {"ClassProperty", PropKind::Object, 2},
    {"ClassPtrProperty", PropKind::Object, 2},
    {"SoftClassProperty", PropKind::SoftObject, 2},
    {"InterfaceProperty", PropKind::Interface, 1},
    {"DelegateProperty", PropKind::Delegate, 1},
    {"MulticastDelegateProperty", PropKind::MulticastDelegate, 1},
    {"MulticastInlineDelegateProperty", PropKind::MulticastDelegate, 1},
    {"MulticastSparseDelegateProperty", PropKind::MulticastDelegate, 1},
};

// Passed down unchanged through nested fields. They all advance one cursor and add to one list, so
// a struct inside an array inside a map is still reported for the outer property.
struct FieldSource {
    const PropContext& context;
    Cursor& cursor;
    std::vector<std::string>& struct_refs;  ///< Receives the path of every struct met.
};

Result<std::optional<std::string>> read_object_path(const PropContext& context, Cursor& cursor) {
    MARL_TRY(const Json path, read_package_index_value(context, cursor));
    // A null reference gives no string and so comes out as an empty optional, which each caller
    // judges for itself: fine for a parent, an error for a struct.
    return std::optional<std::string>(path.as_string());
}

Result<ClassProp> read_field(const FieldSource& source, std::string_view class_name, uint32_t depth);

Result<PropType> read_inner_field(const FieldSource& source, uint32_t depth) {
    // An inner field is laid out like an outer one, with its class name in front. Only its type is
    // kept.
    MARL_TRY(const auto class_name, read_fname(source.context, source.cursor));
    if (class_name == "None") return invalid("FField", "type intérieur absent");
    MARL_TRY(ClassProp inner, read_field(source, class_name, depth + 1));
    return std::move(inner.prop_type);
}

/// A byte property is an enum when it names one; an enum property says which integer it is stored as.
Result<PropType> read_enum_type(const FieldSource& source, bool is_byte, uint32_t depth) {
    MARL_TRY(auto name, read_object_path(source.context, source.cursor));
    if (name) name = std::string(short_name(*name));
    // A byte property that names no enum is a plain number and ends here.
    if (is_byte && !name) return PropType::simple(PropKind::Byte);
    // A byte enum has nothing more to read, while for an enum property the integer it is stored as
    // follows as a whole inner field.
    MARL_TRY(PropType underlying, is_byte ? PropType::simple(PropKind::Byte) : read_inner_field(source, depth));
    return PropType::enumeration(std::move(underlying), std::move(name));
}

Result<PropType> read_struct_type(const FieldSource& source) {
    MARL_TRY(const auto path, read_object_path(source.context, source.cursor));
    if (!path) return invalid("StructProperty", "structure nulle");
    // The type keeps only the short name, but loading the definition takes the full path.
    source.struct_refs.push_back(*path);
    return PropType::structure(std::string(short_name(*path)));
}

Result<PropType> read_container_type(const FieldSource& source, PropKind kind, uint32_t depth) {
    PropType type = PropType::simple(kind);
    // A map reads two inner fields, one after the other; the other containers read one.
    type.children.resize(kind == PropKind::Map ? 2 : 1);
    for (PropType& child : type.children) {
        MARL_TRY(child, read_inner_field(source, depth));
    }
    return type;
}

/// The data that follows the part common to every field.
Result<PropType> read_field_type(const FieldSource& source, std::string_view class_name, uint32_t depth) {
    // These classes carry more than plain references, so they are handled before the table is
    // searched.
    if (class_name == "ByteProperty") return read_enum_type(source, true, depth);
    if (class_name == "EnumProperty") return read_enum_type(source, false, depth);
    if (class_name == "StructProperty") return read_struct_type(source);
    if (class_name == "ArrayProperty") return read_container_type(source, PropKind::Array, depth);
    if (class_name == "SetProperty") return read_container_type(source, PropKind::Set, depth);
    if (class_name == "OptionalProperty") return read_container_type(source, PropKind::Optional, depth);
    if (class_name == "MapProperty") return read_container_type(source, PropKind::Map, depth);
    if (class_name == "BoolProperty") {
        MARL_TRY(source.cursor.skip(6, "bool property layout"));
        return PropType::simple(PropKind::Bool);
    }
    if (class_name == "FieldPathProperty") {
        // Read only to move past it.
        MARL_TRY(read_fname(source.context, source.cursor));
        return PropType::simple(PropKind::FieldPath);
    }
    const PlainField* plain = std::ranges::find(plain_fields, class_name, &PlainField::class_name);
    // Has to fail: without knowing how long the data of this class is, there is no way to find
    // where the next property starts.
    if (plain == std::end(plain_fields)) return unsupported("propriété Blueprint {}", class_name);
    for (int i = 0; i < plain->package_indexes; ++i) MARL_TRY(read_package_index_value(source.context, source.cursor));
    return PropType::simple(plain->kind);
}

Result<ClassProp> read_field(const FieldSource& source, std::string_view class_name, uint32_t depth) {
    // The outer property is at depth 0 and each inner field adds one, so depth 8 is still read and
    // 9 refused. This keeps misread data from recursing without end.
    if (depth > max_field_depth) return invalid("FField", "imbrication trop profonde");
    Cursor& cursor = source.cursor;
    ClassProp field;
    // From here to the replication condition, every field has the same layout. The parts that the
    // schema does not use are skipped by size, so the order and the sizes have to match the stream
    // exactly.
    MARL_TRY(field.name, read_fname(source.context, cursor));
    MARL_TRY(cursor.skip(4, "field flags"));
    MARL_TRY(const int32_t array_dim, cursor.read_i32("array dim"));
    MARL_TRY(cursor.skip(14, "element size, property flags, rep index"));
    MARL_TRY(read_fname(source.context, cursor));  // the function told of a replicated change
    MARL_TRY(cursor.skip(1, "replication condition"));
    // The schema holds the dimension in 8 bits: 255 passes, while 256 or -1 is an error instead of
    // being cut short.
    if (!std::in_range<uint8_t>(array_dim)) return invalid("FProperty", "ArrayDim {}", array_dim);
    field.array_dim = static_cast<uint8_t>(array_dim);
    MARL_TRY(field.prop_type, read_field_type(source, class_name, depth));
    return field;
}

Result<std::vector<ClassProp>> read_child_properties(const PropContext& context, Cursor& cursor) {
    MARL_TRY(const size_t count, cursor.read_count(8, "child properties"));
    std::vector<ClassProp> properties;
    for (size_t i = 0; i < count; ++i) {
        MARL_TRY(const auto class_name, read_fname(context, cursor));
        // A new list for each property. `FieldSource` only refers to it, so it has to live until
        // `read_field` returns.
        std::vector<std::string> struct_refs;
        MARL_TRY(ClassProp property, read_field({context, cursor, struct_refs}, class_name, 0));
        property.struct_refs = std::move(struct_refs);
        properties.push_back(std::move(property));
    }
    return properties;
}

/// The script is not read, but sizes that make no sense show that the fields before them were misread.
Result<> check_script_sizes(Cursor& cursor) {
    MARL_TRY(const int32_t buffer_size, cursor.read_i32("bytecode buffer size"));
    MARL_TRY(const int32_t script_size, cursor.read_i32("serialized script size"));
    // A script size of 500 with 120 bytes left is refused. `cmp_greater` compares the signed size
    // with the unsigned remainder without converting either.
    if (buffer_size < 0 || script_size < 0 || std::cmp_greater(script_size, cursor.remaining())) {
        return invalid("Blueprint", "définitions illisibles (bytecode {}/{})", buffer_size, script_size);
    }
    return {};
}

Result<ClassDef> load_class_def(const GameIndex& game, const Schema& schema, std::string_view object_path) {
    const auto parts = split_once(object_path, ".");
    // In "/Game/Trees/BP_Tree.BP_Tree_C", the part before the dot is the package to read and
    // "BP_Tree_C" is the export to look for.
    if (!parts) return invalid("Blueprint", "chemin {}", object_path);
    const std::string_view package_name = parts->first;
    const std::string_view name = short_name(object_path);

    MARL_TRY(const Bytes bytes, game.read_package(package_name));
    MARL_TRY(const ZenPackage package, parse_zen_package(bytes));
    const auto definition = std::ranges::find_if(package.export_map, [&](const ExportEntry& entry) {
        // Skips class default objects, which hold values and not the definition.
        return entry.name == name && (entry.object_flags & object_flag_class_default) == 0;
    });
    if (definition == package.export_map.end()) return invalid("Blueprint", "{} absent de {}", name, package_name);
    // `bytes` and `package` end with this function, so the definition must not keep views into
    // them.
    return read_class_def(game, schema, package, bytes, static_cast<size_t>(definition - package.export_map.begin()));
}

}  // namespace

Result<ClassDef> read_class_def(const GameIndex& game, const Schema& schema, const ZenPackage& package, ByteView bytes,
                                size_t export_index) {
    MARL_TRY(const ByteView data, export_bytes(package, bytes, export_index));
    const auto import_paths = resolve_import_paths(game, package);
    const auto export_paths = resolve_export_paths(package);
    const PropContext context{schema, package.names, import_paths, export_paths, /*element_limit=*/0};
    Cursor cursor{data};

    // The class of the definition itself, whose own properties stand before the layout of the
    // fields.
    const std::string class_name = object_short_name(game, package, package.export_map[export_index].class_index);
    // The values are dropped; reading them is the only way to learn where they end. A schema that
    // lacks this class would therefore stop the whole read.
    MARL_TRY(PropReader(context, cursor).read_struct(class_name));
    MARL_TRY(skip_object_guid(cursor));

    ClassDef definition;
    MARL_TRY(definition.super_path, read_object_path(context, cursor));
    MARL_TRY(const size_t children, cursor.read_count(sizeof(int32_t), "struct children"));
    // The children are references of four bytes each, so 3 of them take 12 bytes; the properties
    // come in a list of their own after them.
    MARL_TRY(cursor.skip(children * sizeof(int32_t), "struct children"));
    MARL_TRY(definition.properties, read_child_properties(context, cursor));
    MARL_TRY(check_script_sizes(cursor));
    return definition;
}

Result<> ensure_class_schema(const GameIndex& game, Schema& schema, std::string_view object_path, uint32_t depth) {
    const std::string_view name = short_name(object_path);
    // Native classes under "/Script/" are never loaded from a package. One that the schema lacks
    // is no error here, and only shows when its properties are read.
    if (schema.find_struct(name) != nullptr || object_path.starts_with("/Script/")) return {};
    if (depth > max_dependency_depth) return invalid("Blueprint", "parents trop profonds à {}", object_path);
    MARL_TRY(ClassDef definition, load_class_def(game, schema, object_path));

    StructSchema added{.name = std::string(name)};
    if (definition.super_path) {
        // The class is not in the schema yet at this point, so only the depth stops a circle of
        // parents.
        MARL_TRY(ensure_class_schema(game, schema, *definition.super_path, depth + 1));
        added.super_name = short_name(*definition.super_path);
    }
    for (ClassProp& property : definition.properties) {
        for (const std::string& used : property.struct_refs) {
            // A struct's size and layout are needed to read a value of it, so every struct used
            // has to be known before properties of this class are read.
            MARL_TRY(ensure_class_schema(game, schema, used, depth + 1));
        }
        added.append(std::move(property.name), std::move(property.prop_type), property.array_dim);
    }
    // Added last, so a failure above leaves the class unknown and a later call tries it again;
    // what it depends on may already have been added.
    schema.add_struct(std::move(added));
    return {};
}

}  // namespace marl::uasset

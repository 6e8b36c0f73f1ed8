/*
 * Writes one export's data as bytes while registering the names and imports those bytes need in a
 * linker that the writer holds by reference. Object references go through `object`, which gets a
 * package index from the linker and records it for the export. A struct is walked twice: first
 * against its schema, to link the object paths in its JSON value, then by the property writer,
 * which finds those paths already in the linker's tables. Failures do not stop the writing; they
 * collect in one outcome.
 */
#include "standin/cook/export_writer.hpp"

#include "marl-base/out.hpp"
#include "marl-uasset/property/writer.hpp"

namespace standin {

using uasset::PropKind;

int32_t Linker::link(std::string_view object_path) {
    if (object_path.empty()) return 0;
    // The index is computed from the size before the path is added, so the first import gets the
    // index of import 0 and the next that of import 1. `import_paths` must grow only for a new
    // key, or later indices would point at the wrong path. A path already in the map keeps its
    // index.
    const auto [entry, is_new] =
        package_indices.try_emplace(std::string(object_path), uasset::package_index_of_import(import_paths.size()));
    if (is_new) import_paths.emplace_back(object_path);
    return entry->second;
}

MappedName ExportWriter::name(std::string_view text) { return linker_.names.intern(text); }

int32_t ExportWriter::object(std::string_view object_path) {
    const int32_t index = linker_.link(object_path);
    if (index != 0) references_.push_back(index);
    return index;
}

void ExportWriter::put_name(std::string_view text) { uasset::PropWriter::write_fname(linker_.names, bytes, text); }

void ExportWriter::put_object(std::string_view object_path) {
    put_u32(bytes, static_cast<uint32_t>(object(object_path)));
}

void ExportWriter::put_struct(std::string_view type, const Json& value) {
    // The property writer only refers to what the package already has.
    link_struct(type, value);
    uasset::PropWriter writer{{types().schema, linker_.names, linker_.import_paths, linker_.export_paths, blobs_}};
    check(writer.write_native_struct(bytes, type, value));
}

void ExportWriter::check(const Result<>& outcome) {
    // Only a success is overwritten, so the first failure stays whatever follows.
    if (outcome_) outcome_ = outcome;
}

std::string ExportWriter::type_path(std::string_view type) {
    // An undeclared type gives an empty path, and the failure is kept for `outcome`, so native
    // data can be written without a test at each step.
    auto path = types().object_path(type);
    if (!path) check(Failure(path.error()));
    return path.value_or("");
}

void ExportWriter::link_struct(std::string_view type, const Json& value) {
    // This struct names its own type: the path in "struct" is linked as an object, then "value" is
    // walked with the schema of the path's short name.
    if (type == "InstancedStruct") {
        const auto content = value["struct"].as_string();
        if (!content) return;
        object(*content);
        return link_struct(uasset::short_name(*content), value["value"]);
    }
    for (const auto& [prop, array_index] : types().schema.slots(type).value_or(uasset::SlotTable{})) {
        const Json& field = value[prop->name];
        // A fixed-size array has one slot per element: `Pair: Object[2]` comes twice, reading
        // `field[0]` and then `field[1]`. With a dimension of 1 the field is the value itself.
        link_value(prop->prop_type, prop->array_dim > 1 ? field[array_index] : field);
    }
}

void ExportWriter::link_value(const uasset::PropType& type, const Json& value) {
    if (value.is_null()) return;
    // A value that is no string counts as an empty path, which gives index 0 and records no
    // reference.
    const auto link = [&](const Json& path) { object(path.as_string().value_or("")); };
    switch (type.kind) {
        case PropKind::Object:
        case PropKind::Interface:
        case PropKind::WeakObject: return link(value);
        case PropKind::Delegate: return link(value["object"]);
        case PropKind::FieldPath: return link(value["owner"]);
        case PropKind::Struct: return link_struct(*type.name, value);
        case PropKind::Optional: return link_value(type.inner(), value);
        case PropKind::MulticastDelegate:
            for (const Json& delegate : value.items()) link(delegate["object"]);
            return;
        case PropKind::Array:
        case PropKind::Set:
            for (const Json& element : value.items()) link_value(type.inner(), element);
            return;
        case PropKind::Map: return link_map(type, value);
        // Other kinds, soft object references among them, add no import here.
        default: return;
    }
}

void ExportWriter::link_map(const uasset::PropType& type, const Json& map) {
    // A map may be an object, as in {"Near": [...]}, or a list of {"key", "value"} pairs, whose
    // keys can be any JSON value.
    for (const auto& [key, value] : map.members()) {
        link_value(type.key(), key);
        link_value(type.value(), value);
    }
    for (const Json& pair : map.items()) {
        link_value(type.key(), pair["key"]);
        link_value(type.value(), pair["value"]);
    }
}

}  // namespace standin

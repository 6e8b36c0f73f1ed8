/*
 * Renders a parsed package as JSON, one object per export, going as far as the data can be read.
 * Schemas for the exports' classes are added first, because reading properties depends on them;
 * import and export paths are then resolved once and shared by the reads. Within an export, one
 * cursor passes through properties, object guid, table rows and actor trailer in that order, each
 * step starting where the last one stopped. A failure there ends that export only, and is stored
 * beside what was read before it.
 */
#include "marl-uasset/asset/dump.hpp"

#include <algorithm>
#include <map>

#include "marl-base/text.hpp"
#include "marl-uasset/asset/asset.hpp"
#include "marl-uasset/asset/blueprint.hpp"
#include "marl-uasset/property/native.hpp"
#include "marl-uasset/property/reader.hpp"

namespace marl::uasset {
namespace {

constexpr ReadOptions for_display{.track_nulls = false};

/// Why the schema of a Blueprint class could not be built, by the class's path.
using ClassFailures = std::map<std::string, std::string>;

// Both ends are clamped: with `before` at 8, offset 100 starts at 92 and offset 3 starts at 0. A
// start past the end is moved to the end, which gives a shorter or empty text instead of a subspan
// out of range.
std::string hex_window(ByteView bytes, size_t offset, size_t before, size_t length) {
    const size_t start = std::min(offset - std::min(offset, before), bytes.size());
    return to_hex(bytes.subspan(start, std::min(length, bytes.size() - start)));
}

std::string spaced_hex(ByteView bytes, size_t limit) {
    std::string text;
    for (const uint8_t byte : bytes.first(std::min(limit, bytes.size()))) {
        text += format("{}{:02x}", text.empty() ? "" : " ", byte);
    }
    return text;
}

ClassFailures add_class_schemas(const GameIndex& game, Schema& schema, const ZenPackage& package) {
    ClassFailures failures;
    for (const ExportEntry& entry : package.export_map) {
        const std::string path = game.resolve_import(package, entry.class_index);
        // Several exports may share a class. One that failed is not tried again and keeps its
        // first error; one that succeeded is asked for again, which does nothing as the schema
        // then has it.
        if (failures.contains(path)) continue;
        if (const auto added = ensure_class_schema(game, schema, path); !added) failures[path] = added.error().text();
    }
    return failures;
}

Json dump_entry(const GameIndex& game, const ZenPackage& package, const ExportEntry& entry, std::string_view path) {
    Json dump = Json::object({{"name", entry.name}, {"path", path}});
    dump.set("class", game.resolve_import(package, entry.class_index));
    if (entry.outer != ObjectIndex{}) dump.set("outer", game.resolve_import(package, entry.outer));
    if (entry.template_index != ObjectIndex{}) dump.set("template", game.resolve_import(package, entry.template_index));
    dump.set("flags", format("{:#x}", entry.object_flags));
    dump.set("size", entry.cooked_serial_size);
    return dump;
}

Result<> dump_object_guid(Cursor& cursor, Json& dump) {
    // A word that cannot be read counts as 0, so data that ends right after the properties is not
    // an error. Once the word is non-zero, a guid that cannot be read is one.
    if (cursor.read_u32("has object guid").value_or(0) == 0) return {};
    MARL_TRY(auto guid, read_guid(cursor));
    dump.set("object_guid", std::move(guid));
    return {};
}

Result<Json> dump_rows(const PropContext& context, Cursor& cursor, const Json& properties) {
    const auto row_struct = properties["RowStruct"].as_string();
    if (!row_struct) return invalid("DataTable", "RowStruct absent");
    MARL_TRY(const auto count, cursor.read_count(2, "data table rows"));
    PropReader reader{context, cursor, for_display};
    Json rows = Json::object();
    for (size_t i = 0; i < count; ++i) {
        MARL_TRY(const auto name, read_fname(context, cursor));
        // RowStruct holds an object path, while the struct is looked up by its last name:
        // "/Game/Data/Row.Row" gives "Row".
        MARL_TRY(auto row, reader.read_any_struct(after_last(*row_struct, '.')));
        rows.set(name, std::move(row));
    }
    return rows;
}

/// Anything else than the expected label, Guid and padding is left unread.
void dump_actor_trailer(Cursor& cursor, Json& dump) {
    using Padding = std::array<uint8_t, 16>;
    // Reads on a copy, so that a mismatch halfway leaves the caller's cursor where it was and the
    // bytes still count as unread. The copy replaces the cursor only once every part has matched.
    Cursor trailer = cursor;
    if (trailer.read_u32("has actor label").value_or(0) != 1) return;
    const auto label = trailer.read_fstring("actor label");
    if (!label) return;
    const auto guid = read_guid(trailer);
    if (!guid) return;
    const auto padding = trailer.read<Padding>("actor instance guid");
    if (!padding || *padding != Padding{}) return;
    dump.set("actor_label", *label);
    dump.set("actor_guid", *guid);
    cursor = trailer;
}

/// Adds to `dump` what it reads, up to the first failure.
Result<> dump_data(const PropContext& context, const ExportEntry& entry, std::string_view class_name, ByteView data,
                   size_t hex, Json& dump) {
    // Set before anything is parsed, so the bytes are shown even when the properties cannot be
    // read.
    if (hex > 0) dump.set("hex", spaced_hex(data, hex));
    Cursor cursor{data};
    MARL_TRY(auto properties, PropReader(context, cursor, for_display).read_struct(class_name));
    dump.set("properties", std::move(properties));
    // A class default object is read without the guid word; asking for it there would consume four
    // bytes of whatever follows.
    if (!(entry.object_flags & object_flag_class_default)) MARL_TRY(dump_object_guid(cursor, dump));
    if (context.schema.derives_from(class_name, "DataTable")) {
        // `properties` was moved into `dump` above, so RowStruct has to be looked up there.
        MARL_TRY(auto rows, dump_rows(context, cursor, dump["properties"]));
        dump.set("rows", std::move(rows));
    }
    if (context.schema.derives_from(class_name, "Actor")) dump_actor_trailer(cursor, dump);
    if (cursor.remaining() > 0) {
        dump.set("unread_bytes", cursor.remaining());
        if (hex > 0) dump.set("unread_hex", spaced_hex(cursor.rest(), hex));
    }
    return {};
}

std::string error_text(const ReadError& error, const ClassFailures& failures, const std::string& class_path) {
    const auto failure = failures.find(class_path);
    if (failure == failures.end()) return error.text();
    return format("{} ; schéma Blueprint : {}", error.text(), failure->second);
}

}  // namespace

Result<Json> dump_package(const GameIndex& game, Schema& schema, ByteView bytes, const DumpOptions& options) {
    MARL_TRY(const auto package, parse_zen_package(bytes));
    // Must come before the loop, whose reads find classes by name in the schema. Failures are kept
    // rather than returned, and show up only if an export of that class cannot be read.
    const ClassFailures class_failures = add_class_schemas(game, schema, package);
    const auto import_paths = resolve_import_paths(game, package);
    const auto export_paths = resolve_export_paths(package);
    const PropContext context{schema, package.names, import_paths, export_paths, options.max_array};

    Json exports = Json::array();
    for (size_t i = 0; i < export_paths.size(); ++i) {
        if (options.export_filter && !export_paths[i].contains(*options.export_filter)) continue;
        const ExportEntry& entry = package.export_map[i];
        const std::string class_path = game.resolve_import(package, entry.class_index);
        Json dump = dump_entry(game, package, entry, export_paths[i]);
        const auto data = export_bytes(package, bytes, i);
        const Result<> read =
            data ? dump_data(context, entry, short_name(class_path), *data, options.hex, dump) : Failure(data.error());
        if (!read) dump.set("error", error_text(read.error(), class_failures, class_path));
        exports.push(std::move(dump));
    }

    // An import with an empty path is written as null rather than dropped, so positions in the
    // list still match the import indices.
    const auto path_or_null = [](const std::string& path) { return path.empty() ? Json() : Json(path); };
    Json dump = Json::object({{"package", package.name},
                              {"names", package.names.size()},
                              {"imported_packages", Json::array_of(package.imported_package_names)},
                              {"imports", Json::array_of(import_paths, path_or_null)}});
    dump.set("exports", std::move(exports));
    return dump;
}

std::string hex_context(ByteView bytes, size_t offset) { return hex_window(bytes, offset, 8, 24); }

std::string hex_context_short(ByteView bytes, size_t offset) { return hex_window(bytes, offset, 6, 20); }

}  // namespace marl::uasset

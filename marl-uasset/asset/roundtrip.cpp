/*
 * Rewrites what was read from the game's packages and compares it with the bytes that were stored.
 * The two public functions hand a check to one loop over the files, and that check goes down from
 * the package to its tables and cells, or to its exports. A mismatch is written into the shared
 * report and the work goes on. An error result instead climbs out of the nested checks until a
 * caller turns it into a line, so it cuts short what was still to be checked at the levels it
 * passes.
 */
#include "marl-uasset/asset/roundtrip.hpp"

#include <algorithm>

#include "marl-base/text.hpp"
#include "marl-uasset/asset/asset.hpp"
#include "marl-uasset/asset/data_table.hpp"
#include "marl-uasset/asset/dump.hpp"
#include "marl-uasset/property/writer.hpp"

namespace marl::uasset {
namespace {

constexpr std::string_view extra_name = "BrixCheckName";
constexpr size_t max_value_text_size = 160;
constexpr size_t blob_threshold = 64;

/// Runs `check` on the bytes of each matching file of each container. A failure adds a line to `failures`.
template <class Check>
void check_files(const GameIndex& game, std::initializer_list<std::string_view> extensions, std::string_view filter,
                 std::vector<std::string>& failures, Check check) {
    for (const iostore::Container& container : game.containers) {
        for (const iostore::IndexedFile& file : container.toc.files()) {
            const auto is_its_extension = [&](std::string_view extension) { return file.path.ends_with(extension); };
            if (!std::ranges::any_of(extensions, is_its_extension) || !file.path.contains(filter)) continue;
            auto bytes = container.read_chunk(file.entry);
            // The bytes are moved into `check`, because the export check takes them over by value
            // to open an asset, while the table check only binds a reference. A chunk that cannot
            // be read skips `check` and is reported through the same line as a failed one.
            const Result<> outcome = bytes ? check(*std::move(bytes)) : Failure(bytes.error());
            if (!outcome) failures.push_back(format("{} : {}", file.path, outcome.error().text()));
        }
    }
}

// The offset is that of the first byte that differs. When one side is the beginning of the other,
// it is the length of the shorter: 10 bytes against 12 with the first ten alike gives 10.
std::string describe_difference(ByteView ours, ByteView theirs, std::string (*hex)(ByteView, size_t)) {
    const auto offset = static_cast<size_t>(std::ranges::mismatch(ours, theirs).in1 - ours.begin());
    return format("{} octets au lieu de {}, écart à {} ; nous {} / jeu {}", ours.size(), theirs.size(), offset,
                  hex(ours, offset), hex(theirs, offset));
}

// The limit counts bytes of the JSON text, not characters, and the ellipsis comes on top of it.
std::string value_text(const Json& value) {
    const std::string text = value.text();
    return text.size() <= max_value_text_size ? text : format("{}…", first_bytes(text, max_value_text_size));
}

// One more name changes the bytes of the package, so equality with the original proves nothing
// here. The result is parsed again instead, and must have the extended name list, as many exports
// as before, and no export that find_changed_export reports.
Result<bool> survives_added_name(const ZenPackage& package, ByteView bytes) {
    std::vector<std::string> names = package.names;
    names.emplace_back(extra_name);
    MARL_TRY(const auto written, write_package_extending_names(bytes, package, names, {}));
    MARL_TRY(const auto reread, parse_zen_package(written));
    ExportRange all{0, package.export_map.size()};
    // The number of exports is compared first, so that `all`, which spans the original's exports,
    // is only applied to a package that has as many.
    return reread.names == names && reread.export_map.size() == all.end &&
           !find_changed_export(all, {package, bytes}, {reread, written});
}

// With the names left as they are, the rewrite must be the same byte for byte. If it is not, the
// test with an added name is left out, but the result is still a success, so check_tables goes on
// to the tables of the package.
Result<> check_package_rewrite(const ZenPackage& package, ByteView bytes, TableRoundtrip& report) {
    MARL_TRY(const auto written, write_package_extending_names(bytes, package, package.names, {}));
    if (!std::ranges::equal(written, bytes)) {
        report.differences.push_back(format("{} : paquet réécrit différent", package.name));
        return {};
    }
    MARL_TRY(const bool survives, survives_added_name(package, bytes));
    if (survives) {
        ++report.rewritten_packages;
    } else {
        report.differences.push_back(format("{} : paquet avec un nom ajouté relu différemment", package.name));
    }
    return {};
}

// Bytes left over after the value count as a failure, just like a value that cannot be read.
bool reads_as(const PropContext& context, ByteView bytes, const PropType& type, const Json& expected) {
    Cursor cursor{bytes};
    const auto value = PropReader(context, cursor).read_value(type);
    return value && cursor.remaining() == 0 && *value == expected;
}

// A stored cell that cannot be read is an error and ends the checks of its file. Once read, it
// counts in `values` and ends in exactly one of three places: identical, equivalent, or a line of
// `differences`, which also takes a value the writer refuses.
Result<> check_cell(const PropContext& context, PropWriter& writer, const PropType& type, ByteView stored,
                    std::string_view location, TableRoundtrip& report) {
    Cursor cursor{stored};
    MARL_TRY(const auto value, PropReader(context, cursor).read_value(type));
    ++report.values;
    Bytes written;
    if (const auto outcome = writer.write_value(written, type, value); !outcome) {
        report.differences.push_back(format("{} : {}", location, outcome.error().text()));
    } else if (std::ranges::equal(written, stored)) {
        ++report.identical_values;
    } else if (reads_as(context, written, type, value)) {
        ++report.equivalent_values;
    } else {
        report.differences.push_back(format(
            "{} : {} ; {}", location, describe_difference(written, stored, hex_context_short), value_text(value)));
    }
    return {};
}

Result<> check_table(const PropContext& context, const ZenPackage& package, std::string_view class_name, ByteView data,
                     TableRoundtrip& report) {
    MARL_TRY(const auto table, read_data_table(context, class_name, data));
    ++report.tables;
    auto names = iostore::NameMap::from_names(package.names);
    // The left side of || runs first, so the names are counted after the table is written: a table
    // that needed a name the package lacks is a difference even if its bytes match.
    if (!std::ranges::equal(write_data_table(table, names), data) || names.names().size() != package.names.size()) {
        report.differences.push_back(format("{} : la table réécrite diffère", package.name));
    }

    MARL_TRY(const auto slots, require_slots(context.schema, table.row_struct));
    PropWriter writer{{context.schema, names, context.import_paths, context.export_paths}};
    for (const DataTableRow& row : table.rows) {
        for (const DataTableCell& cell : row.cells) {
            // Cells marked zero are not rewritten and do not count in `values`.
            if (cell.zero) continue;
            const PropSchema& prop = *slots[cell.slot].prop;
            const std::string location = format("{}.{}.{}", after_last(package.name, '/'), row.name, prop.name);
            MARL_TRY(check_cell(context, writer, prop.prop_type, cell.bytes, location, report));
        }
    }
    return {};
}

// The package rewrite is tested for each package that parses, with or without a data table in it.
// The first error from a table ends the file, but what the report already counted stays.
Result<> check_tables(const GameIndex& game, const Schema& schema, ByteView bytes, TableRoundtrip& report) {
    MARL_TRY(const auto package, parse_zen_package(bytes));
    MARL_TRY(check_package_rewrite(package, bytes, report));
    const auto import_paths = resolve_import_paths(game, package);
    const auto export_paths = resolve_export_paths(package);
    const PropContext context{schema, package.names, import_paths, export_paths};
    for (size_t i = 0; i < package.export_map.size(); ++i) {
        const std::string class_name = object_short_name(game, package, package.export_map[i].class_index);
        // Classes derived from DataTable are taken too, which is why check_table needs the class
        // name.
        if (!schema.derives_from(class_name, "DataTable")) continue;
        MARL_TRY(const auto data, export_bytes(package, bytes, i));
        MARL_TRY(check_table(context, package, class_name, data, report));
    }
    return {};
}

// Properties that cannot be read are only counted, without a line in the report. Unlike a table
// cell, an export has no equivalent outcome: other bytes are a difference even if they would read
// the same.
Result<> check_export(Asset& asset, const Schema& schema, size_t index, ExportRoundtrip& report) {
    const auto properties = asset.read_properties(schema, index, blob_threshold);
    if (!properties) {
        ++report.unreadable_exports;
        return {};
    }
    // The stored bytes are fetched before the write, and compared with what the asset gives for
    // the same export after it.
    MARL_TRY(const auto stored, export_bytes(asset.package, asset.bytes, index));
    MARL_TRY(asset.write_properties(schema, index, *properties));
    MARL_TRY(const auto written, asset.export_data(index));
    if (std::ranges::equal(written, stored)) {
        ++report.identical_exports;
    } else {
        report.differences.push_back(format("{} ({}) : {}", asset.export_paths[index], asset.class_names[index],
                                            describe_difference(written, stored, hex_context)));
    }
    return {};
}

// All exports are written back into the same asset, so each is checked with the earlier ones
// already rewritten.
Result<> check_exports(const GameIndex& game, Schema& schema, Bytes bytes, ExportRoundtrip& report) {
    MARL_TRY(auto asset, Asset::open(game, schema, std::move(bytes)));
    ++report.packages;
    for (size_t i = 0; i < asset.export_paths.size(); ++i) {
        const Result<> outcome = check_export(asset, schema, i, report);
        // The error of one export is caught here, so that the next ones are still checked. Only a
        // failure to open the asset reaches check_files, and such a package does not count in
        // `packages`.
        if (!outcome) report.differences.push_back(format("{} : {}", asset.export_paths[i], outcome.error().text()));
    }
    return {};
}

}  // namespace

TableRoundtrip roundtrip_tables(const GameIndex& game, const Schema& schema, std::string_view filter) {
    TableRoundtrip report;
    check_files(game, {".uasset"}, filter, report.unreadable,
                [&](const Bytes& bytes) { return check_tables(game, schema, bytes, report); });
    return report;
}

ExportRoundtrip roundtrip_exports(const GameIndex& game, Schema& schema, std::string_view filter) {
    ExportRoundtrip report;
    // This report has no list of unreadable files, so a file that cannot be read or opened lands
    // among the differences.
    check_files(game, {".uasset", ".umap"}, filter, report.differences,
                [&](Bytes bytes) { return check_exports(game, schema, std::move(bytes), report); });
    return report;
}

}  // namespace marl::uasset

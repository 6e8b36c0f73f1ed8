/*
 * Takes over what other mods changed in the game's tables, before the registry's copies hide
 * theirs. For each container, in the order given, it picks the packages that stand for a game
 * table, decodes them, opens the matching document and merges the rows into it. The documents in
 * `tables` are the shared state: a later mod merges into what earlier ones left there. A table
 * that fails is undone and reported, and the loop goes on.
 */
#include "marl-registry/merge.hpp"

#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-registry/merge_rows.hpp"

namespace marl::registry {
namespace {

/// A package of a mod that replaces one of the game's tables.
struct ModPackage {
    std::string asset_path;
    Bytes bytes;
};

struct ModTable {
    std::string row_struct;
    std::vector<uasset::NamedRow> rows{};
};

/// "../../../marl/Content/Data/DT_Cars.uasset" gives "/Game/Data/DT_Cars"; none for a file not named like a table.
std::optional<std::string> table_asset_path(std::string_view file_path) {
    const auto mounted = strip_prefix(file_path, iostore::game_mount_point);
    const auto content = mounted ? split_once(*mounted, "/Content/") : std::nullopt;
    const auto asset = content ? strip_suffix(content->second, ".uasset") : std::nullopt;
    // The test is on the file's own name, so a folder called "DT_Old" does not make a table of
    // what lies in it.
    if (!asset || !after_last(*asset, '/').starts_with("DT_")) return std::nullopt;
    return format("/Game/{}", *asset);
}

Result<std::vector<ModPackage>> read_replaced_tables(const uasset::GameIndex& game, const ModContainer& mod) {
    MARL_TRY(const auto container, iostore::Container::open(mod.path));
    std::vector<ModPackage> packages;
    for (size_t entry = 0; entry < container.toc.chunk_ids.size(); ++entry) {
        const iostore::ChunkId& chunk = container.toc.chunk_ids[entry];
        // Chunks of another type or index are not the package itself.
        if (chunk.type != iostore::ChunkType::ExportBundleData || chunk.index != 0) continue;
        // A package that the game's index does not know has no path, and is skipped like one that
        // is no table: it replaces nothing.
        auto asset_path = table_asset_path(game.package_path(chunk.id).value_or(""));
        if (!asset_path) continue;
        MARL_TRY(auto bytes, container.read_chunk(entry));
        packages.push_back({std::move(*asset_path), std::move(bytes)});
    }
    return packages;
}

/// None when the package holds no table.
Result<std::optional<ModTable>> decode_table(const RegistryTables& tables, ByteView bytes) {
    MARL_TRY(const auto package, uasset::parse_zen_package(bytes));
    MARL_TRY(const auto stored, uasset::read_package_data_table(tables.index, tables.schema, package, bytes));
    if (!stored) return std::nullopt;

    const uasset::PropContext context{tables.schema, package.names, stored->import_paths, stored->export_paths};
    ModTable table{stored->table.row_struct};
    for (const uasset::DataTableRow& row : stored->table.rows) {
        // One row that cannot be decoded fails the whole table, so that no table is merged in
        // part.
        MARL_TRY(auto fields, uasset::decode_row(context, table.row_struct, row));
        table.rows.push_back({row.name, std::move(fields)});
    }
    return table;
}

/// The changes made, or the reason why none was.
Result<std::vector<RowChange>, std::string> merge_table(RegistryTables& tables, const ModPackage& package) {
    const auto decoded = decode_table(tables, package.bytes);
    if (!decoded) return std::unexpected(decoded.error().text());
    // A package without a table is no failure: it yields no changes, and no document is opened for
    // it.
    if (!*decoded) return {};
    const ModTable& table = **decoded;

    // Opened after decoding, so a copy that cannot be read never opens the game's table.
    const auto opened = open_table(tables, package.asset_path);
    if (!opened) return std::unexpected(opened.error().text());
    DataTableDoc& document = **opened;
    if (table.row_struct != document.table.row_struct) {
        return refuse("structure {}, le jeu a {}", table.row_struct, document.table.row_struct);
    }

    // `merge_rows` may fail after changing some rows. This copy brings back the state that earlier
    // mods left, not the game's.
    auto rows_before = document.table.rows;
    auto changes = merge_rows(document, tables.schema, table.rows);
    if (changes) return std::move(*changes);
    document.table.rows = std::move(rows_before);
    return std::unexpected(changes.error().text());
}

}  // namespace

Result<std::vector<MergeChange>> read_registry(RegistryTables& tables, std::span<const ModContainer> mods) {
    std::vector<MergeChange> changes;
    for (const ModContainer& mod : mods) {
        // Its failures name the container's file, since the folder holds other authors' containers as well as ours.
        MARL_TRY(const auto packages, read_replaced_tables(tables.index, mod));
        for (const ModPackage& package : packages) {
            // `open_table` may append a document, which the count then shows. If the merge fails,
            // the last document is the one opened for this mod; if the count is unchanged, an
            // earlier mod or the registry needs the table, and it stays.
            const size_t open_before = tables.docs.size();
            const auto merged = merge_table(tables, package);
            if (merged) {
                for (const auto& [row, kind] : *merged) changes.push_back({mod.name, package.asset_path, row, kind});
                continue;
            }
            // A table opened for this mod alone would hide the mod's copy behind the game's.
            if (tables.docs.size() > open_before) tables.docs.pop_back();
            changes.push_back({mod.name, package.asset_path, "", MergeChange::NotMerged{merged.error()}});
        }
    }
    return changes;
}

std::string format_merge_change(const MergeChange& change) {
    const std::string& row = change.row;
    // Each text brings its own separator, since a failure has no row: row "Mini" added to DT_Cars
    // by the mod "Cars_P" gives "Cars_P : DT_Cars.Mini ajoutée". A new alternative of `Kind` needs
    // a handler here, or `std::visit` does not compile.
    const Overloaded describe{
        [&](MergeChange::RowAdded) { return format(".{} ajoutée", row); },
        [&](MergeChange::ModRowReplaced) { return format(".{} remplace la ligne d'un mod moins prioritaire", row); },
        [&](const MergeChange::ArrayExtended& array) {
            return format(".{}.{} +{} élément(s)", row, array.field, array.count);
        },
        [&](const MergeChange::GameValueReplaced& value) {
            return format(".{}.{} valeur du jeu remplacée", row, value.field);
        },
        [&](const MergeChange::NotMerged& failure) { return format(" non fusionnée ({})", failure.reason); },
    };
    return format("{} : {}{}", change.mod_name, after_last(change.table, '/'), std::visit(describe, change.kind));
}

}  // namespace marl::registry

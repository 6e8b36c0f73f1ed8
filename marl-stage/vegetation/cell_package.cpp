/*
 * Builds one game package per vegetation cell from a template. The work has two halves: arranging
 * the instances, which needs neither the game index nor the schema, and writing the package, which
 * uses both. A cell's meshes are first renumbered from 0, and that row number then ties together
 * the component, the mesh and the packages to import. Many cells go through a pipeline that keeps
 * the writing in sequence.
 */
#include "marl-stage/vegetation/cell_package.hpp"

#include <algorithm>

#include "marl-base/pipeline.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/vegetation/foliage.hpp"
#include "marl-uasset/package/zen_add.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::EditedPackage;
using uasset::Schema;

/// Cells arranged ahead of the one being written, each a few megabytes at most.
constexpr size_t cells_in_memory = 16;

/// The meshes that a cell uses, and its instances with their meshes numbered among those.
struct CellContent {
    MeshSet meshes;
    std::vector<PlacedInstance> instances;
};

// Keeps the order of the full set while closing its gaps. If rows 1 and 3 of four are used, the
// new rows are 0, 0, 1, 1, so an instance of mesh 3 becomes mesh 1. The numbers given to unused
// rows are never looked up. Each instance must name a row that exists in the full set, since it
// indexes without a check.
CellContent content_of(const VegetationCell& cell, const MeshSet& all_meshes) {
    std::vector<bool> is_used(all_meshes.size());
    for (const PlacedInstance& instance : cell.instances) is_used[instance.mesh] = true;

    CellContent content{{}, cell.instances};
    std::vector<size_t> new_rows;
    for (size_t row = 0; row < all_meshes.size(); ++row) {
        new_rows.push_back(content.meshes.size());
        if (is_used[row]) content.meshes.push_back(all_meshes[row]);
    }
    for (PlacedInstance& instance : content.instances) instance.mesh = new_rows[instance.mesh];
    return content;
}

/// The meshes, then the materials, each with the position of the component that needs it.
struct NeededPackages {
    std::vector<std::string> paths;
    std::vector<size_t> users;
};

// The two lists run in parallel. With two meshes of which only the second has a material, the
// users are 0, 1, 1. A path needed by several meshes is listed once for each of them.
NeededPackages packages_for(const MeshSet& meshes) {
    NeededPackages needed;
    const auto need = [&](const std::string& path, size_t user) {
        needed.paths.push_back(path);
        needed.users.push_back(user);
    };
    for (size_t row = 0; row < meshes.size(); ++row) need(meshes[row].path, row);
    for (size_t row = 0; row < meshes.size(); ++row) {
        if (meshes[row].material) need(*meshes[row].material, row);
    }
    return needed;
}

/// Copies the template's component until there are `count`. The indexes are its own, then those of the copies.
Result<EditedPackage> multiply_component(ByteView bytes, size_t count, const CellTemplate& model) {
    MARL_TRY(const auto package, uasset::parse_zen_package(bytes));
    // The first export with this prefix serves as the source, and its absence is an error, not an
    // empty cell.
    const auto found = std::ranges::find_if(
        package.export_map, [](const uasset::ExportEntry& entry) { return entry.name.starts_with("HISM_"); });
    if (found == package.export_map.end()) return invalid(cells_subject, "{} : pas de HISM", model.path());
    const auto source = static_cast<size_t>(found - package.export_map.begin());

    std::vector<std::string> names;
    // Starts at 1 because the source itself counts as the first component: a count of 3 adds two
    // copies, and a count of 1 adds none.
    for (size_t number = 1; number < count; ++number) names.push_back(format("HISM_BrixPlant_{}", number));
    MARL_TRY(auto edited, uasset::add_exports_by_copy(bytes, source, names));
    // With the source in front, the index at position n belongs to mesh n, which the later steps
    // rely on.
    edited.indexes.insert(edited.indexes.begin(), source);
    return edited;
}

/// Tells the cell's actor of its new components.
Result<std::vector<ComponentTriple>> list_in_actor(Asset& cell, const Schema& schema,
                                                   std::span<const size_t> components, const CellTemplate& model) {
    const std::vector<size_t> actors = cell.exports_of_class("PCGPartitionActor");
    const std::vector<size_t> roots = cell.exports_of_class("SceneComponent");
    // The triples below give the same root and actor to each component, so a template with several
    // of either would be ambiguous.
    if (actors.size() != 1 || roots.size() != 1) {
        return invalid(cells_subject, "{} : un acteur PCG et une racine attendus", model.path());
    }
    MARL_TRY(edit_properties(cell, schema, actors.front(), [&](Json& actor) {
        Json& listed = actor.entry("InstanceComponents");
        if (!listed.is_array()) listed = Json::array();
        // Skips the first index, which is the template's own component, and lists only the copies.
        // The list is never empty, because the source is always put in front.
        for (const size_t copy : components.subspan(1)) listed.push(cell.export_paths[copy]);
    }));

    std::vector<ComponentTriple> triples;
    for (const size_t component : components) triples.push_back({component, roots.front(), actors.front()});
    return triples;
}

/// What a cell's package holds that takes time to make, and needs nothing of the game.
struct ArrangedCell {
    MeshSet meshes;
    Foliage foliage;
};

// Works on copies and touches no shared state of the game, so several cells can be arranged at
// once.
ArrangedCell arrange_cell(const VegetationCell& cell, const MeshSet& all_meshes, const GamePlacement& placement) {
    CellContent content = content_of(cell, all_meshes);
    Foliage foliage = arrange_foliage(content.meshes, content.instances, placement);
    return {std::move(content.meshes), std::move(foliage)};
}

// The steps build on each other's output. Imports are added before the component is multiplied, so
// the copies are made from bytes that already contain them. The asset is then opened on the result
// and edited, with any failure ending the work before bytes are returned.
Result<Bytes> write_arranged_cell(const uasset::GameIndex& game, Schema& schema, const CellTemplate& model,
                                  std::string_view name, const ArrangedCell& arranged) {
    const MeshSet& meshes = arranged.meshes;
    const NeededPackages needed = packages_for(meshes);
    MARL_TRY(const auto renamed, copy_cell_template(model, name));
    MARL_TRY(const auto imports, import_materials(game, renamed, needed.paths));
    MARL_TRY(auto components, multiply_component(imports.bytes, meshes.size(), model));

    MARL_TRY(auto asset, Asset::open(game, schema, std::move(components.bytes)));
    MARL_TRY(const auto triples, list_in_actor(asset, schema, components.indexes, model));
    MARL_TRY(link_cell_to_level(asset, schema, model, name, cells_subject));
    MARL_TRY(write_hism_component(asset, schema, triples, meshes, arranged.foliage));

    std::vector<size_t> users;
    // Turns mesh rows into export indexes. The order of the needed paths is kept, because each
    // user is paired with the import at the same position.
    for (const size_t user : needed.users) users.push_back(components.indexes[user]);
    MARL_TRY(const auto written, asset.to_bytes());
    // The dependencies go into the serialised package, so this has to follow the last edit of the
    // asset.
    return add_import_dependencies(written, pairwise_uses(users, imports.indexes));
}

}  // namespace

Result<Bytes> write_vegetation_cell(const uasset::GameIndex& game, Schema& schema, const CellTemplate& model,
                                    const VegetationCell& cell, const MeshSet& meshes, const GamePlacement& placement) {
    return write_arranged_cell(game, schema, model, cell.name, arrange_cell(cell, meshes, placement));
}

Result<> add_vegetation_cells(const uasset::GameIndex& game, Schema& schema, const CellTemplate& model,
                              std::span<const VegetationCell> cells, const MeshSet& meshes,
                              const GamePlacement& placement, iostore::ContainerWriter& writer) {
    // The instances are arranged on every processor while the packages, which go through the game's index, are
    // written one after the other in the cells' order.
    return run_pipeline(
        cells.size(), cells_in_memory, [&](size_t i) { return arrange_cell(cells[i], meshes, placement); },
        [&](size_t i, const ArrangedCell& arranged) -> Result<> {
            // The schema and the writer are used only in this second step, never while instances
            // are being arranged.
            MARL_TRY(const auto bytes, write_arranged_cell(game, schema, model, cells[i].name, arranged));
            return add_cell_package(writer, model, cells[i].name, bytes);
        });
}

}  // namespace marl::stage

#include "marl-stage/vegetation/cell_package.hpp"

#include <algorithm>

#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/vegetation/foliage.hpp"
#include "marl-uasset/package/zen_add.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::EditedPackage;
using uasset::Schema;

/// The meshes that a cell uses, and its instances with their meshes numbered among those.
struct CellContent {
    MeshSet meshes;
    std::vector<PlacedInstance> instances;
};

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
    const auto found = std::ranges::find_if(
        package.export_map, [](const uasset::ExportEntry& entry) { return entry.name.starts_with("HISM_"); });
    if (found == package.export_map.end()) return invalid(cells_subject, "{} : pas de HISM", model.path());
    const auto source = static_cast<size_t>(found - package.export_map.begin());

    std::vector<std::string> names;
    for (size_t number = 1; number < count; ++number) names.push_back(format("HISM_BrixPlant_{}", number));
    MARL_TRY(auto edited, uasset::add_exports_by_copy(bytes, source, names));
    edited.indexes.insert(edited.indexes.begin(), source);
    return edited;
}

/// Tells the cell's actor of its new components.
Result<std::vector<ComponentTriple>> list_in_actor(Asset& cell, const Schema& schema,
                                                   std::span<const size_t> components, const CellTemplate& model) {
    const std::vector<size_t> actors = cell.exports_of_class("PCGPartitionActor");
    const std::vector<size_t> roots = cell.exports_of_class("SceneComponent");
    if (actors.size() != 1 || roots.size() != 1) {
        return invalid(cells_subject, "{} : un acteur PCG et une racine attendus", model.path());
    }
    MARL_TRY(edit_properties(cell, schema, actors.front(), [&](Json& actor) {
        Json& listed = actor.entry("InstanceComponents");
        if (!listed.is_array()) listed = Json::array();
        for (const size_t copy : components.subspan(1)) listed.push(cell.export_paths[copy]);
    }));

    std::vector<ComponentTriple> triples;
    for (const size_t component : components) triples.push_back({component, roots.front(), actors.front()});
    return triples;
}

}  // namespace

Result<Bytes> write_vegetation_cell(const uasset::GameIndex& game, Schema& schema, const CellTemplate& model,
                                    const VegetationCell& cell, const MeshSet& meshes, const GamePlacement& placement) {
    const CellContent content = content_of(cell, meshes);
    const NeededPackages needed = packages_for(content.meshes);
    MARL_TRY(const auto renamed, copy_cell_template(model, cell.name));
    MARL_TRY(const auto imports, import_materials(game, renamed, needed.paths));
    MARL_TRY(auto components, multiply_component(imports.bytes, content.meshes.size(), model));

    MARL_TRY(auto asset, Asset::open(game, schema, std::move(components.bytes)));
    MARL_TRY(const auto triples, list_in_actor(asset, schema, components.indexes, model));
    MARL_TRY(link_cell_to_level(asset, schema, model, cell.name, cells_subject));
    MARL_TRY(write_hism_component(asset, schema, triples, content.meshes, content.instances, placement));

    std::vector<size_t> users;
    for (const size_t user : needed.users) users.push_back(components.indexes[user]);
    MARL_TRY(const auto written, asset.to_bytes());
    return add_import_dependencies(written, pairwise_uses(users, imports.indexes));
}

Result<> add_vegetation_cells(const uasset::GameIndex& game, Schema& schema, const CellTemplate& model,
                              std::span<const VegetationCell> cells, const MeshSet& meshes,
                              const GamePlacement& placement, iostore::ContainerWriter& writer) {
    for (const VegetationCell& cell : cells) {
        MARL_TRY(const auto bytes, write_vegetation_cell(game, schema, model, cell, meshes, placement));
        MARL_TRY(add_cell_package(writer, model, cell.name, bytes));
    }
    return {};
}

}  // namespace marl::stage

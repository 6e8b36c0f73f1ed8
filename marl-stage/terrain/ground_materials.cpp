/*
 * Makes one tile's material instance by copying the parent's package and rewriting its single
 * export. `write_ground_materials` adds the parent and the textures as imports, cuts the native
 * data down to its plain start, then points the properties at the new imports. The list from
 * `imported_packages`, the indexes that come back and the `objects` list share the order of
 * `Import`, so a change to one must be made to the others. A model whose export or parameters are
 * not as expected is refused.
 */
#include "marl-stage/terrain/ground_materials.hpp"

#include <algorithm>

#include "marl-base/text.hpp"
#include "marl-stage/packages/imports.hpp"

namespace marl::stage {
namespace {

/// How an instance's native data starts, and all there is of it when the instance has no shaders of its own.
constexpr uint8_t plain_instance_data[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0};

/// A child takes these from its parent.
constexpr std::string_view inherited_properties[] = {"bHasStaticPermutationResource", "StaticParametersRuntime",
                                                     "PhysMaterialMask", "PhysicalMaterialMap"};

constexpr std::string_view scalar_parameters = "ScalarParameterValues";
constexpr std::string_view texture_parameters = "TextureParameterValues";

/// Positions in the list of `imported_packages`.
enum Import { Parent, MasksA, MasksB, Normal, PhotoColour, PhotoNormal };

// The photo's two paths go last, so the list has four entries without a photo and six with one.
// `set_parameters` tells the two cases apart by that length.
std::vector<std::string> imported_packages(std::string_view parent, const GroundTextures& textures) {
    std::vector<std::string> paths{std::string(parent), textures.masks[0], textures.masks[1], textures.normal};
    if (textures.photo) paths.insert(paths.end(), {textures.photo->colour, textures.photo->normal});
    return paths;
}

// Changes the value in place and keeps the rest of the entry. A name that the list lacks is
// refused and not added, so a parent with other parameters fails here.
Result<> set_material_parameter(const PackageTemplate& model, Json& properties, std::string_view list,
                                std::string_view name, Json value) {
    for (Json& parameter : properties.entry(list).items()) {
        if (parameter["ParameterInfo"]["Name"].as_string() != name) continue;
        parameter.set("ParameterValue", std::move(value));
        return {};
    }
    return model.refuse("paramètre {} absent", name);
}

// Unreal writes a global parameter, one that belongs to no material layer, with the index -1.
Json texture_parameter(std::string_view name, std::string_view expression_guid, std::string_view texture) {
    const Json info = Json::object({{"Name", name}, {"Association", "GlobalParameter"}, {"Index", -1}});
    return Json::object({{"ParameterInfo", info}, {"ParameterValue", texture}, {"ExpressionGUID", expression_guid}});
}

/// `objects` holds the object path of each `Import`.
Result<> set_parameters(const PackageTemplate& model, Json& properties, std::span<const std::string> objects,
                        double tile_size_m) {
    MARL_TRY(set_material_parameter(model, properties, scalar_parameters, "TileSize(meters) (S)", tile_size_m));
    MARL_TRY(set_material_parameter(model, properties, texture_parameters, "MasksA (T2d)", objects[MasksA]));
    MARL_TRY(set_material_parameter(model, properties, texture_parameters, "MasksB (T2d)", objects[MasksB]));
    MARL_TRY(set_material_parameter(model, properties, texture_parameters, "Normal (T2d)", objects[Normal]));
    // `PhotoColour` is 4, so the four objects of a ground without a photo fail this test and the
    // six of one with a photo pass it.
    if (objects.size() > PhotoColour) {
        Json& textures = properties.entry(texture_parameters);
        // These two are pushed as whole new entries, since `set_material_parameter` only changes
        // entries that the list already has.
        textures.push(texture_parameter("Texture", "94FEBD6244DAA0D1920BC590FDF25833", objects[PhotoColour]));
        textures.push(texture_parameter("NormalMap", "F384E8C04C232278B945F8895B361E60", objects[PhotoNormal]));
    }
    return {};
}

}  // namespace

std::array<std::string, 2> GroundAssetPaths::masks() const {
    return {format("{}/T_{}_M1", folder, name), format("{}/T_{}_M2", folder, name)};
}

std::string GroundAssetPaths::material(std::string_view slot_name) const {
    return format("{}/MI_{}_{}", folder, name, slot_name);
}

GroundAssetPaths ground_asset_paths(std::string_view mesh_path) {
    // For example "/Game/Map/SM_Ground_3_0" loses its "_0", then its "SM_", and gives the folder
    // "/Game/Map" and the name "Ground_3". A path without the suffix goes on as it is.
    const std::string stem = replace_all(strip_suffix(mesh_path, "_0").value_or(mesh_path), "/SM_", "/");
    const size_t slash = stem.rfind('/');
    if (slash == std::string::npos) return {"", stem};
    return {stem.substr(0, slash), stem.substr(slash + 1)};
}

Result<Bytes> write_ground_materials(const TemplateSource& source, std::string_view parent, std::string_view path,
                                     const GroundTextures& textures, double tile_size_m) {
    const PackageTemplate model{"matériaux du sol", parent};
    MARL_TRY(const Bytes copy, copy_game_package(source.game, model, path));
    // Imports are added to the package's bytes before it is opened, so that the opened asset's
    // `import_paths` already holds them.
    MARL_TRY(auto imported, import_materials(source.game, copy, imported_packages(parent, textures)));
    MARL_TRY(OpenExport instance,
             open_single_export(source, model, std::move(imported.bytes), "MaterialInstanceConstant",
                                "un MaterialInstanceConstant attendu"));

    Bytes& native = instance.props.trailing;
    if (!as_text(native).starts_with(as_text(plain_instance_data))) return model.refuse("queue inattendue");
    // Keeps the 18 bytes that were just checked and drops what the parent has after them. The
    // properties removed below go with that data, so the two steps belong together.
    native.resize(sizeof plain_instance_data);

    std::vector<std::string> objects;
    for (const size_t index : imported.indexes) objects.push_back(instance.asset.import_paths[index]);
    Json& properties = instance.props.properties;
    for (const std::string_view name : inherited_properties) properties.remove(name);
    properties.set("Parent", objects[Parent]);
    MARL_TRY(set_parameters(model, properties, objects, tile_size_m));

    MARL_TRY(const Bytes bytes, instance.save(source.schema));
    // The dependencies go into the saved bytes, hence after `save`. They tie the export to the
    // imports under the same indexes that gave `objects`.
    return add_import_dependencies(bytes, instance.index, imported.indexes);
}

}  // namespace marl::stage

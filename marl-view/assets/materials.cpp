/*
 * Gathers a material's parameters by walking from the instance up through its parents.
 * ParameterList::add keeps the first value of a name, so visiting the child before the parent is
 * what makes an instance override its parents. An error on the way becomes a note, and the record
 * is cached by package in GameAssets with whatever was collected until then.
 */
#include "marl-view/assets/materials.hpp"

#include <algorithm>

namespace marl::view {
namespace {

constexpr size_t max_chain_length = 13;

template <class Visit>
void for_each_parameter(const Json& list, const Visit& visit) {
    for (const Json& parameter : list.items()) {
        if (const auto name = parameter["ParameterInfo"]["Name"].as_string()) visit(*name, parameter["ParameterValue"]);
    }
}

void collect_parameters(const Json& instance, MaterialParameters& material) {
    for_each_parameter(instance["ScalarParameterValues"], [&](std::string_view name, const Json& value) {
        if (const auto number = value.as_f64()) material.scalars.add(name, *number);
    });
    for_each_parameter(instance["TextureParameterValues"], [&](std::string_view name, const Json& value) {
        // A parameter without a path is stored as an empty string and not skipped, so that it
        // hides a parent's texture of the same name.
        material.textures.add(name, std::string(value.as_string().value_or("")));
    });
    for_each_parameter(instance["VectorParameterValues"], [&](std::string_view name, const Json& value) {
        const auto channel = [&](std::string_view key) { return value[key].as_f64().value_or(0); };
        material.vectors.add(name, {channel("R"), channel("G"), channel("B"), channel("A")});
    });
}

ViewResult<> walk_parents(GameAssets& game, MaterialParameters& material) {
    auto& chain = material.chain;
    for (std::string current = material.package;;) {
        // Checked before the push, so the chain never holds a package twice: an instance that is
        // its own parent stops here in the second round, with one entry.
        if (chain.size() == max_chain_length || std::ranges::count(chain, current) != 0) {
            return refuse("chaîne de parents trop longue ou en boucle à {}", current);
        }
        // Recorded before it is opened, so a parent that cannot be read still shows as the end of
        // the chain.
        chain.push_back(current);
        if (current.contains("/?")) return refuse("parent introuvable : {}", current);

        MARL_TRY(const auto asset, open_game_asset(game, current));
        const auto instances = asset.exports_of_class("MaterialInstanceConstant");
        if (instances.empty()) {
            if (asset.exports_of_class("Material").empty()) return refuse("{} : ni matériau ni instance", current);
            return {};
        }
        MARL_TRY(const auto instance, read_export_properties(game, asset, instances.front()));
        collect_parameters(instance.properties, material);

        const auto parent = instance.properties["Parent"].as_string();
        if (!parent) return {};
        current = package_of(*parent);
    }
}

}  // namespace

const MaterialParameters& material_parameters(GameAssets& game, std::string_view path) {
    MaterialParameters material{package_of(path)};
    // A std::map keeps its elements in place when others are added, so this reference and the
    // records handed out earlier stay valid.
    auto& known = game.materials[material.package];
    if (!known) {
        if (const auto walked = walk_parents(game, material); !walked) material.notes.push_back(walked.error().text());
        known = std::make_shared<const MaterialParameters>(std::move(material));
    }
    return *known;
}

}  // namespace marl::view

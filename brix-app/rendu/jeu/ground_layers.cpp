/*
 * Turns the game's road and terrain textures into one JPEG for each ground layer and collects what
 * the page needs to lay them. Road layers name their material and parameters outright. The terrain
 * layers share one material with numbered textures, which are sorted by words in their paths, and
 * the textures left over fill the layers still open. One `Extraction` carries the results through
 * these steps, and its `sources` also tells which layers are already taken.
 */
#include "brix-app/rendu/jeu/ground_layers.hpp"

#include <algorithm>

#include "marl-base/format.hpp"
#include "marl-base/text.hpp"
#include "marl-view/assets/materials.hpp"
#include "marl-view/pictures/picture_files.hpp"

namespace brix::app {
namespace {

/// A road material, and the names of its parameters.
struct RoadLayer {
    std::string_view name;
    std::string_view material;
    std::string_view texture;
    std::string_view tint;
    // Left empty for a material without such a parameter; the layer then gets no entry in `sizes`.
    std::string_view scale{};
};

constexpr RoadLayer road_layers[] = {
    {"asphalte", "/Game/Environments/AlsaceS4Saverne/AsphaltMaterial/MI_SaverneAsphalt3", "Base_TexColor", "Base_Tint",
     "BaseTiling"},
    {"gravier", "/Game/Environments/WalesS4HafrenSouth/GravelMaterial/MI_WalesS4HafrenSouthGravelRoad1",
     "Layer1_BaseColor", "Layer1Color"},
    {"bascote", "/Game/Environments/WalesS4HafrenSouth/GravelMaterialInstances/MI_HafrenSouthGravelRoadside1053",
     "Layer1_BaseColor", "Layer1Color"},
};

constexpr std::string_view terrain_material =
    "/Game/Environments/WalesS4HafrenSouth/TerrainMaterialInstances/MI_Terrain9MatBlend1053";
constexpr int terrain_texture_count = 9;
constexpr double default_terrain_size = 2;

/// In the order in which they take the textures that are left over.
constexpr std::string_view terrain_layers[] = {"herbe", "terre", "foret", "roche"};

/// The terrain's textures are only numbered: their paths tell what they show. The first layer that fits wins.
constexpr std::pair<std::string_view, std::string_view> terrain_keywords[] = {
    {"herbe", "grass meadow lawn"},
    {"foret", "forest leaves leaf needle moss litter pine"},
    {"roche", "rock cliff stone scree"},
    {"terre", "dirt mud soil ground earth"},
};

struct TerrainTexture {
    std::string path;
    double size = 0;
};

// Refers to the caller's game and folder, so it must not outlive the call that made it.
struct Extraction {
    view::GameAssets& game;
    const Path& folder;
    GroundLayers layers{};
};

void write_layer_picture(Extraction& run, std::string_view layer, const std::string& texture) {
    const auto mean = view::texture_picture_jpeg(run.game, texture, run.folder / to_path(format("{}.jpg", layer)));
    if (!mean) return run.layers.errors.push_back(mean.error().text());
    // Set only once the picture is written. After a failure the layer therefore still counts as
    // open, and another terrain texture can take it.
    run.layers.sources.set(layer, texture);
    run.layers.means.set(layer, Json::array_of(*mean));
}

void write_road_layer(Extraction& run, const RoadLayer& layer) {
    const auto& material = view::material_parameters(run.game, layer.material);
    const auto texture = material.textures.find(layer.texture);
    // A material without the texture skips the layer silently, with no entry in `errors`.
    if (!texture) return;
    write_layer_picture(run, layer.name, *texture);
    // White leaves the picture's colours unchanged where the material has no tint.
    const auto tint = material.vectors.find(layer.tint).value_or(view::LinearColour{1, 1, 1});
    run.layers.tints.set(layer.name, Json::array({tint[0], tint[1], tint[2]}));
    if (!layer.scale.empty()) run.layers.sizes.set(layer.name, material.scalars.find(layer.scale).value_or(1));
}

std::optional<TerrainTexture> terrain_layer_param(const view::MaterialParameters& material, int number) {
    // Number 3 reads "Material3Color" and "Material3Size"; a missing size becomes 2. An absent or
    // empty path means that the number is unused.
    const auto path = material.textures.find(format("Material{}Color", number));
    if (!path || path->empty()) return std::nullopt;
    return TerrainTexture{*path,
                          material.scalars.find(format("Material{}Size", number)).value_or(default_terrain_size)};
}

std::optional<std::string_view> layer_named_by(std::string_view texture) {
    const std::string path = ascii_lower(texture);
    for (const auto& [layer, words] : terrain_keywords) {
        for (const std::string_view word : split_words(words)) {
            // Matches anywhere in the path, folders included, and inside longer words. The order
            // of the table decides between several matches: a path with both "forest" and "grass"
            // gives "herbe".
            if (path.contains(word)) return layer;
        }
    }
    return std::nullopt;
}

void write_terrain_layers(Extraction& run) {
    const auto write = [&](std::string_view layer, const TerrainTexture& texture) {
        write_layer_picture(run, layer, texture.path);
        run.layers.sizes.set(layer, texture.size);
    };
    const auto& material = view::material_parameters(run.game, terrain_material);
    std::vector<TerrainTexture> leftovers;
    for (int number = 1; number <= terrain_texture_count; ++number) {
        const auto texture = terrain_layer_param(material, number);
        if (!texture) continue;
        const auto layer = layer_named_by(texture->path);
        // The lowest number that fits a layer gets it. Later textures for the same layer wait with
        // those that no keyword matched.
        if (layer && !run.layers.sources.contains(*layer)) {
            write(*layer, *texture);
        } else {
            leftovers.push_back(*texture);
        }
    }
    for (const std::string_view layer : terrain_layers) {
        if (run.layers.sources.contains(layer) || leftovers.empty()) continue;
        // Takes from the back, so the highest number goes first: with 5, 7 and 8 left over and
        // "terre" and "roche" open, "terre" gets 8 and "roche" gets 7. A texture whose picture
        // fails here is used up all the same.
        write(layer, leftovers.back());
        leftovers.pop_back();
    }
}

}  // namespace

bool is_ground_layer(std::string_view name) {
    return std::ranges::count(road_layers, name, &RoadLayer::name) + std::ranges::count(terrain_layers, name) != 0;
}

GroundLayers write_ground_layers(view::GameAssets& game, const Path& folder) {
    Extraction run{game, folder};
    for (const RoadLayer& layer : road_layers) write_road_layer(run, layer);
    write_terrain_layers(run);
    return std::move(run.layers);
}

}  // namespace brix::app

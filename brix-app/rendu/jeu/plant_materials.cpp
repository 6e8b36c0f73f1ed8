/*
 * Chooses which textures of a material show a plant's colour, and has them added to the kit as
 * pictures. Ordinary slots get one colour picture each, while an impostor's slot is only marked,
 * and its atlases are made separately by `impostor_json`. Both ways look for "BaseColor" with an
 * optional mask. The material's raw parameters can also be written out as JSON.
 */
#include "brix-app/rendu/jeu/plant_materials.hpp"

#include <algorithm>

#include "marl-base/format.hpp"
#include "marl-base/quote.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr size_t colour_side = 512;
constexpr size_t colour_atlas_side = 2048;
constexpr size_t normal_atlas_side = 1024;

// Only the text is lowered, so the words must be given in lower case.
bool mentions(std::string_view text, std::initializer_list<std::string_view> words) {
    const std::string lower = ascii_lower(text);
    return std::ranges::any_of(words, [&](std::string_view word) { return lower.contains(word); });
}

std::optional<view::PictureSource> masked_base_colour(const view::MaterialParameters& material, size_t max_side) {
    const auto colour = material.textures.find("BaseColor");
    if (!colour) return std::nullopt;
    return view::PictureSource{*colour, material.textures.find("OpacityMask"), max_side};
}

// Tries the most specific parameter first. "ColorOpacity" is taken without a separate mask, then
// comes "BaseColor" with its mask if it has one, and last the first parameter whose name sounds
// like a colour: "Bark_Albedo" fits, "NormalColor" does not.
std::optional<view::PictureSource> colour_source(const view::MaterialParameters& material) {
    if (const auto colour = material.textures.find("ColorOpacity")) return {{*colour, std::nullopt, colour_side}};
    if (auto masked = masked_base_colour(material, colour_side)) return masked;
    for (const auto& [name, texture] : material.textures.entries) {
        if (mentions(name, {"color", "albedo", "diffuse"}) && !mentions(name, {"normal"})) {
            return {{texture, std::nullopt, colour_side}};
        }
    }
    return std::nullopt;
}

template <class Value>
Json pairs_json(const view::ParameterList<Value>& parameters) {
    return Json::array_of(parameters.entries, [](const auto& entry) {
        if constexpr (std::same_as<Value, view::LinearColour>) {
            return Json::array({entry.first, Json::array_of(entry.second)});
        } else {
            return Json::array({entry.first, entry.second});
        }
    });
}

}  // namespace

std::vector<std::string> slot_materials(const Json& mesh_properties, std::string_view first) {
    std::vector<std::string> materials;
    for (const Json& slot : mesh_properties["StaticMaterials"].items()) {
        // A slot without a material still adds an empty string, because sections refer to slots by
        // position.
        materials.emplace_back(slot["MaterialInterface"].as_string().value_or(""));
    }
    // A mesh without slots stays without, even when `first` is given.
    if (!materials.empty() && !first.empty()) materials.front() = first;
    return materials;
}

PlantSlot dress_slot(view::GameAssets& game, view::KitPictures& kit, std::string_view material_path) {
    const auto& material = view::material_parameters(game, material_path);
    PlantSlot slot{
        .is_impostor = std::ranges::any_of(material.chain, [](const auto& path) { return path.contains("Impostor"); }),
        .is_foliage = !mentions(material_path, {"bark", "trunk", "stem", "wood"}),
    };
    if (slot.is_impostor) return slot;

    if (const auto source = colour_source(material)) {
        slot.picture = view::texture_picture_png(kit, game, *source);
    } else {
        std::vector<std::string_view> names;
        for (const auto& [name, texture] : material.textures.entries) names.push_back(name);
        // The slot stays without a picture and the model goes on. Listing the parameter names
        // shows which one `colour_source` would have to know.
        kit.errors.push_back(format("{} : pas de couleur parmi {}", material.package, quoted_list(names)));
    }
    return slot;
}

Json impostor_json(view::GameAssets& game, view::KitPictures& kit, const view::MeshSummary& mesh) {
    // A failed search and a mesh without an impostor are treated alike: both give null.
    const auto impostor = view::find_impostor_material(game, mesh).value_or(std::nullopt);
    if (!impostor) return nullptr;
    // The slot is an index into this same list of materials, so `mesh` must be the one that was
    // searched.
    const auto& material = view::material_parameters(game, mesh.materials[impostor->slot]);
    const auto colour_atlas = masked_base_colour(material, colour_atlas_side);
    if (!colour_atlas) return nullptr;

    const auto colour = view::texture_picture_png(kit, game, *colour_atlas);
    // The colour atlas is required, but the normal atlas is not: without one, "normale" is null.
    std::optional<size_t> normal;
    if (const auto texture = material.textures.find("Normal")) {
        normal =
            view::texture_picture_png(kit, game, {.texture = *texture, .max_side = normal_atlas_side, .is_data = true});
    }
    // From centimetres to metres. The y and z axes are swapped below, as for the mesh: a pivot of
    // (0, 20, 350) becomes (0, 3.5, 0.2).
    const Vec3 pivot_m = impostor->pivot / 100;
    return Json::object({
        {"tex", colour},
        {"normale", normal},
        {"lod", impostor->lod},
        {"vues", impostor->frames},
        {"echelleUv", impostor->frame_uv_scale},
        {"cote", impostor->mesh_size / 100},
        {"pivot", Json::array({pivot_m.x, pivot_m.z, pivot_m.y})},
    });
}

Json material_json(const view::MaterialParameters& material) {
    return Json::object({
        {"chemin", material.package},
        {"parent", material.chain.back()},
        {"textures", pairs_json(material.textures)},
        {"vecteurs", pairs_json(material.vectors)},
        {"nombres", pairs_json(material.scalars)},
    });
}

}  // namespace brix::app

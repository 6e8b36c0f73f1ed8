#pragma once

// The material side of a plant model: the picture of each slot, and the impostor.

#include "marl-view/assets/impostor.hpp"
#include "marl-view/assets/materials.hpp"
#include "marl-view/pictures/picture_files.hpp"

namespace brix::app {

using namespace marl;

struct PlantSlot {
    bool is_impostor = false;
    bool is_foliage = false;
    std::optional<size_t> picture{};  ///< In the kit.
};

/// The material of each slot of a static mesh, empty where it has none. A non-empty `first` replaces the first.
[[nodiscard]] std::vector<std::string> slot_materials(const Json& mesh_properties, std::string_view first);

/// Adds the slot's colour picture to the kit, or else the reason to its errors. An impostor's slot has none.
[[nodiscard]] PlantSlot dress_slot(view::GameAssets& game, view::KitPictures& kit, std::string_view material_path);

/// The "imposteur" of a model, whose atlases are added to the kit; null for a mesh without a usable one.
[[nodiscard]] Json impostor_json(view::GameAssets& game, view::KitPictures& kit, const view::MeshSummary& mesh);

/// An element of the "matieres" of a model.
[[nodiscard]] Json material_json(const view::MaterialParameters& material);

}  // namespace brix::app

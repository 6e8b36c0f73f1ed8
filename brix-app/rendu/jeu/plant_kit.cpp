/*
 * Converts the plant models one by one into mesh files that share one set of pictures, then writes
 * the document that lists them. The document is removed at the start and written last, so an
 * interrupted run leaves none behind.
 */
#include "brix-app/rendu/jeu/plant_kit.hpp"

#include "brix-app/rendu/jeu/plant_mesh.hpp"
#include "brix-app/rendu/plant_models.hpp"
#include "marl-base/file.hpp"
#include "marl-base/format.hpp"

namespace brix::app {
namespace {

// The trees come first in `plant_model_paths`, and the ground plants follow in the order of
// `GROUND_COVER_MESHES`. With 10 trees, number 12 would be ground plant 2. Only ground plants
// bring a material of their own.
PlantSource plant_source(size_t number) {
    if (number < tree_model_count) return {plant_model_paths[number], "arbre"};
    return {plant_model_paths[number], "plante", stage::GROUND_COVER_MESHES[number - tree_model_count].material};
}

}  // namespace

view::ViewResult<Json> write_plant_kit(view::GameAssets& game, const Path& folder) {
    MARL_TRY(view::about(path_text(folder), create_folders(folder)));
    const Path document_file = folder / to_path(plant_kit_name);
    std::ignore = remove_file_if_present(document_file);

    view::KitPictures kit{folder};
    Json models = Json::array();
    Json errors = Json::array();
    size_t mesh_bytes = 0;
    for (size_t number = 0; number < plant_model_paths.size(); ++number) {
        auto model = convert_plant_mesh(game, kit, plant_source(number));
        if (!model) {
            errors.push(model.error().text());
            // The null keeps the place, so a model's position in the list stays equal to its
            // number and to the one in its file name.
            models.push(nullptr);
            continue;
        }
        const std::string name = format("m{}.bin", number);
        MARL_TRY(replace_shared_file(folder / to_path(name), model->mesh_file));
        mesh_bytes += model->mesh_file.size();
        model->description.set("fichier", name);
        models.push(std::move(model->description));
    }
    // Pictures that failed did not stop their models; their errors follow those of the models.
    for (const std::string& error : kit.errors) errors.push(error);

    Json document = Json::object({
        {"format", "brix-plantes/1"},
        {"modeles", models},
        {"textures", kit.pictures},
        {"octets", mesh_bytes},
        {"erreurs", errors},
    });
    MARL_TRY(replace_shared_file(document_file, document.text()));
    return document;
}

}  // namespace brix::app

#include "brix-app/library/game_state.hpp"

#include <map>

#include "brix-app/library/game.hpp"
#include "brix-app/library/ids.hpp"
#include "brix-app/library/mods_set.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr size_t max_listed_entries = 4000;

struct ModsContainer {
    uint64_t octets = 0;
    bool notre = false;
};

Json containers_in(const Path& mods, const std::optional<InstallMarker>& marker) {
    std::vector<Path> entries = list_folder(mods).value_or(std::vector<Path>());
    entries.resize(std::min(entries.size(), max_listed_entries));

    std::map<std::string, ModsContainer> containers;
    for (const Path& entry : entries) {
        const std::string name = utf8_lossy(path_text(entry.filename()));
        if (!has_container_extension(name)) continue;
        const ModsContainer first{.notre = marker && marker->claims(name)};
        ModsContainer& container = containers.try_emplace(name.substr(0, name.rfind('.')), first).first->second;
        container.octets += link_info(entry).value_or(FileInfo()).size;
    }
    return Json::array_of(containers, [](const auto& named) {
        return Json::object({{"nom", named.first}, {"octets", named.second.octets}, {"notre", named.second.notre}});
    });
}

/// The marker's stages whose containers stand whole: a journal cleared as no switch's, or a hand, may have left the
/// data of one without its table of contents, which the game does not load. Two stages that the marker lists on one
/// container, as an install that did not refuse them left it, are neither of them known to be there.
Json installed_stages(const Path& mods, const InstallMarker& marker) {
    if (!marker.speciales.is_array()) return marker.speciales;
    std::map<std::string, size_t> stages_of;  // container name -> how many entries name it
    for (const Json& entry : marker.speciales.items()) {
        if (const auto id = entry["speciale"].as_string()) ++stages_of[speciale_container_name(*id)];
    }
    Json stages = Json::array();
    for (const Json& entry : marker.speciales.items()) {
        const auto id = entry["speciale"].as_string();
        if (!id) continue;
        const std::string name = speciale_container_name(*id);
        if (stages_of[name] == 1 && container_in_place(mods, marker, name)) stages.push(entry);
    }
    return stages;
}

Json install_summary(const Path& mods, const InstallMarker& marker) {
    return Json::object({
        {"date", marker.date},
        {"speciales", installed_stages(mods, marker)},
        {"build", marker.build},
        {"registre", registry_in_place(mods, marker)},
    });
}

/// As the refusal would be answered: the page words it alike.
Json alert(const LibraryError& error) {
    Json told = Json::object({{"erreur", error.message}, {"code", error.code}, {"args", Json::array_of(error.args)}});
    if (!error.reason.code.empty()) {
        told.set("raison", Json::object({{"code", error.reason.code}, {"args", Json::array_of(error.reason.args)}}));
    }
    return told;
}

/// The files named as ours that an uninstall could not tell ours, and that still stand: only the user can tell those
/// that an install does not take for copies of what the library built.
Json unknown_files_alert(const Path& mods, const InstallMarker& marker) {
    std::vector<std::string> standing;
    for (const std::string& name : marker.inconnus) {
        if (link_info(mods / to_path(name))) standing.push_back(name);
    }
    if (standing.empty()) return Json();
    const std::string names = join(standing, ", ");
    return alert(library_conflict("inconnus",
                                  format("rien ne montre que l'app a posé {} : une installation reprend ce qui est la "
                                         "copie de tes spéciales construites, une désinstallation le retire ; le "
                                         "reste, retire-le de ~mods s'il n'est à personne d'autre",
                                         names),
                                  {names})
                     .error());
}

/// An install that is not whole is not there: a damaged marker, or a switch under way or cut short, is told instead.
Json install_state(const Path& mods, const std::optional<InstallMarker>& marker, Json& alerte) {
    if (!marker) return Json();
    if (const auto jammed = refuse_folder_at_marker_temporaries(mods); !jammed) {
        alerte = alert(jammed.error());
        return Json();
    }
    if (marker->damage) {
        alerte = alert(damaged_marker_error(mods / install_marker_name, *marker->damage).error());
        return Json();
    }
    if (file_set_state(mods, mods_file_set(marker->fichiers)) == marl::SetState::Interrupted) {
        alerte = alert(interrupted_switch_error().error());
        return Json();
    }
    alerte = unknown_files_alert(mods, *marker);
    // Kept only to record what may be ours, a marker claims nothing: no install of ours is there.
    if (marker->fichiers.empty()) return Json();
    return install_summary(mods, *marker);
}

}  // namespace

Json get_game(const InstalledGame& game) {
    if (!game.mods_dir) return Json::object({{"mods", nullptr}});
    const Path& mods = *game.mods_dir;
    const auto marker = read_install_marker(mods);
    const bool has_usmap = game.usmap_path && is_file(*game.usmap_path);
    Json alerte;
    Json installe = install_state(mods, marker, alerte);
    return Json::object({
        {"paks", path_json(game.paks_dir)},
        {"mods", path_json(game.mods_dir)},
        {"trouve", game.paks_dir && is_folder(*game.paks_dir)},
        {"build", game.game_build},
        {"installe", std::move(installe)},
        {"conteneurs", containers_in(mods, marker)},
        {"jeuLance", is_game_running()},
        {"usmap", Json::object({{"trouve", has_usmap}, {"chemin", path_json(game.usmap_path)}})},
        {"installation", install_under_way()},
        {"alerte", std::move(alerte)},
    });
}

}  // namespace brix::app

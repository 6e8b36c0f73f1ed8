#include "brix-app/library/game_state.hpp"

#include "brix-app/library/game.hpp"
#include "brix-app/library/marker.hpp"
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

Json install_summary(const InstallMarker& marker) {
    return Json::object({
        {"date", marker.date},
        {"speciales", marker.speciales},
        {"build", marker.build},
        {"registre", marker.claims_registry()},
    });
}

}  // namespace

Json get_game(const InstalledGame& game) {
    if (!game.mods_dir) return Json::object({{"mods", nullptr}});
    const auto marker = read_install_marker(*game.mods_dir);
    const bool has_usmap = game.usmap_path && is_file(*game.usmap_path);
    return Json::object({
        {"paks", path_json(game.paks_dir)},
        {"mods", path_json(game.mods_dir)},
        {"trouve", game.paks_dir && is_folder(*game.paks_dir)},
        {"build", game.game_build},
        {"installe", marker ? install_summary(*marker) : Json()},
        {"conteneurs", containers_in(*game.mods_dir, marker)},
        {"jeuLance", is_game_running()},
        {"usmap", Json::object({{"trouve", has_usmap}, {"chemin", path_json(game.usmap_path)}})},
        {"installation", install_under_way()},
    });
}

}  // namespace brix::app

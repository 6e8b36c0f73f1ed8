#include "brix-app/host/startup.hpp"
#include "brix-app/host/window.hpp"
#include "brix-app/library/game.hpp"
#include "brix-app/library/steam.hpp"
#include "brix-app/library/uninstall.hpp"
#include "brix-app/maj/build_settings.hpp"
#include "brix-update/relay.hpp"
#include "marl-base/file.hpp"
#include "marl-base/platform/system.hpp"

namespace brix::app {
namespace {

using Arguments = std::span<const std::string>;

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_game_running = 2;

/// "--retirer-du-jeu [--mods FOLDER]", for an uninstaller: it reads the exit code, and no window may open. It removes
/// what the app's own uninstall does, as the app would with its library where it lies by default.
int remove_from_game(Arguments options) {
    std::optional<Path> mods;
    if (options.size() == 2 && options[0] == "--mods") {
        mods = to_path(options[1]);
    } else if (!options.empty()) {
        return exit_failure;
    }
    const auto game = find_steam_game();
    if (!mods && game) mods = mods_dir_of(game->paks);
    if (!mods || !is_folder(*mods)) return exit_success;
    guard_game(game ? std::optional(game->paks) : std::nullopt, mods);

    const StageLibrary library(default_library_dir());
    const auto removed = uninstall_from_game(*mods, game ? std::optional(game->paks) : std::nullopt, library);
    if (removed) {
        // Whatever the marker named that is not known as ours stays: an uninstaller is told that something is left.
        const auto left = left_in_mods_text(*removed);
        if (!left) return exit_success;
        eprintln("erreur : {}", *left);
        return exit_failure;
    }
    if (removed.error().code == game_running_uninstall_code) return exit_game_running;
    eprintln("erreur : {}", removed.error().message);
    return exit_failure;
}

int fail_to_start(std::string_view error) {
    eprintln("erreur : {}", error);
    show_start_failure(error);
    return exit_failure;
}

int gui_main(int argc, char** argv) {
    const auto line = start_program(argc, argv);
    if (!line) return fail_to_start("argument : texte Unicode attendu");
    const Arguments arguments(*line);
    if (const auto call = update::parse_relay_call(arguments)) {
        const auto context = update::read_update_channel(build_settings, call->app_folder, call->exe_name);
        return update::run_relay(context, *call) ? exit_success : exit_failure;
    }
    if (!arguments.empty() && arguments[0] == "--retirer-du-jeu") return remove_from_game(arguments.subspan(1));
    const auto served = run_app(arguments, EMBEDDED_UI_FILES);
    return served ? exit_success : fail_to_start(served.error());
}

}  // namespace
}  // namespace brix::app

int main(int argc, char** argv) { return brix::app::gui_main(argc, argv); }

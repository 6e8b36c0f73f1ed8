/*
 * Turns the command line into a running server: it finds the game, binds a local address, opens
 * the stage library, fills one `AppState` and serves the page from it. Each step that can fail
 * returns a refusal, which `run_app` passes up before anything is served. The steps build on each
 * other: the library check needs the game's folder, the allowed hosts need the bound listener, and
 * the refresh of the install needs the job table. With a window, the server runs on its own thread
 * and closing the window ends the process.
 */
#include "brix-app/host/startup.hpp"

#include <thread>

#include "brix-app/host/options.hpp"
#include "brix-app/host/server.hpp"
#include "brix-app/host/window.hpp"
#include "brix-app/library/game.hpp"
#include "brix-app/library/leftovers.hpp"
#include "brix-app/library/mods_set.hpp"
#include "brix-app/library/route_plan.hpp"
#include "brix-app/library/steam.hpp"
#include "brix-app/library/uninstall.hpp"
#include "brix-app/maj/startup.hpp"
#include "brix-app/rendu/cache_temporaries.hpp"
#include "brix-app/rendu/render_state.hpp"
#include "brix-app/rendu/vegetation_cache.hpp"
#include "marl-base/file.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

// Loopback, so other machines can't reach the server unless `--ecoute` says otherwise.
constexpr std::string_view default_listen_address = "127.0.0.1:4795";

std::string page_address(std::string_view listen_address) { return format("http://{}/", listen_address); }

/// Whether what holds the address serves our page.
bool probe_running_instance(const std::string& address) {
    constexpr double connect_timeout_s = 1;
    constexpr double answer_timeout_s = 3;
    constexpr size_t max_answer_bytes = 1 << 20;
    // `Connection: close` makes the server end the stream after its answer; a connection kept open
    // would hold the read loop until its timeout.
    const std::string request = format("GET / HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n\r\n", address);
    auto socket = Socket::connect(address, connect_timeout_s);
    if (!socket || !socket->send(as_bytes(request), answer_timeout_s)) return false;

    Bytes answer(max_answer_bytes);
    size_t size = 0;
    while (size < answer.size()) {
        // A failed or timed-out read counts as the end of the answer, and what came before it is
        // still searched.
        const size_t got = socket->receive(std::span(answer).subspan(size), answer_timeout_s).value_or(0);
        if (got == 0) break;
        size += got;
    }
    // The buffer keeps its full 1 MiB, so the text is cut to the bytes received before the search.
    return as_text(answer).substr(0, size).contains(token_element_start);
}

/// With a window, an address that is taken is no obstacle: it is either another Stagewright's, which is then shown
/// in place of starting a second one, or any free port will do.
TextResult<Listener> open_listener(const Options& options) {
    // A malformed `--ecoute` is refused even with a window; only an address that is taken leads to
    // another port.
    const std::string wanted = options.ecoute.value_or(std::string(default_listen_address));
    const auto address = numeric_address(wanted);
    if (!address) return refuse("--ecoute : « {} », ip:port attendu", wanted);

    auto listener = Listener::bind(*address);
    if (listener) return *std::move(listener);
    if (!options.window) return refuse("écoute sur {} : {}", *address, listener.error().text());
    // `open_window` ends the process, so the lines below run only when the probe did not find our
    // page.
    if (probe_running_instance(*address)) open_window(nullptr, page_address(*address));

    const std::string host = address->substr(0, address->rfind(':'));
    listener = Listener::bind(host + ":0");
    if (!listener) return refuse("écoute sur {} : {}", host, listener.error().text());
    return *std::move(listener);
}

// `--jeu` replaces the Steam search altogether, so the build number stays unknown and the type
// mappings can then come only from BRIX_USMAP. Any field may stay empty: a missing game is
// reported at start, not refused.
InstalledGame locate_game(const Options& options) {
    InstalledGame game;
    if (options.jeu) {
        game.paks_dir = to_path(*options.jeu);
    } else if (const auto steam = find_steam_game()) {
        game.paks_dir = steam->paks;
        game.game_build = steam->build;
    }
    game.usmap_path = environment_path("BRIX_USMAP");
    if (!game.usmap_path && game.game_build) game.usmap_path = derived_usmap_path(*game.game_build);
    // The folder derived from the game comes first, so that `--mods` can override it, or stand
    // alone when no game was found.
    if (game.paks_dir) game.mods_dir = mods_dir_of(*game.paks_dir);
    if (options.mods) game.mods_dir = to_path(*options.mods);
    return game;
}

// Without `--ui` the page embedded in the program is served. A folder must hold index.html, which
// is checked here so that a wrong path stops the start.
TextResult<UiSource> choose_ui_source(const Options& options, EmbeddedFiles embedded_page) {
    if (!options.ui) return embedded_page;
    Path folder = to_path(*options.ui);
    if (!is_file(folder / "index.html")) return refuse("interface introuvable : {}", path_text(folder / "index.html"));
    return folder;
}

// The order matters: the place is checked, then the library is held, and only then are leftovers
// cleared. A library refused by either check is returned before any cleaning touches it.
TextResult<std::shared_ptr<StageLibrary>> open_library(const Options& options, const InstalledGame& game) {
    auto library =
        std::make_shared<StageLibrary>(options.bibliotheque ? to_path(*options.bibliotheque) : default_library_dir());
    if (const auto placed = check_library_place(library->folder, game.paks_dir); !placed)
        return refuse("bibliothèque : {}", placed.error());
    if (const auto held = hold_library(*library); !held) return refuse("bibliothèque : {}", held.error().text());
    library->game_paks = game.paks_dir;
    clear_library_leftovers(*library);
    sweep_cache_temporaries(*library);
    return library;
}

// Falls back to the working directory when the system can't tell where the program is.
Path exe_dir() {
    const auto program = own_executable();
    return program ? program->parent_path() : ".";
}

// A value that is not UTF-8 is treated as if the variable were unset.
std::vector<std::string> job_wrapper() {
    const std::string text = environment("BRIX_JOB_WRAP").value_or("");
    return split_job_wrap(is_utf8(text) ? text : "");
}

std::vector<std::string> allowed_hosts(const Listener& listener) {
    std::vector hosts{listener.address()};
    if (listener.is_loopback()) hosts.push_back(format("localhost:{}", listener.port()));
    return hosts;
}

// 16 random bytes, written as 32 hexadecimal digits. The start is refused when the system gives no
// randomness, with no weaker fallback.
TextResult<std::string> make_session_token() {
    const auto bytes = random_bytes(16);
    if (!bytes) return refuse("aléa du système : {}", bytes.error().text());
    return to_hex(*bytes);
}

// Labels are padded to 13 columns: the longest, "bibliothèque", takes 12 and keeps one space
// before its text.
void print_status(std::string_view label, std::string_view text) { println("  {:<13}{}", label, text); }

// The build number is known only when Steam located the game. A folder that was given but doesn't
// exist is marked absent, not refused.
std::string describe_game(const InstalledGame& game) {
    if (!game.paks_dir) return "introuvable dans Steam, ni donné (--jeu) : pas de construction";
    return path_text(*game.paks_dir) + (game.game_build ? format(" (Steam, build {})", *game.game_build) : "") +
           (is_folder(*game.paks_dir) ? "" : " (absent)");
}

std::string describe_usmap(const InstalledGame& game) {
    if (!game.usmap_path) return "version du jeu inconnue : donner BRIX_USMAP";
    return path_text(*game.usmap_path) + (is_file(*game.usmap_path) ? "" : " (absent)");
}

/// Brings the type mappings and the install up to date with the game, telling where everything is on the way.
void prepare_and_report(const AppState& app, const Listener& listener) {
    println("Stagewright : {}", page_address(listener.address()));
    // Runs before the "usmap" line is printed, so that the line tells whether the file is there
    // after this attempt.
    ensure_usmap(app.game);
    print_status("bibliothèque", path_text(app.stage_library->folder));
    // A plan change whose route job was killed or stopped left the road of the earlier plan: the build refuses it, as
    // it refuses a plan.json that cannot be read.
    for (const auto& [id, message] : stages_off_their_plan(*app.stage_library))
        print_status("plan", format("{} : {}", id, message));
    print_status("interface", ui_source_label(app.ui_source));
    print_status("brix", path_text(app.brix_exe) + (is_file(app.brix_exe) ? "" : " (absent : pas de travaux)"));
    print_status("jeu", describe_game(app.game));
    if (app.game.mods_dir) print_status("~mods", path_text(*app.game.mods_dir));
    print_status("usmap", describe_usmap(app.game));
    // Comes before the refresh below, which then works on the mods folder as the recovery left it.
    if (const auto recovered = recover_mods_at_start(app.game.mods_dir, app.game.paks_dir))
        print_status("reprise", *recovered);
    const auto outcome =
        refresh_install_after_game_update(app.game, *app.stage_library, app.brix_exe, build_hold_in(app.job_table));
    if (outcome) print_status("registre", *outcome);
    if (!listener.is_loopback()) println("  attention : écoute sur le réseau local, à réserver au développement");
}

// Without a window the accept loop takes the calling thread. With one, `open_window` never
// returns: it ends the process, so the `jthread` is never joined and its references to `app` and
// `listener` stay valid while it serves.
void start_server(const AppState& app, Listener& listener, bool window) {
    if (!window) return accept_loop(app, listener);
    const std::jthread server([&] { accept_loop(app, listener); });
    open_window(app.job_table.get(), page_address(listener.address()));
}

}  // namespace

TextResult<> run_app(std::span<const std::string> arguments, EmbeddedFiles embedded_page) {
    MARL_TRY(const Options options, parse_options(arguments));
    AppState app{.game = locate_game(options)};
    guard_game(app.game.paks_dir, app.game.mods_dir);
    // Bound before the library is opened: when another instance holds the address, a start with a
    // window shows that instance and exits here, without trying to hold the same library.
    MARL_TRY(Listener listener, open_listener(options));
    MARL_TRY(app.ui_source, choose_ui_source(options, embedded_page));
    MARL_TRY(app.stage_library, open_library(options, app.game));
    app.brix_exe = with_suffix(exe_dir() / "brix", program_suffix);
    app.allowed_hosts = allowed_hosts(listener);
    MARL_TRY(app.update_state, update_startup(with_absolute_paths(arguments)));
    // Must exist before `prepare_and_report`, which takes a build hold in it, and needs
    // `brix_exe`, set above.
    app.job_table = std::make_shared<JobTable>(app.brix_exe, job_wrapper());
    app.render_cache = std::make_shared<RenderCache>();
    app.vegetation_cache = std::make_shared<VegetationCache>();
    // Made anew at each start, so a token from an earlier run doesn't match.
    MARL_TRY(app.token, make_session_token());

    prepare_and_report(app, listener);
    start_server(app, listener, options.window);
    return {};
}

}  // namespace brix::app

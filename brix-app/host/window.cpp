/*
 * Shows the page in a native window, or in the default browser with a message box when the window
 * can't be created, and ends the process once either is closed. It also shows the message for a
 * start that failed.
 */
#include "brix-app/host/window.hpp"

#include <cstdlib>

#include "brix-app/library/library.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/platform/desktop.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr std::string_view product_name = "Stagewright";

// In the order of `Language`.
constexpr std::string_view START_FAILURE_TEXTS[] = {
    "Stagewright can't start.",        "Stagewright ne peut pas démarrer.",   "Stagewright kann nicht starten.",
    "Stagewright no puede iniciarse.", "Stagewright non riesce ad avviarsi.", "O Stagewright não consegue iniciar.",
};

// Indexed by `Language` like the texts above, so both tables must keep its order and have one
// entry per language. Each text must spell "Microsoft Edge WebView2" exactly so, as that name is
// replaced on other systems.
constexpr std::string_view MISSING_RUNTIME_TEXTS[] = {
    "Microsoft Edge WebView2 is missing: Stagewright has opened in your browser. "
    "Close this message to quit Stagewright.",
    "Microsoft Edge WebView2 manque : Stagewright s'est ouvert dans ton navigateur. "
    "Ferme ce message pour quitter Stagewright.",
    "Microsoft Edge WebView2 fehlt: Stagewright wurde in deinem Browser geöffnet. "
    "Schließe diese Meldung, um Stagewright zu beenden.",
    "Falta Microsoft Edge WebView2: Stagewright se ha abierto en tu navegador. "
    "Cierra este mensaje para salir de Stagewright.",
    "Manca Microsoft Edge WebView2: Stagewright si è aperto nel tuo browser. "
    "Chiudi questo messaggio per uscire da Stagewright.",
    "Falta o Microsoft Edge WebView2: o Stagewright abriu no seu navegador. "
    "Feche esta mensagem para sair do Stagewright.",
};

// Evaluates to true when the page can't ask, for instance because `LANGUE` isn't loaded, so a
// broken page can't keep the window from closing.
constexpr std::string_view close_confirmation_script =
    "(() => { try { return confirm(LANGUE.t(LANGUE.first(), 'fen.fermer')); } catch (e) { return true; } })()";

/// The page lives in the browser for as long as the message is open.
void browser_fallback(const JobTable* jobs, const std::string& address, std::string_view error) {
    // Comes before the message box, which blocks until it is closed.
    open_in_default_browser(address);
    std::string text(MISSING_RUNTIME_TEXTS[std::to_underlying(ui_language())]);
    if (!on_windows) text = replace_all(text, "Microsoft Edge WebView2", "WebKitGTK");
    // Without `jobs` the page is served by another process, so this one needn't stay alive when
    // the message can't be shown.
    const bool shown = show_message_box(product_name, format("{}\n\n({})", text, error));
    // With no message to close, the server goes on until the process is ended.
    while (jobs && !shown) system_clock().wait(3600);
}

}  // namespace

// Never returns. `jobs` is null when the page belongs to an instance already running: closing then
// asks nothing and stops no job.
void open_window(JobTable* jobs, const std::string& address) {
    const auto closed = run_web_window({
        .title = std::string(product_name),
        .address = address,
        .data_folder = app_data_dir() / "fenetre",
        .size = {1440, 900},
        .minimum_size = {1024, 640},
        .close_confirmation = [&]() -> std::optional<std::string> {
            // No script means closing without a question; the job table is read at the time of
            // closing, not when the window opens.
            if (!jobs || !jobs->any_job_active()) return std::nullopt;
            return std::string(close_confirmation_script);
        },
    });
    if (!closed) browser_fallback(jobs, address, closed.error());
    // Must come before the exit, which runs no destructors and so would not stop the jobs itself.
    if (jobs) jobs->stop_all_jobs();
    // Not std::exit: the server's threads still run, and must not see static objects destroyed.
    std::_Exit(0);
}

void show_start_failure(std::string_view error) {
    show_message_box(product_name, format("{}\n\n{}", START_FAILURE_TEXTS[std::to_underlying(ui_language())], error));
}

}  // namespace brix::app

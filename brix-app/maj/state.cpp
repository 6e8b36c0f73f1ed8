/*
 * Keeps one status record under a mutex and does the slow work of checking, downloading and
 * starting the relay outside it. The long operations test and set their marks under the mutex,
 * release it to work, then take it again to store the outcome, which get_update_state turns into
 * JSON. Since the mutex is free meanwhile, those marks are what hold back conflicting requests.
 */
#include "brix-app/maj/state.hpp"

#include <thread>

#include "brix-update/relay_launch.hpp"
#include "brix-update/trial.hpp"

namespace brix::app {
namespace {

using namespace update;

// Only the sign of the order counts: -1 gives "ancienne", 0 "meme" and 1 "nouvelle".
Json offer_json(const UpdateOffer& offer) {
    Json notes = Json::object();
    for (const auto& [language, text] : offer.manifest.notes) notes.set(language, text);
    return Json::object({
        {"version", version_text(offer.manifest.version)},
        {"sens", offer.order < 0   ? "ancienne"
                 : offer.order > 0 ? "nouvelle"
                                   : "meme"},
        {"fichiers", offer.changed.size()},
        {"octets", offer.download_bytes},
        {"date", offer.manifest.date},
        {"notes", notes},
    });
}

Json progress_json(const DownloadProgress& progress) {
    const auto& [fichier, nombre, octets, total] = progress;
    return Json::object({{"fichier", fichier}, {"nombre", nombre}, {"octets", octets}, {"total", total}});
}

Json events_json(const AppFolder& folder) {
    return Json::object({
        {"derniere", read_state_file(folder.success_file())},
        {"echec", read_state_file(folder.failure_file())},
        {"essai", file_info(folder.journal_file()).has_value()},
    });
}

}  // namespace

SharedUpdateState::SharedUpdateState(UpdateContext context, std::vector<std::string> relaunch_args, File app_lock)
    : context_(std::move(context)), relaunch_args_(std::move(relaunch_args)), app_lock_(std::move(app_lock)) {
    // Finds again an update that an earlier run left ready. No lock is needed, as no other thread
    // has the object yet.
    status_.staged = staged_update();
}

// Reads the constant context and not the status, so it can run without the mutex.
std::optional<SharedUpdateState::Staged> SharedUpdateState::staged_update() const {
    const auto staged = check_staged_update(context_);
    if (!staged) return std::nullopt;
    return Staged{version_text(staged->manifest.version), staged->ancienne};
}

Json SharedUpdateState::get_update_state() const {
    const std::lock_guard lock(mutex_);
    const auto& staged = status_.staged;
    return Json::object({
        {"actif", true},
        {"version", version_text(version_in_place(context_))},
        {"canal", context_.channel},
        {"cherche", status_.checking},
        {"verifie", status_.last_check_at},
        {"offre", status_.offer.transform(offer_json)},
        {"erreur", status_.error.transform(&UpdateError::to_json)},
        {"ferme", status_.closing},
        {"progres", status_.progress.transform(progress_json)},
        {"pret", staged ? Json::object({{"version", staged->version}, {"ancienne", staged->ancienne}}) : Json()},
        {"evenements", events_json(context_.app_folder)},
    });
}

void SharedUpdateState::on_page_arrived() {
    const std::lock_guard lock(mutex_);
    // The exchange sets the mark before the confirmation is tried, so one that gives false is not
    // tried again in this run.
    if (!std::exchange(status_.confirmation_done, true) && confirm_first_start(context_.app_folder)) {
        status_.staged.reset();
    }
}

void SharedUpdateState::run_update_check() {
    std::unique_lock lock(mutex_);
    if (status_.checking || status_.progress || status_.closing) return;
    // Must be set before the unlock: a second caller that gets the mutex during the check sees it
    // and returns.
    status_.checking = true;
    lock.unlock();
    auto offer = check_for_update(context_);
    lock.lock();

    status_.checking = false;
    status_.last_check_at = unix_seconds();
    if (offer) {
        status_.offer = *std::move(offer);
        status_.error.reset();
    } else {
        // The offer found by an earlier check stays in place beside the error.
        status_.error = offer.error();
    }
}

void SharedUpdateState::spawn_update_check() {
    std::thread(&SharedUpdateState::run_update_check, shared_from_this()).detach();
}

UpdateActionResult<> SharedUpdateState::spawn_update_download(bool ancienne) {
    const std::lock_guard lock(mutex_);
    // A repeated request counts as success, even if it asks for the other direction than the
    // running download.
    if (status_.progress) return {};
    MARL_TRY(require_staying());
    // The new thread can report nothing until this function frees the mutex, so the empty progress
    // set below cannot overwrite a real one. If the thread cannot be created, the exception leaves
    // the progress unset, and later requests are not taken for repeats.
    std::thread(&SharedUpdateState::download, shared_from_this(), ancienne).detach();
    status_.progress = DownloadProgress();
    status_.error.reset();
    status_.staged.reset();
    return {};
}

void SharedUpdateState::download(bool ancienne) {
    auto offer = download_update(context_, ancienne, [&](DownloadProgress progress) {
        // Held only for the copy, so the page can read the status between two reports.
        const std::lock_guard lock(mutex_);
        status_.progress = progress;
    });
    // Before the progress goes: the page stops its quick polling on that, and must see the outcome in the same answer.
    const auto staged = staged_update();

    const std::lock_guard lock(mutex_);
    status_.progress.reset();
    status_.staged = staged;
    if (offer) {
        status_.offer = *std::move(offer);
    } else {
        status_.error = offer.error();
    }
}

UpdateActionResult<> SharedUpdateState::abandon() {
    const std::lock_guard lock(mutex_);
    MARL_TRY(require_staying());
    abandon_update(context_.app_folder);
    status_.staged.reset();
    return {};
}

UpdateActionResult<std::string> SharedUpdateState::hand_over_to_relay(bool job_active) {
    std::unique_lock lock(mutex_);
    MARL_TRY(require_staying());
    if (job_active)
        return refuse_restart(false, {"une construction tourne : redémarre quand elle sera finie", "travail"});
    if (status_.progress) return refuse_restart(false, {"le téléchargement n'est pas fini", "en-cours"});

    // Makes require_staying refuse downloads, abandons and second restarts while the mutex is free
    // for the slow steps.
    status_.restarting = true;
    lock.unlock();
    const auto staged = staged_update();
    // With nothing staged, the relay is not started and the result is an empty success, so the
    // test of staged below must come before that of started.
    const auto started = staged ? start_relay(context_, RelayAction::Poser, "", relaunch_args_) : UpdateResult<>();
    lock.lock();
    status_.restarting = false;

    if (!staged) return refuse_restart(false, {"aucune mise à jour téléchargée", "rien"});
    if (!started) return refuse_restart(true, started.error());
    // Never cleared: from here on, checks are skipped and the other actions refused until the
    // process ends.
    status_.closing = true;
    return staged->version;
}

UpdateActionResult<> SharedUpdateState::require_staying() const {
    if (!status_.restarting && !status_.closing) return {};
    return std::unexpected(UpdateRefusal{false, "Stagewright se ferme pour se mettre à jour"});
}

std::unexpected<UpdateRefusal> SharedUpdateState::refuse_restart(bool failed, UpdateError error) {
    // Stored as well as returned, so the refusal also shows in the next state answer. The message
    // is then read from the status, because the argument has been moved from.
    status_.error = std::move(error);
    return std::unexpected(UpdateRefusal{failed, status_.error->message});
}

}  // namespace brix::app

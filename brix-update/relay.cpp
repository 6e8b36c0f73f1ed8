/*
 * Carries out one switch or roll-back in a process apart from the application. Both directions
 * first decide whether there is anything to do, answer the launcher with one printed line, then
 * wait for the application's lock before touching its files. The lock stays in `lock_` during the
 * change and is released just before the application is started again, so a later roll-back has to
 * take it anew. The journal file is the shared sign of an unconfirmed switch: it blocks a second
 * one, and its disappearance tells the relay that the new version has started well.
 */
#include "brix-update/relay.hpp"

#include "brix-update/check.hpp"
#include "brix-update/switch.hpp"
#include "brix-update/trial.hpp"
#include "marl-base/platform/process.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

constexpr uint64_t max_log_bytes = 262144;
constexpr double app_close_wait_s = 180;
constexpr double confirmation_wait_s = 180;
constexpr double confirmation_poll_s = 0.3;
constexpr double roll_back_lock_wait_s = 30;

struct PlannedSwitch {
    SwitchJournal journal;
    UpdateEnvelope envelope;
};

// Windows reports crashes as large unsigned codes, negative as an int: -1073741819 is shown as
// 0xc0000005, the form people look up.
std::string exit_status_text(int code) {
    return code < 0 ? format("exit code: 0x{:x}", static_cast<uint32_t>(code)) : format("exit code: {}", code);
}

class Relay {
public:
    Relay(const UpdateContext& context, const RelayCall& call)
        : context_(context), folder_(context.app_folder), call_(call) {
        // The log is dropped whole once past the limit, before this run's first line; a missing
        // file counts as size 0.
        if (file_info(folder_.log_file()).value_or(FileInfo()).size > max_log_bytes)
            folder_.discard({folder_.log_file()});
        log_relay(
            format("relais {} : {}", call.action == RelayAction::Poser ? "Poser" : "Revenir", path_text(folder_.root)));
    }

    // A failed check returns before the lock is asked for, so the application keeps running and
    // its files are untouched. A failed apply is recorded and the application started again. A
    // program that can't be started at all is treated like one that stops early: the switch is
    // rolled back.
    bool place() {
        const auto planned = check_update();
        if (!planned) return refuse_call(planned.error());
        if (!take_over()) return false;

        const SwitchJournal& journal = planned->journal;
        if (const auto applied = apply_switch(folder_, journal, planned->envelope); !applied) {
            log_relay("pose refusée, tout est défait : " + applied.error().message);
            record_failure(folder_, journal, applied.error().message);
            relaunch_app();
            return false;
        }
        begin_trial(folder_, journal);
        log_relay(format("version {} posée ({} fichier(s)), premier démarrage", journal.vers, journal.entrees.size()));
        auto app = relaunch_app();
        return app ? watch_first_start(*app) : roll_back_and_relaunch("la nouvelle version ne se lance pas");
    }

    bool go_back() {
        if (!switch_is_pending()) return refuse_call({"rien à défaire", "relais"});
        if (!take_over()) return false;
        // Read only once the lock is held, when the application has ended and no longer changes
        // the folder.
        if (const auto journal = read_switch_journal(folder_); !journal) return set_journal_aside(journal.error());

        const auto done = roll_back_switch(folder_, call_.reason);
        log_relay("retour à l'ancienne version : " + (done ? "fait" : done.error().message));
        // Never from a folder that is half put back: the application would only send us here again.
        if (done) relaunch_app();
        return done.has_value();
    }

private:
    void log_relay(std::string_view message) const {
        // Opened anew for each line, and failures are ignored: a log that can't be written must
        // not stop a switch halfway.
        if (auto log = File::append(folder_.log_file())) {
            std::ignore = log->write(as_bytes(format("{} {}\n", unix_seconds(), message)));
        }
    }

    [[nodiscard]] bool switch_is_pending() const { return file_info(folder_.journal_file()).has_value(); }

    [[nodiscard]] UpdateResult<PlannedSwitch> check_update() const {
        MARL_TRY(const StagedUpdate staged, check_staged_update(context_));
        // A second switch would empty the backups of the first.
        if (switch_is_pending()) return update_error("relais", "la mise à jour précédente n'est pas encore confirmée");
        MARL_TRY(const SwitchJournal journal, plan_switch(context_, staged.manifest));
        // The staged copies are compared before the ready line, so a damaged one is refused while
        // the application is still open.
        if (const SwitchEntry* entry = first_bad_copy(folder_, journal)) {
            return error_about("empreinte", "{} : copie altérée", entry->chemin);
        }
        return PlannedSwitch{journal, staged.envelope};
    }

    bool refuse_call(const UpdateError& error) const {
        log_relay("refus : " + error.message);
        // The launcher reads up to the first newline, so a message of several lines would arrive
        // cut short.
        println("{}{}", relay_refusal, replace_all(replace_all(error.message, "\r", " "), "\n", " "));
        return false;
    }

    bool lock_folder(double wait_s, std::string_view otherwise) {
        auto lock = folder_.take_app_lock(wait_s);
        if (lock) {
            lock_ = *std::move(lock);
        } else {
            log_relay(otherwise);
        }
        return lock_.has_value();
    }

    /// Tells the application to end, and waits until it has.
    bool take_over() {
        // Must come before the wait: the application ends only after reading this line, and the
        // lock comes free only after it ends.
        println("{}", relay_ready);
        return lock_folder(app_close_wait_s, "l'app ne s'est pas fermée : rien n'est posé");
    }

    /// Hands the lock over, unless the program is not the one that the installed manifest vouches for.
    std::optional<Process> relaunch_app() {
        // Released first, since the application started below needs the lock for itself.
        lock_.reset();
        const Path program = folder_.root / to_path(context_.exe_name);
        const auto installed = read_installed_envelope(context_);
        const ManifestFile* listed = installed ? installed->find(context_.exe_name) : nullptr;
        // With no readable installed manifest, or none that lists the program, there is nothing to
        // compare and the start goes ahead.
        if (listed && !file_matches(program, listed->content)) {
            log_relay("exécutable non conforme au manifeste installé : pas de relance");
            return std::nullopt;
        }
        auto app = Process::start({program, call_.relaunch_args, {}, folder_.root}, Process::Mode::Detached);
        if (app) return *std::move(app);
        log_relay("relance impossible : " + app.error().text());
        return std::nullopt;
    }

    /// The new version confirms itself by deleting the journal.
    bool watch_first_start(Process& app) {
        for (double waited_s = 0; waited_s < confirmation_wait_s; waited_s += confirmation_poll_s) {
            // The exit is polled before the journal is looked at. The other way round, a program
            // that confirmed and ended between the two looks would be taken for a failed start and
            // rolled back.
            const std::optional<int> exit_code = app.try_wait().value_or(std::nullopt);
            if (!switch_is_pending()) {
                log_relay("premier démarrage confirmé");
                return true;
            }
            if (exit_code) {
                return roll_back_and_relaunch(
                    format("la nouvelle version s'est arrêtée au démarrage ({})", exit_status_text(*exit_code)));
            }
            folder_.clock->wait(confirmation_poll_s);
        }
        // Still running but unconfirmed counts as success here; the journal stays, so the switch
        // remains pending for later starts.
        log_relay("pas de confirmation en 3 min : l'app tourne, les lancements suivants décideront");
        return true;
    }

    /// A journal that undoes nothing would make every later start ask for a roll-back again. Kept under another
    /// name, it leaves the next start a normal one, and itself to whoever wants to know what the switch was.
    bool set_journal_aside(const UpdateError& unreadable) {
        const Path aside = folder_.unreadable_journal_file();
        if (const auto moved = folder_.rename_with_retries(folder_.journal_file(), aside); !moved) {
            log_relay(
                format("{} ; le journal ne peut être mis de côté : {}", unreadable.message, moved.error().message));
            return false;
        }
        log_relay(format("retour impossible, journal mis de côté dans {} : {}", path_text(aside.filename()),
                         unreadable.message));
        relaunch_app();
        return false;
    }

    // Takes the lock again because relaunch_app gave it up. If another instance holds it past the
    // wait, nothing is changed and the journal stays.
    bool roll_back_and_relaunch(std::string_view reason) {
        if (!lock_folder(roll_back_lock_wait_s, "verrou tenu : retour remis au prochain lancement")) return false;
        const bool done = roll_back_switch(folder_, reason).has_value();
        log_relay(format("{} : retour à l'ancienne version {}", reason, done ? "fait" : "impossible"));
        if (done) relaunch_app();
        return done;
    }

    // References only: the context and the call must outlive the relay, as they do in run_relay.
    const UpdateContext& context_;
    const AppFolder& folder_;
    const RelayCall& call_;
    std::optional<File> lock_;
};

}  // namespace

bool run_relay(const UpdateContext& context, const RelayCall& call) {
    Relay relay(context, call);
    return call.action == RelayAction::Poser ? relay.place() : relay.go_back();
}

}  // namespace brix::update

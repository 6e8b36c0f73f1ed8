/*
 * Settles what an earlier switch left behind, then builds the shared update state and starts its
 * periodic check. Before that state exists, a build without updates gives null, a lock that cannot
 * be had gives an error text, and a failed trial hands over to the relay.
 */
#include "brix-app/maj/startup.hpp"

#include <cstdlib>
#include <thread>

#include "brix-app/maj/build_settings.hpp"
#include "brix-update/relay_launch.hpp"
#include "brix-update/trial.hpp"
#include "marl-base/platform/system.hpp"

namespace brix::app {
namespace {

using namespace update;

constexpr double lock_wait_s = 60;
constexpr double first_check_delay_s = 5;
constexpr double check_interval_s = 3600;

[[noreturn]] void update_check_loop(const std::shared_ptr<SharedUpdateState>& state) {
    // The delay counts from the end of a check: the first starts about 5 s after launch, the next
    // 3600 s after that one returns.
    for (double delay_s = first_check_delay_s;; delay_s = check_interval_s) {
        system_clock().wait(delay_s);
        state->run_update_check();
    }
}

}  // namespace

Result<std::shared_ptr<SharedUpdateState>, std::string> update_startup(std::vector<std::string> relaunch_args) {
    const auto program = own_executable();
    if (!program) return refuse("exécutable : {}", program.error().text());
    UpdateContext context = read_update_channel(build_settings, program->parent_path(), path_text(program->filename()));
    if (!context.has_updates()) return nullptr;

    auto lock = context.app_folder.take_app_lock(lock_wait_s);
    if (!lock) return refuse("{}", lock.error().message);
    context.app_folder.sweep_state_temporaries();
    if (const auto trial = first_start_trial(context.app_folder); !trial) {
        const auto started = start_relay(context, RelayAction::Revenir, trial.error(), relaunch_args);
        if (!started) return refuse("retour à la version précédente : {}", started.error().message);
        println("{} : retour à la version précédente, Stagewright se relance", trial.error());
        // Runs no destructors: the lock goes with the process.
        std::_Exit(0);
    }

    auto state = std::make_shared<SharedUpdateState>(std::move(context), std::move(relaunch_args), *std::move(lock));
    // The loop never returns, so its copy of the pointer keeps the state, and the lock in it,
    // until the process ends.
    std::thread(update_check_loop, state).detach();
    return state;
}

}  // namespace brix::app

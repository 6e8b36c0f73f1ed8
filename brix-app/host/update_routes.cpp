/*
 * Answers the update requests of the page: a bare GET reads the state, and a POST with one segment
 * starts a check, a download, an abandon or a restart. All but the restart answer with the state
 * after the command, while the restart answers first and ends the process shortly after.
 */
#include "brix-app/host/update_routes.hpp"

#include <cstdlib>
#include <thread>

#include "marl-base/clock.hpp"

namespace brix::app {
namespace {

// A body that isn't JSON is read as an empty value, which gives false instead of an error.
bool read_downgrade_flag(std::string_view body) { return parse_json(body).value_or(Json())["ancienne"] == true; }

/// Leaves the answer the time to go out. A job queued meanwhile must not run on while its program is replaced.
[[noreturn]] void exit_after_delay(const std::shared_ptr<JobTable>& jobs) {
    constexpr double delay_s = 0.6;
    system_clock().wait(delay_s);
    jobs->stop_all_jobs();
    std::_Exit(0);
}

ApiResult<Json> post_restart_for_update(SharedUpdateState& state, const std::shared_ptr<JobTable>& jobs) {
    // On refusal the error is returned here, before the exit is scheduled, and the process goes on
    // serving.
    MARL_TRY(const std::string version, state.hand_over_to_relay(jobs->any_job_active()));
    // The thread gets its own copy of the shared pointer, so the job table outlives this request.
    std::thread(exit_after_delay, jobs).detach();
    return Json::object({{"ok", true}, {"version", version}});
}

}  // namespace

ApiResult<Json> update_route(const std::shared_ptr<SharedUpdateState>& update_state,
                             const std::shared_ptr<JobTable>& jobs, const Request& request,
                             std::span<const std::string_view> action) {
    if (!update_state) {
        if (!action.empty()) return api_error(409, "maj", "mises à jour désactivées dans cette version");
        return Json::object({{"actif", false}, {"version", BRIX_VERSION}});
    }
    SharedUpdateState& state = *update_state;
    // Stays empty for a GET or for several segments, so GET "maj/verifier" matches no command and
    // ends as an unknown path.
    const std::string_view posted = request.is_post() && action.size() == 1 ? action.front() : "";
    if (posted == "redemarrer") return post_restart_for_update(state, jobs);

    if (posted == "verifier") {
        state.spawn_update_check();
    } else if (posted == "telecharger") {
        MARL_TRY(state.spawn_update_download(read_downgrade_flag(request.body)));
    } else if (posted == "abandonner") {
        MARL_TRY(state.abandon());
    } else if (!action.empty() || !request.is_get()) {
        return unknown_path_error();
    }
    return state.get_update_state();
}

}  // namespace brix::app

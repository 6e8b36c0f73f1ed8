#pragma once

#include <memory>
#include <mutex>

#include "brix-app/maj/refusal.hpp"
#include "brix-update/download.hpp"
#include "marl-base/json.hpp"

namespace brix::app {

using namespace marl;

/// The self-update of a running Stagewright, shared by the API handlers and by the threads that check and download.
/// Its lock is never held during a transfer or while files are hashed.
class SharedUpdateState : public std::enable_shared_from_this<SharedUpdateState> {
public:
    /// `app_lock` is kept for the life of the process: the relay waits on it.
    SharedUpdateState(update::UpdateContext context, std::vector<std::string> relaunch_args, File app_lock);

    /// What the update screen shows.
    [[nodiscard]] Json get_update_state() const;

    /// The page has reached the server, which proves a new version. Only the first call of a run does anything.
    void on_page_arrived();

    /// Skipped while another check, a download or the closing is under way.
    void run_update_check();
    void spawn_update_check();

    /// Starts nothing when a download already runs.
    [[nodiscard]] UpdateActionResult<> spawn_update_download(bool ancienne);
    [[nodiscard]] UpdateActionResult<> abandon();

    /// Gives the version that the relay is ready to place; the process must then end.
    [[nodiscard]] UpdateActionResult<std::string> hand_over_to_relay(bool job_active);

private:
    struct Staged {
        std::string version;
        bool ancienne = false;
    };

    struct UpdateStatus {
        std::optional<update::DownloadProgress> progress;  ///< for as long as a download runs
        std::optional<update::UpdateOffer> offer;
        std::optional<update::UpdateError> error;
        std::optional<Staged> staged;
        uint64_t last_check_at = 0;
        bool checking = false;
        bool confirmation_done = false;
        bool restarting = false;  ///< the relay is being asked
        bool closing = false;     ///< the relay has accepted
    };

    [[nodiscard]] std::optional<Staged> staged_update() const;
    void download(bool ancienne);

    // Under the lock.
    [[nodiscard]] UpdateActionResult<> require_staying() const;
    [[nodiscard]] std::unexpected<UpdateRefusal> refuse_restart(bool failed, update::UpdateError error);

    const update::UpdateContext context_;
    const std::vector<std::string> relaunch_args_;
    const File app_lock_;
    mutable std::mutex mutex_;
    UpdateStatus status_;
};

}  // namespace brix::app

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "marl-base/file_set.hpp"
#include "marl-base/json.hpp"
#include "marl-base/path.hpp"

namespace brix::app {

/// How many journal lines a job shows: in the job list, and in the state answer and the stage entries.
inline constexpr size_t list_journal_tail = 5;
inline constexpr size_t short_journal_tail = 3;

/// The set of files that a job's `brix` writes into a folder, holding the folder's lock while it runs.
struct JobOutput {
    marl::Path folder;
    marl::FileSet set;
    /// The library held that `folder` lies in, as a stage's folder in it: the job starts only while the library's name
    /// leads there still.
    std::shared_ptr<const marl::Folder> library;
    /// The game's Paks folder, where the game is known: the job starts only while neither `folder` nor the stage folder
    /// that holds it is one of the game's, as a folder of the game mounted there since the job was queued would be.
    std::optional<marl::Path> game_paks;
    /// Which of the job's arguments names `folder`, or a path in it. `brix` is given it as a path into the folder held
    /// since the job's check, or into the stage folder around it while it is not made yet: whatever the names lead to
    /// by the time `brix` opens them, it writes into the folder that was checked.
    std::optional<size_t> argument;
};

/// One run of `brix`.
struct JobSpec {
    std::string speciale;
    std::string titre;
    std::vector<std::string> command_args;
    std::vector<std::pair<std::string, std::string>> env_pairs;
    std::string_view type;  ///< "route" or "construction"
    bool wrapped = false;   ///< whether the words of BRIX_JOB_WRAP go before it
    /// The route job without whose success this one must not run.
    std::optional<uint32_t> waits_for;
    /// When the job is stopped or fails, what its run left of the set is finished or undone, as the next `brix` run
    /// into the folder would: unless a `brix` holds the folder, such as one that refused this job's, for only the
    /// holder of the lock may touch the set.
    std::optional<JobOutput> output;
    /// The stage's lock (`lock_stage`), which the jobs that one request queues hold together from the request to
    /// their end: meanwhile the stage is busy for every app on the library, as it is for this one while the job waits
    /// or runs. Let go of outside the queue's lock.
    std::shared_ptr<marl::File> stage_lock;
};

class BuildHold;

/// The queue of jobs, with the thread that runs them one at a time in order. Safe to use from any thread.
class JobTable {
public:
    JobTable(marl::Path brix_exe, std::vector<std::string> wrapper);
    /// Stops every job and the runner.
    ~JobTable();

    /// Gives the job's id, or nothing for a build while builds are held. Of the finished jobs, only the latest 50 stay.
    std::optional<uint32_t> enqueue_job(JobSpec spec);

    [[nodiscard]] bool any_job_active() const;
    /// Keeps every build out until the hold ends, when no job waits or runs; nothing otherwise. An install takes it,
    /// so that no build replaces a container while it is being copied.
    [[nodiscard]] std::optional<BuildHold> hold_builds();
    /// The newest job of the stage that waits or runs.
    [[nodiscard]] std::optional<marl::Json> active_job_for(std::string_view speciale) const;
    /// Newest first, each with the last `tail` lines of its journal.
    [[nodiscard]] marl::Json list_jobs(size_t tail) const;
    /// With its whole journal.
    [[nodiscard]] std::optional<marl::Json> get_job(uint32_t id) const;

    /// A running job loses its whole process tree. False when the job is unknown or finished.
    bool stop_job(uint32_t id);
    void stop_all_jobs();

private:
    friend class BuildHold;
    struct Queue;
    std::unique_ptr<Queue> queue_;
};

class BuildHold {
public:
    BuildHold(BuildHold&& other) noexcept : table_(std::exchange(other.table_, nullptr)) {}
    BuildHold& operator=(BuildHold&&) = delete;
    ~BuildHold();

private:
    friend class JobTable;
    explicit BuildHold(JobTable& table) : table_(&table) {}
    JobTable* table_;
};

[[nodiscard]] std::vector<std::string> split_job_wrap(std::string_view text);

}  // namespace brix::app

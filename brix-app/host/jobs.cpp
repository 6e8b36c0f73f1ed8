#include "brix-app/host/jobs.hpp"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "brix-app/host/journal.hpp"
#include "brix-app/library/leftovers.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

using namespace marl;

constexpr ptrdiff_t max_finished_jobs = 50;

enum class JobState : uint8_t { Waiting, Running, Done, Failed, Stopped };
constexpr std::string_view state_names[] = {"attente", "en-cours", "fini", "echec", "arrete"};

struct Job : JobSpec {
    uint32_t id = 0;
    JobState etat = JobState::Waiting;
    uint64_t cree = 0;
    std::optional<uint64_t> debut;
    std::optional<uint64_t> fin;
    std::optional<int> code;
    const Process* process = nullptr;  ///< while it runs
    bool stop_requested = false;
    bool preparing = false;  ///< waiting still, while the runner makes its folders ready
    Journal journal;

    [[nodiscard]] bool is_active() const { return etat < JobState::Done; }
};

Json job_to_json(const Job& job, size_t tail) {
    const auto step = job_progress(job.journal);
    const auto first_shown = job.journal.end() - static_cast<ptrdiff_t>(std::min(tail, job.journal.size()));
    return Json::object({
        {"id", job.id},
        {"type", job.type},
        {"speciale", job.speciale},
        {"titre", job.titre},
        {"etat", state_names[std::to_underlying(job.etat)]},
        {"cree", job.cree},
        {"debut", job.debut},
        {"fin", job.fin},
        {"code", job.code},
        {"lignes", job.journal.size()},
        {"etape", step ? Json::object({{"n", step->n}, {"de", step->de}, {"nom", step->nom}}) : Json()},
        {"journal", Json::Array(first_shown, job.journal.end())},
    });
}

/// What may have come at the job's folders since it was queued: a link, another library at the library's name, or a
/// folder of the game mounted there.
IoResult<> refuse_moved_output(const JobOutput& output) {
    if (output.library) MARL_TRY(refuse_moved_library(output.folder.parent_path().parent_path(), *output.library));
    MARL_TRY(refuse_linked_output(output.folder));
    if (!output.game_paks) return {};
    return refuse_in_game({output.folder.parent_path(), output.folder}, *output.game_paks);
}

/// `argument`, which names the job's output folder or a path in it, as a path into the folder that `held` holds, handed
/// to the child of `command`. The folder stood or was made for the job: `brix` never makes it by a name.
IoResult<> hand_output(Command& command, std::string& argument, const JobOutput& output, const OutputFolders& held) {
    const std::string folder = path_text(output.folder);
    if (!argument.starts_with(folder)) return {};
    if (held.output) {
        argument = path_text(hand_folder_to_child(command, *held.output)) + argument.substr(folder.size());
        return {};
    }
    // Something came at a name since the check: a link, or a folder that is not the one held.
    MARL_TRY(refuse_linked_output(output.folder));
    return std::unexpected(moved_folder_error(held.stage ? output.folder : output.folder.parent_path()));
}

}  // namespace

struct JobTable::Queue {
    Path brix_exe;
    std::vector<std::string> wrapper;

    std::mutex mutex;
    std::condition_variable work_came;
    std::list<Job> jobs;  ///< oldest first; an active job keeps its address
    uint32_t next_id = 0;
    bool closing = false;  ///< the runner takes no more jobs
    bool builds_held = false;
    std::thread runner;

    Job* find(auto is_wanted) {
        const auto job = std::ranges::find_if(jobs, is_wanted);
        return job == jobs.end() ? nullptr : &*job;
    }

    Job* with_id(uint32_t id) {
        return find([&](const Job& job) { return job.id == id; });
    }

    void finish(Job& job, JobState state) {
        job.etat = state;
        job.fin = unix_seconds();
        job.process = nullptr;
        if (state != JobState::Done) return;
        for (Job& other : jobs) {
            if (other.waits_for == job.id) other.waits_for.reset();
        }
    }

    /// The stage's lock of a waiting job goes into `released`, to be let go of once the queue's lock is.
    bool stop(Job& job, std::vector<std::shared_ptr<File>>& released) {
        if (!job.is_active()) return false;
        // One that the runner makes ready is ended by the runner, which holds its folders.
        if (job.etat == JobState::Waiting && !job.preparing) {
            released.push_back(std::move(job.stage_lock));
            finish(job, JobState::Stopped);
        }
        if (job.process) job.process->kill_tree();
        job.stop_requested = true;
        return true;
    }

    void forget_oldest_finished() {
        ptrdiff_t extra = std::ranges::count(jobs, false, &Job::is_active) - max_finished_jobs;
        jobs.remove_if([&](const Job& job) { return !job.is_active() && extra-- > 0; });
    }

    /// With the argument that names the job's output folder leading to the folder held.
    [[nodiscard]] TextResult<Command> command_of(const Job& job, const OutputFolders& held) const {
        Command command{.program = brix_exe, .environment = job.env_pairs};
        if (job.wrapped && !wrapper.empty()) {
            command.program = to_path(wrapper.front());
            command.arguments.assign(wrapper.begin() + 1, wrapper.end());
            command.arguments.push_back(path_text(brix_exe));
        }
        std::vector<std::string> arguments = job.command_args;
        if (job.output && job.output->argument && *job.output->argument < arguments.size()) {
            if (auto handed = hand_output(command, arguments[*job.output->argument], *job.output, held); !handed) {
                return refuse("{}", handed.error().text());
            }
        }
        command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
        return command;
    }

    [[nodiscard]] static TextResult<Process> launch(const Command& command) {
        auto process = Process::start(command);
        if (!process) return refuse("{}", process.error().text());
        return *std::move(process);
    }

    /// Returns once both pipes have ended, so that a finished job has all its lines.
    void copy_output(Process& process, const Command& command, Job& job) try {
        const auto copy = [&](Pipe& pipe) {
            read_output_lines(pipe, command, [&](std::string line) {
                const std::lock_guard lock(mutex);
                append_line(job.journal, std::move(line));
            });
        };
        const std::jthread error_reader(copy, std::ref(process.errors));
        copy(process.output);
    } catch (const std::system_error&) {
        process.kill_tree();  // with nobody reading, it would block for ever
    }

    /// What is made ready for a job's `brix` before it starts: its folders looked at again, made and held, and its
    /// command, which points at the folders held that it hands over: it stays where it is made.
    struct Prepared {
        OutputFolders held;
        TextResult<Command> command = refuse("");
    };

    /// Without the queue's lock, as every look at the disk for a job is: a slow or hung mount there holds up no request
    /// that lists the jobs. Reads only what no other thread changes of a running job.
    void prepare(const Job& job, Prepared& into) const {
        if (const auto linked = job.output ? refuse_moved_output(*job.output) : IoResult<>(); !linked) {
            into.command = refuse("{}", linked.error().text());
            return;
        }
        OutputFolders& held = into.held;
        if (job.output) held = output_folders(job.output->folder, job.output->set);
        // The output folder that does not stand yet is made here, in the stage folder held, rather than by `brix`.
        const auto ready = [&]() -> IoResult<> {
            if (!job.output) return {};
            // The stage folder held is judged before anything is made in it, and the output folder once held.
            MARL_TRY(refuse_foreign_held(job.output->folder, held, job.output->game_paks));
            MARL_TRY(make_output_folder(job.output->folder, held));
            return refuse_foreign_held(job.output->folder, held, job.output->game_paks);
        }();
        into.command = ready ? command_of(job, held) : refuse("{}", ready.error().text());
    }

    /// What a run left once its `brix` has ended as `state`: the state that the job ends in, and the line that says why
    /// it changed, if it did.
    static std::pair<JobState, std::optional<std::string>> settle(const Job& job, OutputFolders& held, JobState state) {
        auto kept = job.output ? refuse_changed_output(job.output->folder, held) : IoResult<>();
        if (kept && job.output && state == JobState::Done) {
            kept = refuse_unwritten_set(job.output->folder, held, job.output->set);
        }
        std::optional<std::string> why;
        if (!kept) {
            why = kept.error().text();
            if (state == JobState::Done) state = JobState::Failed;
        }
        // What stands behind a link, or in a folder that came meanwhile, is no run's of ours.
        if (state != JobState::Done && job.output && kept) recover_unless_held(job.output->folder, job.output->set);
        if (state != JobState::Done) remove_made_output(held);
        return {state, std::move(why)};
    }

    /// Ends the job with `line` in its journal, once the stage is let go of and, where `held` is given, the output
    /// folder made for it taken away, both without the queue's lock.
    void refuse_start(Job& job, std::unique_lock<std::mutex>& lock, std::string line, JobState state,
                      OutputFolders* held = nullptr) {
        std::shared_ptr<File> stage_lock = std::move(job.stage_lock);
        lock.unlock();
        if (held) remove_made_output(*held);
        stage_lock.reset();
        lock.lock();
        if (!line.empty()) append_line(job.journal, std::move(line));
        finish(job, state);
    }

    static void begin(Job& job) {
        job.etat = JobState::Running;
        job.debut = unix_seconds();
        append_line(job.journal, "$ brix " + join(job.command_args, " "));
    }

    /// The queue's lock is let go of while the job's folders are made ready and settled, and while its process runs.
    /// The job waits still while they are made ready, so that a running job's folders are ready, and it is held from
    /// then until its process is on record, so that a stop finds either a job that has not started or something to
    /// kill.
    void run(Job& job, std::unique_lock<std::mutex>& lock) {
        if (job.waits_for) {
            begin(job);
            return refuse_start(job, lock, "lancement impossible : la route n'est pas encore tirée", JobState::Failed);
        }
        job.preparing = true;
        lock.unlock();
        Prepared prepared;
        prepare(job, prepared);
        lock.lock();
        job.preparing = false;
        // Stopped while it was made ready: it never starts.
        if (job.stop_requested) return refuse_start(job, lock, "", JobState::Stopped, &prepared.held);
        begin(job);
        if (!prepared.command) {
            return refuse_start(job, lock, "lancement impossible : " + prepared.command.error(), JobState::Failed,
                                &prepared.held);
        }
        auto process = launch(*prepared.command);
        if (!process) {
            return refuse_start(job, lock, "lancement impossible : " + process.error(), JobState::Failed,
                                &prepared.held);
        }
        job.process = &*process;

        lock.unlock();
        copy_output(*process, *prepared.command, job);
        const auto code = process->wait();
        lock.lock();

        if (code) job.code = *code;
        job.process = nullptr;  // ended: a stop from now on kills nothing
        const JobState ended = job.stop_requested ? JobState::Stopped
                               : job.code == 0    ? JobState::Done
                                                  : JobState::Failed;
        std::shared_ptr<File> stage_lock = std::move(job.stage_lock);
        lock.unlock();
        auto [state, why] = settle(job, prepared.held, ended);
        stage_lock.reset();
        lock.lock();
        if (why) append_line(job.journal, *std::move(why));
        finish(job, state);
    }

    void job_runner() {
        const auto first_waiting = [&] { return find([](const Job& job) { return job.etat == JobState::Waiting; }); };
        std::unique_lock lock(mutex);
        for (;;) {
            work_came.wait(lock, [&] { return closing || first_waiting(); });
            if (closing) return;
            run(*first_waiting(), lock);
        }
    }

    /// A flag under the queue's own lock: under Wine the wake-up of a stop token can go missing, and the close would
    /// then wait for ever.
    void close() {
        {
            const std::lock_guard lock(mutex);
            closing = true;
        }
        work_came.notify_all();
        runner.join();
    }
};

JobTable::JobTable(Path brix_exe, std::vector<std::string> wrapper)
    : queue_(new Queue{std::move(brix_exe), std::move(wrapper)}) {
    queue_->runner = std::thread([queue = queue_.get()] { queue->job_runner(); });
}

JobTable::~JobTable() {
    stop_all_jobs();
    queue_->close();
}

std::optional<uint32_t> JobTable::enqueue_job(JobSpec spec) {
    const std::lock_guard lock(queue_->mutex);
    if (queue_->builds_held && spec.type == "construction") return std::nullopt;
    const Job* awaited = spec.waits_for ? queue_->with_id(*spec.waits_for) : nullptr;
    if (awaited && awaited->etat == JobState::Done) spec.waits_for.reset();
    queue_->jobs.push_back({std::move(spec), ++queue_->next_id, JobState::Waiting, unix_seconds()});
    queue_->forget_oldest_finished();
    queue_->work_came.notify_all();
    return queue_->next_id;
}

bool JobTable::any_job_active() const {
    const std::lock_guard lock(queue_->mutex);
    return queue_->find(&Job::is_active) != nullptr;
}

std::optional<BuildHold> JobTable::hold_builds() {
    const std::lock_guard lock(queue_->mutex);
    if (queue_->builds_held || queue_->find(&Job::is_active)) return std::nullopt;
    queue_->builds_held = true;
    return BuildHold(*this);
}

BuildHold::~BuildHold() {
    if (!table_) return;
    const std::lock_guard lock(table_->queue_->mutex);
    table_->queue_->builds_held = false;
}

std::optional<Json> JobTable::active_job_for(std::string_view speciale) const {
    const std::lock_guard lock(queue_->mutex);
    for (auto job = queue_->jobs.rbegin(); job != queue_->jobs.rend(); ++job) {
        if (job->is_active() && job->speciale == speciale) return job_to_json(*job, short_journal_tail);
    }
    return std::nullopt;
}

Json JobTable::list_jobs(size_t tail) const {
    const std::lock_guard lock(queue_->mutex);
    Json list = Json::array();
    for (auto job = queue_->jobs.rbegin(); job != queue_->jobs.rend(); ++job) list.push(job_to_json(*job, tail));
    return list;
}

std::optional<Json> JobTable::get_job(uint32_t id) const {
    const std::lock_guard lock(queue_->mutex);
    const Job* job = queue_->with_id(id);
    if (!job) return std::nullopt;
    return job_to_json(*job, max_journal_lines);
}

bool JobTable::stop_job(uint32_t id) {
    std::vector<std::shared_ptr<File>> released;  // let go of after the queue's lock
    const std::lock_guard lock(queue_->mutex);
    Job* job = queue_->with_id(id);
    return job && queue_->stop(*job, released);
}

void JobTable::stop_all_jobs() {
    std::vector<std::shared_ptr<File>> released;
    const std::lock_guard lock(queue_->mutex);
    for (Job& job : queue_->jobs) queue_->stop(job, released);
}

std::vector<std::string> split_job_wrap(std::string_view text) {
    const auto words = split_words(text);
    return {words.begin(), words.end()};
}

}  // namespace brix::app

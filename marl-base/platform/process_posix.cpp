#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "marl-base/format.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/posix.hpp"
#include "marl-base/platform/process.hpp"
#include "marl-base/platform/system.hpp"

namespace marl {
namespace {

/// The descriptor at which a child finds its lifeline, the first after the standard streams.
constexpr int lifeline_descriptor = STDERR_FILENO + 1;
/// The folders handed to a child follow, in the order they were handed.
constexpr int first_handed_descriptor = lifeline_descriptor + 1;

/// How the child starts. A process group of its own lets one signal reach all that it starts.
struct SpawnSettings {
    posix_spawn_file_actions_t files{};
    posix_spawnattr_t attributes{};

    explicit SpawnSettings(bool own_group) {
        posix_spawn_file_actions_init(&files);
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigaddset(&signals, SIGPIPE);
        sigaddset(&signals, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | (own_group ? POSIX_SPAWN_SETPGROUP : 0));
    }
    SpawnSettings(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
    }

    void to_null_device(int stream) { posix_spawn_file_actions_addopen(&files, stream, "/dev/null", O_RDWR, 0); }

    /// Gives the writing end, to be closed once the child has its copy.
    IoResult<Handle> to_pipe(int stream, Pipe& reader) {
        int ends[2];
        MARL_TRY(checked(::pipe2(ends, O_CLOEXEC)));
        reader = Pipe(Handle(ends[0]));
        posix_spawn_file_actions_adddup2(&files, ends[1], stream);
        return Handle(ends[1]);
    }

    /// Gives the child `folder` at `descriptor`, through a copy to be closed once the child has its own. The copy lies
    /// above every descriptor that the child is given, so that no earlier step of the child's replaces it first, and is
    /// closed in every other child that starts meanwhile.
    IoResult<Handle> to_folder(const Folder& folder, int descriptor, int above) {
        Handle copy(::fcntl(static_cast<int>(folder.handle().get()), F_DUPFD_CLOEXEC, above));
        if (!copy) return last_error();
        posix_spawn_file_actions_adddup2(&files, static_cast<int>(copy.get()), descriptor);
        return copy;
    }

    /// Gives the reading end, to be closed once the child has its copy, and keeps the writing end in `lifeline`: only
    /// this process holds it, so the child reads the end of the pipe when this process ends, however it ends.
    IoResult<Handle> to_lifeline(Handle& lifeline) {
        int ends[2];
        MARL_TRY(checked(::pipe2(ends, O_CLOEXEC)));
        lifeline = Handle(ends[1]);
        posix_spawn_file_actions_adddup2(&files, ends[0], lifeline_descriptor);
        return Handle(ends[0]);
    }
};

std::vector<std::string> child_environment(const Command& command, bool with_lifeline) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    // Ours, if we were given one, is not our child's.
    const std::string lifeline = std::string(lifeline_variable) + '=';
    std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(lifeline); });
    if (with_lifeline) entries.push_back(lifeline + std::to_string(lifeline_descriptor));
    for (const auto& [name, value] : command.environment) {
        const std::string start = name + '=';
        std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(start); });
        entries.push_back(start + value);
    }
    return entries;
}

std::vector<char*> c_list(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

IoResult<std::optional<int>> reap(uint32_t id, int options) {
    int status = 0;
    const pid_t ended = uninterrupted([&] { return ::waitpid(static_cast<pid_t>(id), &status, options); });
    if (ended < 0) return last_error();
    if (ended == 0) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

size_t Pipe::read(std::span<uint8_t> into) {
    const ssize_t got =
        uninterrupted([&] { return ::read(static_cast<int>(handle_.get()), into.data(), into.size()); });
    return got > 0 ? static_cast<size_t>(got) : 0;
}

IoResult<Process> Process::start(const Command& command, Mode mode) {
    std::vector<std::string> words = command.arguments;
    words.insert(words.begin(), command.program.native());
    if (std::ranges::any_of(words, [](const std::string& word) { return word.contains('\0'); })) {
        return last_error(EINVAL);
    }
    // As the job object does on Windows: the children that are ours alone end with us.
    const bool ends_with_us = mode == Mode::Piped || mode == Mode::Attached;
    std::vector<std::string> variables = child_environment(command, ends_with_us);

    Process process;
    SpawnSettings settings(mode != Mode::Attached);
    Handle child_ends[3];
    settings.to_null_device(STDIN_FILENO);
    if (mode != Mode::Detached) {
        MARL_TRY(child_ends[0], settings.to_pipe(STDOUT_FILENO, process.output));
        MARL_TRY(child_ends[1], settings.to_pipe(STDERR_FILENO, process.errors));
    } else {
        settings.to_null_device(STDOUT_FILENO);
        settings.to_null_device(STDERR_FILENO);
    }
    if (ends_with_us) {
        MARL_TRY(child_ends[2], settings.to_lifeline(process.lifeline_));
    }
    const int handed = static_cast<int>(command.handed.size());
    const int first_free = first_handed_descriptor + handed;
    // Without a lifeline the null device takes its place, so that nothing else of ours is left there.
    if (handed > 0 && !ends_with_us) settings.to_null_device(lifeline_descriptor);
    std::vector<Handle> folder_copies;
    for (int i = 0; i < handed; ++i) {
        MARL_TRY(Handle copy, settings.to_folder(*command.handed[i].folder, first_handed_descriptor + i, first_free));
        folder_copies.push_back(std::move(copy));
    }
    posix_spawn_file_actions_addclosefrom_np(&settings.files,
                                             handed > 0 || ends_with_us ? first_free : lifeline_descriptor);
    if (!command.folder.empty()) posix_spawn_file_actions_addchdir_np(&settings.files, command.folder.c_str());

    pid_t id = 0;
    const int error = ::posix_spawnp(&id, command.program.c_str(), &settings.files, &settings.attributes,
                                     c_list(words).data(), c_list(variables).data());
    if (error != 0) return last_error(error);
    process.id_ = static_cast<uint32_t>(id);
    return process;
}

Path hand_folder_to_child(Command& command, const Folder& folder) {
    const std::string path = format("/proc/self/fd/{}", first_handed_descriptor + command.handed.size());
    command.handed.push_back({&folder, path});
    return to_path(path);
}

IoResult<int> Process::wait() {
    if (!exit_code_) {
        MARL_TRY(exit_code_, reap(id_, 0));
    }
    return *exit_code_;
}

IoResult<std::optional<int>> Process::try_wait() {
    if (!exit_code_) {
        MARL_TRY(exit_code_, reap(id_, WNOHANG));
    }
    return exit_code_;
}

void Process::kill_tree() const { ::kill(-static_cast<pid_t>(id_), SIGKILL); }

}  // namespace marl

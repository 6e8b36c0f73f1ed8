#pragma once

#include <optional>
#include <string>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/path.hpp"
#include "marl-base/platform/handle.hpp"
#include "marl-base/result.hpp"

namespace marl {

class Folder;

/// A folder held open that a child is given, and the path by which the child reaches it.
struct HandedFolder {
    const Folder* folder = nullptr;  ///< held by the caller until the child has started
    std::string path;
};

struct Command {
    Path program;  ///< a bare name is looked up on the system's search path
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;  ///< on top of ours
    Path folder;                                                   ///< ours when empty
    std::vector<HandedFolder> handed;                              ///< by `hand_folder_to_child`
};

/// Gives `folder` to the child that `command` starts, and the path by which the child reaches it and what lies in it,
/// for its arguments. On Linux that is the child's own descriptor of the folder, which leads to the very folder held
/// whatever its name, or a parent's, leads to by the time the child opens it; on Windows it is the folder's name, which
/// the hold keeps from being moved. The caller holds `folder` until the child has started.
[[nodiscard]] Path hand_folder_to_child(Command& command, const Folder& folder);

/// `text` as the child would have printed it, had it been given the folders' names: each path that
/// `hand_folder_to_child` gave is named back by the path that its folder was opened by, except within « » on one line,
/// where the programs quote the texts that they are given (a name that holds such a path is no path).
[[nodiscard]] std::string named_back(const Command& command, std::string_view text);

/// The reading end of a child's output.
class Pipe {
public:
    Pipe() = default;
    explicit Pipe(Handle handle) : handle_(std::move(handle)) {}

    /// Waits for some bytes and gives their count: 0 at the end, or on an error.
    [[nodiscard]] size_t read(std::span<uint8_t> into);
    [[nodiscard]] std::string read_to_end();

private:
    Handle handle_;
};

/// A child process without a console window, reading the null device. It inherits nothing but its two pipes, and in
/// the modes that end it with us, the lifeline that `end_with_parent` watches.
class Process {
public:
    enum class Mode {
        Piped,     ///< `output` and `errors` must be read, or the child blocks; it ends with this object
        Attached,  ///< the same, but part of our own tree: what ends that ends the child, and `kill_tree` is not for it
        Detached,  ///< its output is dropped, and it may outlive us
        Outliving,  ///< piped, and it may outlive us, as a program that takes over from ours must
    };

    [[nodiscard]] static IoResult<Process> start(const Command& command, Mode mode = Mode::Piped);

    [[nodiscard]] uint32_t id() const { return id_; }

    /// The exit code; 128 plus the signal for a process ended by one.
    [[nodiscard]] IoResult<int> wait();
    /// None while the process runs.
    [[nodiscard]] IoResult<std::optional<int>> try_wait();

    /// Ends the process and all that it started. Another thread may be in `wait`.
    void kill_tree() const;

    Pipe output;
    Pipe errors;

private:
    Process() = default;

    uint32_t id_ = 0;
    Handle process_;   ///< Windows only
    Handle job_;       ///< Windows only: closing it ends the child
    Handle lifeline_;  ///< elsewhere: closing it ends a child that watches it
    std::optional<int> exit_code_;
};

struct Finished {
    int code = 0;
    std::string output;
    std::string errors;
};

/// Runs a command to its end.
[[nodiscard]] IoResult<Finished> run_process(const Command& command);
/// The same for at most `limit_s` seconds, after which its whole tree is ended and the result is
/// `std::errc::timed_out`.
[[nodiscard]] IoResult<Finished> run_process(const Command& command, double limit_s);

}  // namespace marl

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/path.hpp"
#include "marl-base/platform/handle.hpp"
#include "marl-base/result.hpp"

namespace marl {

struct Command {
    Path program;  ///< a bare name is looked up on the system's search path
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;  ///< on top of ours
    Path folder;                                                   ///< ours when empty
};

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

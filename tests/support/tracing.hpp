#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "marl-base/platform/process.hpp"

// The system-call tracer of the kill sweeps: a sweep counts its points in a run traced without a kill, then kills at
// each of them in turn, and fails where a run ends before a point counted.

namespace marl::test {

/// Starts strace with `options` on the running process `id`, and gives it once every thread of the process is traced;
/// the threads that it starts later are traced from their start. Throws when the tracer never gets there.
[[nodiscard]] Process attach_tracer(uint32_t id, std::vector<std::string> options);

/// The command on one processor of those that this process may use, another each time in turn. Its threads then run
/// one at a time, and a program that starts as many workers as it has processors makes all its calls on one thread,
/// where the tracer counts every point of a call in every run.
[[nodiscard]] Command on_one_processor(Command command);

/// The most calls of `call` that one thread made in a log of strace -f: the tracer counts the calls of each thread
/// apart, so this is the last point at which it can stop or kill the traced program.
[[nodiscard]] uint64_t most_calls_of_one_thread(std::string_view log, std::string_view call);

}  // namespace marl::test

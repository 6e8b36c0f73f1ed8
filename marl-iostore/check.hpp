#pragma once

#include <functional>
#include <thread>

#include "marl-iostore/container.hpp"

namespace marl::iostore {

struct CheckReport {
    uint64_t bytes_read = 0;
    std::vector<std::string> errors;  ///< "chunk id : reason", in the order of the table, then "file path : reason".
};

/// Runs its argument on a new thread, or throws as `std::jthread` does.
using StartThread = std::function<std::jthread(std::function<void()>)>;

[[nodiscard]] std::jthread start_thread(std::function<void()> body);

/// Reads and verifies every chunk, on one thread a processor, and the table as its readers take it: the first container
/// header must read as one, no id may stand twice, and each file path must be one that a directory index is built
/// with, leading to an entry. Bad chunks are reported, not an error; the error is a worker that could not start or did
/// not finish, since the report would then vouch for chunks that nobody read.
[[nodiscard]] Result<CheckReport> check_chunks(const Container& container, const StartThread& start = start_thread);

}  // namespace marl::iostore

#pragma once

#include <functional>

#include "brix-update/agent.hpp"

namespace brix::update {

/// Completes the file `partial` to `size` bytes from `address`, going on from what it already holds, and tells
/// `on_progress` how many that is. What came before a cut stays for the next call. The content is not checked here.
[[nodiscard]] UpdateResult<> download_file(UpdateAgent& agent, const std::string& address, const Path& partial,
                                           uint64_t size, const std::function<void(uint64_t)>& on_progress);

}  // namespace brix::update

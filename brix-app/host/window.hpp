#pragma once

#include <string>
#include <string_view>

#include "brix-app/host/jobs.hpp"

namespace brix::app {

/// Shows the page until the user is done with it, then stops the jobs and ends the process. Falls back on the
/// browser where there is no web view. `jobs` is null for the page of another Stagewright. On the main thread only.
[[noreturn]] void open_window(JobTable* jobs, const std::string& address);

/// Tells the user, in their language, why Stagewright cannot start.
void show_start_failure(std::string_view error);

}  // namespace brix::app

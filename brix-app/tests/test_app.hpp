#pragma once

#include "brix-app/host/app_state.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace brix::app {

using namespace marl::test;

/// An answer with its body read as JSON.
struct Answer {
    int status = 0;
    Json body;

    /// "409 route-absente", or the status alone for a success.
    [[nodiscard]] std::string outcome() const;
};

/// A Stagewright without its listener, on a temporary library and an empty game. Its `brix` is the puppet, so that
/// jobs end well at once and do nothing, unless a test asks for another program.
struct TestApp {
    explicit TestApp(std::string_view brix = "puppet");

    [[nodiscard]] Response call(std::string_view method, std::string_view api_path, const Json& body = {}) const;
    Answer get(std::string_view api_path) const;
    Answer post(std::string_view api_path, const Json& body = {}) const;

    /// Queues a job that runs until it is stopped, and holds back those behind it.
    uint32_t block_jobs(std::string_view speciale = "autre") const;
    /// The job once it has finished.
    Json finished_job(const Json& id) const;

    TempFolder folder;  ///< holds "speciales" and "Paks"
    AppState app;
};

}  // namespace brix::app

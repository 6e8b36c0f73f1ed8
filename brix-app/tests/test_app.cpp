/*
 * Sets up an app state on a temporary folder and hands requests straight to `dispatch_api`. `get`
 * and `post` go through `call` and parse the body, while jobs are queued directly in the job table
 * and followed through the API.
 */
#include "brix-app/tests/test_app.hpp"

#include "brix-app/host/dispatch.hpp"
#include "brix-app/rendu/render_state.hpp"
#include "brix-app/rendu/vegetation_cache.hpp"
#include "tests/support/eventually.hpp"

namespace brix::app {
namespace {

// Expects a JSON body; for a binary answer, use `call` and read the response itself.
Answer read_answer(const Response& response) { return {response.status, json(response.body)}; }

}  // namespace

std::string Answer::outcome() const {
    // An error whose body has no text under `code` shows as "?".
    return status < 400 ? std::to_string(status) : format("{} {}", status, body["code"].as_string().value_or("?"));
}

TestApp::TestApp(std::string_view brix) {
    // Empty files are enough to give the configured paths something to point at.
    folder.write("Paks/global.utoc", "");
    app = {
        .token = "0123456789abcdef0123456789abcdef",
        .brix_exe = program(brix),
        .game =
            {
                .paks_dir = folder / "Paks",
                .usmap_path = folder.write("types.usmap", ""),
                .game_build = "102",
                .mods_dir = folder / "Paks/~mods",
            },
        .stage_library = std::make_shared<StageLibrary>(folder / "speciales"),
        .job_table = std::make_shared<JobTable>(program(brix), std::vector<std::string>()),
        .render_cache = std::make_shared<RenderCache>(),
        .vegetation_cache = std::make_shared<VegetationCache>(),
    };
    app.stage_library->game_paks = app.game.paks_dir;
}

Response TestApp::call(std::string_view method, std::string_view api_path, const Json& body) const {
    // `api_path` comes without "/api/", and the body goes along even with a GET.
    return dispatch_api(
        app, {std::string(method), format("/api/{}", api_path), {{"Content-Type", "application/json"}}, body.text()});
}

Answer TestApp::get(std::string_view api_path) const { return read_answer(call("GET", api_path)); }

Answer TestApp::post(std::string_view api_path, const Json& body) const {
    return read_answer(call("POST", api_path, body));
}

uint32_t TestApp::block_jobs(std::string_view speciale) const {
    return app.job_table
        ->enqueue_job({.speciale = std::string(speciale), .command_args = {"hold", path_text(folder / "blocked")}})
        .value();
}

Json TestApp::finished_job(const Json& id) const {
    Json job;
    // The outcome of the wait is dropped: if time runs out, the caller gets the job as last read,
    // with `fin` still null.
    std::ignore = eventually(
        [&] {
            job = get("travaux/" + id.text()).body;
            return !job["fin"].is_null();
        },
        300);
    return job;
}

}  // namespace brix::app

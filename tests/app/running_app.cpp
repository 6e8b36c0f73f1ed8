/*
 * Starts a stagewright process for a test, learns from its output where it listens, and talks to
 * its HTTP API. The constructor reads the output up to the line about the game, cuts the address
 * out of it, then fetches the page for the token that request() sends with each call. get() and
 * post() turn a failed call into an exception, and finished_job() polls through get().
 */
#include "tests/app/running_app.hpp"

#include <algorithm>
#include <ranges>

#include "marl-base/text.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

std::string between(std::string_view text, std::string_view before, char end) {
    const auto sides = split_once(text, before);
    if (!sides) throw std::runtime_error(format("no {} in: {}", before, text));
    return std::string(split(sides->second, end).front());
}

Json body_of_success(const HttpReply& reply) {
    if (reply.status >= 400) throw std::runtime_error(format("{} {}", reply.status, as_text(reply.body)));
    return json(as_text(reply.body));
}

}  // namespace

Command stagewright_command(const Path& home, std::vector<std::string> arguments, const Environment& environment) {
    // Port 0 lets the system pick a free one, so apps can run side by side; the real port is read
    // from the status lines.
    Command command{program("stagewright"), {"--ecoute", "127.0.0.1:0"}};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    for (const char* folder : {"LOCALAPPDATA", "XDG_CACHE_HOME", "ProgramFiles", "ProgramFiles(x86)"}) {
        command.environment.emplace_back(folder, path_text(home));
    }
    for (const char* unwanted : {"DISPLAY", "WAYLAND_DISPLAY", "BRIX_USMAP"})
        command.environment.emplace_back(unwanted, "");
    // The caller's entries come after the defaults, and the reverse search below takes the last
    // ProgramFiles: the caller's if given, else `home`. It always finds one, since the loop above
    // added it.
    command.environment.insert(command.environment.end(), environment.begin(), environment.end());
    // Wine gives a 64-bit program the ProgramFiles of ProgramW6432, whatever its parent passed.
    const auto programs = std::ranges::find(command.environment | std::views::reverse, "ProgramFiles",
                                            &std::pair<std::string, std::string>::first);
    command.environment.emplace_back("ProgramW6432", programs->second);
    return command;
}

std::string read_until_line(Pipe& pipe, std::string_view start) {
    std::string text;
    size_t line_start = 0;
    // Byte by byte, so that nothing after the matching line is taken from the pipe. If the pipe
    // ends first, the text comes back without that line.
    for (uint8_t byte = 0; pipe.read({&byte, 1}) == 1;) {
        text += static_cast<char>(byte);
        if (byte != '\n') continue;
        if (text.substr(line_start).starts_with(start)) break;
        line_start = text.size();
    }
    return text;
}

RunningApp::RunningApp(const Command& command)
    : process(must(Process::start(command))),
      status_lines(read_until_line(process.output, "  jeu ")),
      address(between(status_lines, "Stagewright : http://", '/')) {
    if (!open_page()) throw std::runtime_error("no page at " + address);
}

bool RunningApp::open_page() {
    const auto page = client_.fetch({format("http://{}/", address)}, no_size_limit);
    // A page without the token throws; only a failed fetch gives false.
    if (page) token_ = between(as_text(page->body), R"(<meta name="brix-jeton" content=")", '"');
    return page.has_value();
}

RunningApp::~RunningApp() {
    process.kill_tree();
    std::ignore = process.wait();
}

Result<HttpReply, HttpError> RunningApp::request(std::string_view api_path, const std::optional<Json>& body) {
    HttpRequest call{format("http://{}/api/{}", address, api_path),
                     {{"X-Brix-Jeton", token_}, {"Content-Type", "application/json"}}};
    if (body) call.body = body->text();
    // A client of its own, so that calls from several threads may be under way at once.
    return HttpClient("test").fetch(call, no_size_limit);
}

Json RunningApp::get(std::string_view api_path) { return body_of_success(must(request(api_path))); }

Json RunningApp::post(std::string_view api_path, const Json& body) {
    // Wrapped so that even the default null Json counts as a body, which makes the call a POST.
    return body_of_success(must(request(api_path, std::make_optional(body))));
}

Json RunningApp::finished_job(const Json& id) {
    constexpr double limit_s = 800;
    Json job;
    // Past the limit the last answer is returned unfinished, so callers check "etat".
    std::ignore = eventually([&] { return !(job = get("travaux/" + id.text()))["fin"].is_null(); }, limit_s);
    return job;
}

Json build_example_stage(RunningApp& app) {
    const Json plan = json(must(read_text_file(source_file("examples/plan-2km.json"))));
    const Json route =
        app.finished_job(app.post("speciales", Json::object({{"nom", "Col d'été"}, {"plan", plan}}))["travail"]);
    if (route["etat"] != "fini") throw std::runtime_error("the stage was not made: " + route.pretty_text());
    Json build = app.finished_job(app.post("speciales/col-d-ete/construire")["travail"]);
    if (build["etat"] != "fini") throw std::runtime_error("the stage was not built: " + build.pretty_text());
    return build;
}

}  // namespace marl::test

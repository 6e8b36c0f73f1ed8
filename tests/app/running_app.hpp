#pragma once

#include "marl-base/json.hpp"
#include "marl-base/platform/https.hpp"
#include "tests/support/files.hpp"

namespace marl::test {

using Environment = std::vector<std::pair<std::string, std::string>>;

/// `stagewright` kept away from the user's data, game and display: everything that it writes lies under `home`.
[[nodiscard]] Command stagewright_command(const Path& home, std::vector<std::string> arguments,
                                          const Environment& environment = {});

/// Reads up to a line that starts with `start`, and gives all that was read.
[[nodiscard]] std::string read_until_line(Pipe& pipe, std::string_view start);

/// A Stagewright process that has started to serve, called as the page calls it. It is ended with this object.
class RunningApp {
public:
    explicit RunningApp(const Command& command);
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;
    ~RunningApp();

    /// Takes the token from the page at `address`, whichever Stagewright now serves it; false when none does.
    bool open_page();

    /// A GET, or a POST when there is a body. Any thread may call it.
    [[nodiscard]] Result<HttpReply, HttpError> request(std::string_view api_path, const std::optional<Json>& body = {});

    /// The answer of a call that must succeed.
    Json get(std::string_view api_path);
    Json post(std::string_view api_path, const Json& body = {});

    /// The job once it has finished.
    Json finished_job(const Json& id);

    Process process;
    std::string status_lines;  ///< up to the one about the game
    std::string address;       ///< "127.0.0.1:port"

private:
    HttpClient client_{"test"};
    std::string token_;
};

/// Makes the stage "Col d'été" of the example plan and builds it; gives the finished build. Either failing ends the
/// test.
Json build_example_stage(RunningApp& app);

}  // namespace marl::test

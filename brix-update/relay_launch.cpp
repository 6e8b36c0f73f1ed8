/*
 * Both ends of the relay's command line: start_relay builds it in the application,
 * parse_relay_call reads it in the copy. The application copies its own program, starts that copy,
 * and waits for one line that says ready or refused. The argument order is shared by the two
 * functions and must change in both at once.
 */
#include "brix-update/relay_launch.hpp"

#include <future>

#include "marl-base/platform/process.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

constexpr std::string_view relay_option = "--relais-maj";
// Option, action, folder, program name, reason and "--"; what follows belongs to the relaunched
// application.
constexpr size_t fixed_arguments = 6;
constexpr size_t max_reason_chars = 300;
constexpr std::chrono::seconds answer_timeout(60);

bool has_path_separator(std::string_view name) { return name.find_first_of("/\\") != name.npos; }

UpdateResult<Path> copy_own_program(const AppFolder& folder) {
    MARL_TRY(folder.make_folder(folder.relay_folder()));
    // Clears earlier copies before making this one; the process id in the name keeps it apart from
    // a copy that still runs.
    remove_relay_copies(folder);
    const auto program = own_executable();
    if (!program) return error_about("relais", "exécutable introuvable : {}", program.error().text());

    Path copy = folder.relay_folder() / format("relais-{}.exe", own_process_id());
    MARL_TRY(folder.copy_file(*program, copy));
    MARL_TRY(on_disk(copy, make_executable(copy)));
    const auto content = sha256_file(*program);
    if (!content || !file_matches(copy, *content)) return update_error("relais", "copie du relais altérée");
    return copy;
}

/// Empty when no whole answer comes in time.
std::string read_answer(Process& relay) {
    // The read blocks, so it runs on its own thread to give the wait a time limit.
    auto line = std::async(std::launch::async, [&] {
        std::string text;
        for (uint8_t byte = 0; relay.output.read({&byte, 1}) == 1 && byte != '\n';) text += static_cast<char>(byte);
        return text;
    });
    if (line.wait_for(answer_timeout) == std::future_status::ready) return utf8_lossy(line.get());
    // Needed before returning: the future's destructor waits for the reading thread, which ends
    // only when the relay's output closes.
    relay.kill_tree();
    return "";
}

}  // namespace

std::optional<RelayCall> parse_relay_call(std::span<const std::string> arguments) {
    if (arguments.size() < fixed_arguments || arguments[0] != relay_option || arguments[5] != "--") return std::nullopt;
    const std::string& action = arguments[1];
    const std::string& exe_name = arguments[3];
    if (action != "poser" && action != "revenir") return std::nullopt;
    // The name is later joined to the application's folder, so it must be a bare file name.
    if (exe_name.empty() || exe_name.starts_with('.') || has_path_separator(exe_name)) return std::nullopt;
    return RelayCall{
        .action = action == "poser" ? RelayAction::Poser : RelayAction::Revenir,
        .app_folder = to_path(arguments[2]),
        .exe_name = exe_name,
        .reason = std::string(first_chars(arguments[4], max_reason_chars)),
        .relaunch_args = {arguments.begin() + fixed_arguments, arguments.end()},
    };
}

UpdateResult<> start_relay(const UpdateContext& context, RelayAction action, std::string_view reason,
                           std::span<const std::string> relaunch_args) {
    const AppFolder& folder = context.app_folder;
    Command command{
        .arguments = {std::string(relay_option), action == RelayAction::Poser ? "poser" : "revenir",
                      path_text(folder.root), context.exe_name, std::string(reason), "--"},
        .folder = folder.root,
    };
    command.arguments.insert(command.arguments.end(), relaunch_args.begin(), relaunch_args.end());
    MARL_TRY(command.program, copy_own_program(folder));
    // The relay replaces our files once we have ended: it must not end with us.
    auto relay = Process::start(command, Process::Mode::Outliving);
    if (!relay) return error_about("relais", "relais non lancé : {}", relay.error().text());

    const std::string answer = read_answer(*relay);
    // An empty answer, as after a timeout, matches neither prefix and falls through to the last
    // error.
    if (trim_end(answer) == relay_ready) return {};
    if (const auto why = strip_prefix(answer, relay_refusal))
        return error_about("relais", "le relais refuse : {}", trim_end(*why));
    relay->kill_tree();
    return update_error("relais", "le relais ne répond pas");
}

void remove_relay_copies(const AppFolder& folder) {
    // A folder that can't be listed counts as empty.
    for (const Path& copy : list_folder(folder.relay_folder()).value_or(std::vector<Path>())) folder.discard({copy});
}

}  // namespace brix::update

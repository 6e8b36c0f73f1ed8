// Plays what the products need and a development machine lacks: the game and the web services.

#include <span>

#include "marl-base/platform/system.hpp"
#include "standin/checker/checker.hpp"
#include "standin/game/game.hpp"
#include "standin/game/mods.hpp"
#include "standin/geodata/service.hpp"
#include "standin/update/service.hpp"

namespace standin {
namespace {

// One word of the command line and the function that plays it. The function gets what follows the
// word: "standin update DIR VERSION" reaches play_update as two arguments, DIR first.
struct Role {
    std::string_view word;
    std::string_view usage;
    marl::Result<> (*play)(std::span<const std::string> arguments);
};

// clang-format off
const std::initializer_list<Role> roles = {
    {"geodata", "", play_geodata},
    {"update", "DIR VERSION", play_update},
    {"game", "DIR [--exe-size MB]", play_game},
    {"mods", "DIR stages|heatwave|broken|cut...", play_mods},
    {"check", "PAKS CONTAINER.utoc", play_check},
};
// clang-format on

int run(std::span<const std::string> line) {
    for (const Role& role : roles) {
        // The test for an empty line must come first, as front() needs at least one element. With
        // no word or an unknown one the loop runs out and the usage of each role is printed.
        if (line.empty() || line.front() != role.word) continue;
        const marl::Result<> result = role.play(line.subspan(1));
        if (!result) marl::eprintln("standin: {}", result.error().text());
        // A role that failed exits with 1, while 2 means that no role was started.
        return result ? 0 : 1;
    }
    for (const Role& role : roles) marl::eprintln("usage: standin {} {}", role.word, role.usage);
    return 2;
}

}  // namespace
}  // namespace standin

int main(int argc, char** argv) {
    const auto line = marl::start_program(argc, argv);
    return line ? standin::run(*line) : 2;
}

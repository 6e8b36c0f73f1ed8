#include "standin/game/contents.hpp"
#include "standin/game/data_table.hpp"
#include "standin/game/host.hpp"

namespace standin {
namespace {

Json call(double distance_m, std::string_view token) {
    return Json::object(
        {{"SplineDistanceM", distance_m}, {"TokenList", Json::object({{"Tokens", Json::array({token})}})}});
}

}  // namespace

void add_pacenotes(Game& game) {
    // One row has a name that a stage's table uses too.
    game.add(table_package(host_pacenote_table_path, "PacenoteRow",
                           {{"NewRow_0", call(150, "Go")}, {"R0001", call(420, "Caution")}}));
}

}  // namespace standin

#include "marl-iostore/repack.hpp"

#include "brix/commands.hpp"

namespace brix {

Result<> cmd_repack(Arguments arguments) {
    MARL_TRY(const size_t count, iostore::repack_container(to_path(arguments[0]), to_path(arguments[1])));
    println("{} morceaux réécrits dans {}", count, arguments[1]);
    return {};
}

}  // namespace brix

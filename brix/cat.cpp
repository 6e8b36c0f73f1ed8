#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-iostore/container.hpp"

namespace brix {

Result<> cmd_cat(Arguments arguments, std::string_view /*usage*/) {
    MARL_TRY(const auto container, iostore::Container::open(to_path(arguments[0])));
    MARL_TRY(const Bytes bytes, container.read_file(arguments[1]));
    // Here the output is the result, so a full disk or a closed pipe fails the run (in the dispatcher).
    write_output(as_text(bytes));
    return {};
}

}  // namespace brix

#include "marl-iostore/repack.hpp"

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"

namespace brix {

Result<> cmd_repack(Arguments arguments) {
    const Path utoc = to_path(arguments[0]);
    const Path output = to_path(arguments[1]);
    // The container's own folder is refused below, and gets no lock file.
    std::optional<File> lock;
    if (!same_file(output, utoc.parent_path().empty() ? Path(".") : utoc.parent_path())) {
        MARL_TRY(lock, lock_output_folder(output));
    }
    MARL_TRY(const size_t count, iostore::repack_container(utoc, output));
    println("{} morceaux réécrits dans {}", count, arguments[1]);
    return {};
}

}  // namespace brix

/*
 * Lists a container's files, length then path, gathered in one text written at the end; without a
 * directory index it prints a message and still succeeds.
 */
#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-iostore/toc.hpp"

namespace brix {

Result<> cmd_ls(Arguments arguments, std::string_view /*usage*/) {
    MARL_TRY(const iostore::Toc toc, iostore::read_toc_file(to_path(arguments[0])));
    if (!toc.directory) {
        eprintln("conteneur sans index de fichiers");
        return {};
    }
    const std::string filter = arguments.size() > 1 ? arguments[1] : "";
    std::string listing;
    for (const auto& [path, entry] : toc.files()) {
        // An entry beyond the offsets table shows 0 instead of reading past its end.
        const uint64_t size = entry < toc.offsets_lengths.size() ? toc.offsets_lengths[entry].length : 0;
        if (path.contains(filter)) listing += format("{:>12}  {}\n", size, path);
    }
    write_output(listing);
    return {};
}

}  // namespace brix

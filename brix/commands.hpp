#pragma once

#include "brix/command.hpp"

// Each command is in the file of its name, and has a row in main.cpp.

namespace brix {

Result<> cmd_toc(Arguments arguments);
Result<> cmd_ls(Arguments arguments);
Result<> cmd_cat(Arguments arguments);
Result<> cmd_paks(Arguments arguments);
Result<> cmd_check(Arguments arguments);
Result<> cmd_dump(Arguments arguments);
Result<> cmd_schema(Arguments arguments);
Result<> cmd_roundtrip(Arguments arguments);
[[nodiscard]] bool roundtrip_has_folder(Arguments arguments);
Result<> cmd_repack(Arguments arguments);
[[nodiscard]] Result<> cmd_route(Arguments arguments);
[[nodiscard]] Result<> cmd_stage(Arguments arguments);
[[nodiscard]] Result<> cmd_clone(Arguments arguments);
[[nodiscard]] Result<> cmd_registry(Arguments arguments);
[[nodiscard]] Result<> cmd_mappings(Arguments arguments);

}  // namespace brix

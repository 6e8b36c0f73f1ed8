#pragma once

#include "brix/command.hpp"

// Each command is in the file of its name, and has a row in main.cpp with its usage text.

namespace brix {

Result<> cmd_toc(Arguments arguments, std::string_view usage);
Result<> cmd_ls(Arguments arguments, std::string_view usage);
Result<> cmd_cat(Arguments arguments, std::string_view usage);
Result<> cmd_paks(Arguments arguments, std::string_view usage);
Result<> cmd_check(Arguments arguments, std::string_view usage);
Result<> cmd_dump(Arguments arguments, std::string_view usage);
Result<> cmd_schema(Arguments arguments, std::string_view usage);
Result<> cmd_roundtrip(Arguments arguments, std::string_view usage);
[[nodiscard]] bool roundtrip_has_folder(Arguments arguments);
Result<> cmd_repack(Arguments arguments, std::string_view usage);
[[nodiscard]] Result<> cmd_route(Arguments arguments, std::string_view usage);
[[nodiscard]] Result<> cmd_stage(Arguments arguments, std::string_view usage);
[[nodiscard]] Result<> cmd_clone(Arguments arguments, std::string_view usage);
[[nodiscard]] Result<> cmd_registry(Arguments arguments, std::string_view usage);
[[nodiscard]] Result<> cmd_mappings(Arguments arguments, std::string_view usage);

}  // namespace brix

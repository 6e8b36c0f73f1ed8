#pragma once

#include "brix/command.hpp"

// Each command is in the file of its name, and has a row in command_table.cpp with its usage text.

namespace brix {

// The option words of each command, which its parser and its row in the table share.
inline constexpr std::string_view dump_options_with_value[] = {"--usmap", "--game", "--export", "--max-array", "--hex"};
inline constexpr std::string_view dump_switches[] = {"--full"};
inline constexpr std::string_view schema_options_with_value[] = {"--usmap"};
inline constexpr std::string_view roundtrip_switches[] = {"--exports"};
inline constexpr std::string_view route_options_with_value[] = {"--way",  "--from",      "--to",  "--via",
                                                                "--plan", "--retouches", "--out", "--name"};
inline constexpr std::string_view stage_options_with_value[] = {"--id", "--retouches"};
/// Every word of the clone's line that begins with "--" takes the argument after it; these are the ones it knows.
inline constexpr std::string_view clone_options_with_value[] = {"--id", "--cells"};
inline constexpr std::string_view registry_options_with_value[] = {"--mods", "--stages", "--hors-mods", "--test-km",
                                                                   "--test-level"};
inline constexpr std::string_view registry_switches[] = {"--test-stage"};
inline constexpr std::string_view mappings_options_with_value[] = {"-o", "--compare"};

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

#include "brix/commands.hpp"
#include "marl-base/file.hpp"
#include "marl-mappings/compare.hpp"
#include "marl-mappings/scan.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix {
namespace {

using namespace marl::mappings;

struct MappingsOptions {
    std::string executable;
    std::optional<std::string> output;
    std::optional<std::string> compared;
};

constexpr std::string_view options_with_value[] = {"-o", "--compare"};
constexpr ArgumentRules rules{.with_value = options_with_value, .max_positionals = 1};

Result<MappingsOptions> parse_mappings_options(Arguments arguments, std::string_view usage) {
    SplitArguments split = split_arguments(arguments, rules, usage);
    MARL_TRY(split.end);
    if (split.positionals.empty()) return usage_error(usage);
    MappingsOptions options{.executable = std::move(split.positionals.front())};
    for (auto& [option, value] : split.options) (option == "-o" ? options.output : options.compared) = std::move(value);
    return options;
}

Result<ReflectionScan> scan_file(const Path& executable) {
    MARL_TRY(const Bytes bytes, read_file(executable));
    return scan_game_exe(bytes);
}

}  // namespace

Result<> cmd_mappings(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto options, parse_mappings_options(arguments, usage));
    const Path executable = to_path(options.executable);
    MARL_TRY(auto scan,
             options.output ? write_usmap_file(executable, to_path(*options.output)) : scan_file(executable));
    println("{}", to_string(scan));
    if (options.output) println("écrit : {}", *options.output);
    if (!options.compared) return {};

    // What is compared is what the other commands would read.
    if (options.output) {
        MARL_TRY(scan.schema, uasset::read_schema_file(to_path(*options.output)));
    }
    MARL_TRY(const auto other, uasset::read_schema_file(to_path(*options.compared)));
    println("--- comparaison avec {}", *options.compared);
    println("{}", to_string(compare_schemas(scan.schema, other)));
    return {};
}

}  // namespace brix

/*
 * Runs a rewrite check over a game's packages and prints what came back different. The arguments
 * are split by one set of rules, both for the test that a folder is given and for the command
 * itself; the schema named by BRIX_USMAP and the game index are then loaded, and one of two checks
 * fills a report whose overload of print_report sums it up.
 */
#include "marl-uasset/asset/roundtrip.hpp"

#include <algorithm>

#include "brix/commands.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix {
namespace {

/// The switch may stand anywhere; every other argument is positional, and those after the filter are ignored.
constexpr ArgumentRules rules{.switches = roundtrip_switches};
constexpr std::string_view default_filter = "/Content/Data/";
constexpr size_t max_differences_shown = 40;
constexpr size_t max_unreadable_shown = 10;

void print_lines(std::string_view label, std::span<const std::string> lines, size_t limit) {
    // first() must not be asked for more lines than there are, hence the min: 3 lines under a
    // limit of 40 give 3.
    for (const std::string& line : lines.first(std::min(limit, lines.size()))) println("  {:<6} {}", label, line);
}

void print_report(const uasset::TableRoundtrip& report) {
    println(
        "{} paquets réécrits, {} tables, {} valeurs réencodées : {} identiques, {} équivalentes, {} écarts ; "
        "{} paquets illisibles",
        report.rewritten_packages, report.tables, report.values, report.identical_values, report.equivalent_values,
        report.differences.size(), report.unreadable.size());
    // With BRIX_ALL set, SIZE_MAX lifts the limit; otherwise 60 differences show 40, though the
    // summary above still counts 60.
    print_lines("écart", report.differences, environment("BRIX_ALL") ? SIZE_MAX : max_differences_shown);
    print_lines("erreur", report.unreadable, max_unreadable_shown);
}

void print_report(const uasset::ExportRoundtrip& report) {
    println("{} paquets : {} exports réécrits à l'identique, {} illisibles, {} écarts", report.packages,
            report.identical_exports, report.unreadable_exports, report.differences.size());
    print_lines("écart", report.differences, max_differences_shown);
}

}  // namespace

/// A refused word is the command's to report.
bool roundtrip_has_folder(Arguments arguments) {
    const SplitArguments split = split_arguments(arguments, rules, {});
    return !split.positionals.empty() || !split.end;
}

Result<> cmd_roundtrip(Arguments arguments, std::string_view usage) {
    const SplitArguments split = split_arguments(arguments, rules, usage);
    MARL_TRY(split.end);
    const std::vector<std::string>& positional = split.positionals;
    const std::string_view filter = positional.size() > 1 ? positional[1] : default_filter;

    const auto usmap = environment("BRIX_USMAP");
    if (!usmap) return invalid("usmap", "donner BRIX_USMAP");
    MARL_TRY(auto schema, uasset::read_schema_file(to_path(*usmap)));
    // front() needs a positional argument, the condition that roundtrip_has_folder tests once the
    // split has succeeded.
    MARL_TRY(const auto game, uasset::GameIndex::load(to_path(positional.front())));

    // Any switch given selects the exports check, whichever it is.
    if (!split.options.empty()) {
        print_report(uasset::roundtrip_exports(game, schema, filter));
    } else {
        print_report(uasset::roundtrip_tables(game, schema, filter));
    }
    // Differences and unreadable packages are only printed; they do not make the command fail.
    return {};
}

}  // namespace brix

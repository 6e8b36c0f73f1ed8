/*
 * Builds a stage from a route folder and writes it as a container in an output folder. Options,
 * schema, route, edits and game index are read first, and the edits change the route before it is
 * printed and built. The output folder is then made, held, checked, locked and settled, in that
 * order, and the build gets that held folder rather than the path that was typed. The reports come
 * last, from what the build returned and from the files it left in the folder.
 */
#include "marl-stage/stage.hpp"

#include <algorithm>

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "brix/stage_report.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-stage/level/polyline.hpp"
#include "marl-stage/side_files.hpp"
#include "marl-stage/stage_folder.hpp"
#include "marl-stage/step_lines.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix {
namespace {

using namespace marl::stage;

// Both names are taken from the shared list by position, so its order matters: first the id
// option, then the edits option.
constexpr std::string_view id_option = stage_options_with_value[0];
constexpr std::string_view edits_option = stage_options_with_value[1];
constexpr auto& options = stage_options_with_value;
constexpr size_t max_id_size = 48;

// The three folders are positional and come in this order on the command line: paks, route,
// output.
struct StageOptions {
    Path paks;
    Path route;
    Path output;
    std::string id;
    std::optional<std::string> edit_list;
};

// An option named without a value is a usage error, while one that isn't named gives an empty
// optional, so the caller can still apply a default.
Result<std::optional<std::string>> optional_value(Arguments arguments, std::string_view option,
                                                  std::string_view usage) {
    auto value = first_option_value(arguments, option);
    if (!value && std::ranges::find(arguments, option) != arguments.end()) return usage_error(usage);
    return value;
}

Result<StageOptions> parse_options(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto given_id, optional_value(arguments, id_option, usage));
    // The default goes through the same check as a given id.
    const std::string id = given_id.value_or("BrixStage");
    MARL_TRY(check_level_id(id, max_id_size));
    MARL_TRY(const auto edit_list, optional_value(arguments, edits_option, usage));

    // Marks the options whose next argument is their value, so that it isn't counted among the
    // three folders.
    const auto takes_value = [](std::string_view option) { return option == id_option || option == edits_option; };
    MARL_TRY(const std::vector<Path> folders, positional_paths(arguments, takes_value, options));
    if (folders.size() != 3) return usage_error(usage);
    return StageOptions{folders[0], folders[1], folders[2], id, edit_list};
}

Result<retouche::RetouchesDocument> read_edit_list(const std::string& path) {
    auto file = retouche::read_edit_list_file(to_path(path));
    // A file over the size limit gets a message with its actual size, which takes a second query;
    // if that fails, its own error is returned instead.
    if (!file && file.error().code == std::errc::file_too_large) {
        MARL_TRY(const FileInfo info, file_info(to_path(path)));
        return invalid("retouches", "{} : {} octets", path, info.size);
    }
    if (!file) return Failure(naming(to_path(path), std::move(file)).error());
    // Failure has two levels here: the outer result is about reading the file, the inner one about
    // the text it holds.
    if (!file->document) return invalid("retouches", "{} : {}", path, file->document.error());
    return *std::move(file->document);
}

// Changes the route in place. The caller must go on with both the changed route and the returned
// edits, as the build takes the two together.
Result<StageEdits> apply_stage_edits(Route& route, const std::string& path) {
    MARL_TRY(const auto document, read_edit_list(path));
    MARL_TRY(auto edits, apply_route_edits(route, document.retouches));
    write_output(retouche::retouches_report(document.retouches, edits.outcome));
    // This order must match retouche::repere_words, since one index picks both the distance and
    // its word.
    const std::array wanted{edits.wanted.control, edits.wanted.start, edits.wanted.finish, edits.wanted.stop};
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i]) println("    repère {} voulu à {:.0f} m", retouche::repere_words[i], *wanted[i]);
    }
    return edits;
}

// The last of the running distances is the total length. The route needs at least one point and
// one width, as back() and minmax have no answer for an empty range.
void print_route(const Route& route) {
    const double metres = plan_distances(route.center).back();
    const auto [narrowest, widest] = std::ranges::minmax(route.width);
    println("route « {} » : {:.0f} m, largeur {:.1f}..{:.1f} m, relief {}", route.name, metres, narrowest, widest,
            route.terrain ? "oui" : "non");
}

// The stopwatch is made with the listener and lives in its closure, so the lines show the time
// since this call, not the duration of each step.
StepListener step_printer() {
    return [since_start = Stopwatch()](size_t number, size_t count, std::string_view name) {
        println("{}", step_line(number, count, name, since_start.seconds()));
    };
}

/// `output` is the folder written, `options.output` the one named.
Result<> print_container(const StageOptions& options, const Folder& output) {
    // The three files form one container: their sizes are added, and only the .utoc is named. A
    // file that can't be queried makes the command fail, even though the build has ended.
    const std::string name = stage_container_name(options.id);
    uint64_t total = 0;
    for (const std::string_view extension : {".utoc", ".ucas", ".pak"}) {
        MARL_TRY(const FileInfo file, output.info(name + std::string(extension), Folder::Links::Follow));
        total += file.size;
    }
    println("écrit : {}.utoc ({:.1f} Mo)", path_text(options.output / to_path(name)), megabytes(total));
    return {};
}

}  // namespace

Result<> cmd_stage(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto options, parse_options(arguments, usage));
    constexpr std::string_view inside_game = "la spéciale s'écrit hors du dossier du jeu {}";
    // This first check is on the path as typed; the folder that is really opened is checked again
    // below.
    MARL_TRY(check_output_outside_game(options.output, options.paks, inside_game));

    const auto usmap = environment("BRIX_USMAP");
    if (!usmap) return invalid("usmap", "donner BRIX_USMAP");
    MARL_TRY(auto schema, uasset::read_schema_file(to_path(*usmap)));
    MARL_TRY(auto route, read_route(options.route));
    MARL_TRY(const auto edits, options.edit_list ? apply_stage_edits(route, *options.edit_list) : StageEdits());
    print_route(route);

    MARL_TRY(const auto game, uasset::GameIndex::load(options.paks));

    // Everything is read: the folder is made and taken, and what a run that was killed left there is settled, a switch
    // to finish or hundreds of megabytes of temporary files. A refusal before made no folder, nor does one after. The
    // folder is held from here and checked again as it is then: a link that is pointed elsewhere during the build, or
    // the folder moved away and something else put at its name, leads none of it elsewhere.
    MARL_TRY(MadeFolders made, made_outside_game(naming(options.output, create_and_hold_folders(options.output)),
                                                 options.output, inside_game));
    // Asked of the held folder, not of the typed path, so it tells where the folder is now.
    const auto canonical = naming(options.output, made.folder.canonical());
    // Without a canonical path there is nothing to check and this holds a success, so the branch
    // below must test canonical first.
    auto outside =
        canonical ? check_output_outside_game(*canonical, options.paks, inside_game, options.output) : Result<>();
    if (!canonical || !outside) {
        // A parent turned into a link since the first check may have led the folders made into the game, and a folder
        // reached through another's descriptor may lie anywhere.
        std::ignore = remove_made_folders(std::move(made));
        if (!canonical) return std::unexpected(canonical.error());
        return std::unexpected(outside.error());
    }
    const Folder output = std::move(made.folder).named(*canonical);
    // Held until the command returns, so it covers both the settling and the build. It has to come
    // before the settling, which deals with files that another run could still be using.
    MARL_TRY(const File lock, lock_output_folder(output));
    MARL_TRY(settle_stage_folder(output, options.id));
    MARL_TRY(const auto report, run_stage(output, {game, schema, options.id, route, edits, step_printer()}));

    print_stage_report(report);
    MARL_TRY(print_container(options, output));
    if (options.edit_list) print_edit_tally(report.edit_effects);
    if (const auto menu = stage_menu(report, route.origin)) println("menu : {}", menu->text());
    return {};
}

}  // namespace brix

// brix route: from way ids, from points or from a plan to a route folder.

#include <cmath>
#include <set>

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"
#include "marl-base/math.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/plan/document.hpp"
#include "marl-geo/plan/run.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-geo/route/pipeline.hpp"
#include "marl-geo/route/profile.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace brix {
namespace {

using namespace marl::geo;

constexpr size_t max_ways = 200;

struct RouteOptions {
    std::vector<int64_t> ways;
    std::optional<LatLon> from;
    std::optional<LatLon> to;
    std::vector<LatLon> via;
    std::optional<Path> plan;
    std::optional<Path> retouches;
    std::optional<Path> out;
    std::optional<std::string> name;
};

TextResult<LatLon> parse_lat_lon(std::string_view text) {
    std::vector<double> numbers;
    for (const std::string_view piece : split(text, ',')) {
        const auto number = parse_f64(trim(piece));
        if (!number) return refuse("« {} » : lat,lon attendus", text);
        numbers.push_back(*number);
    }
    if (numbers.size() != 2 || !(std::abs(numbers[0]) <= 90 && std::abs(numbers[1]) <= 180)) {
        return refuse("« {} » : lat,lon attendus (degrés décimaux)", text);
    }
    return LatLon{numbers[0], numbers[1]};
}

TextResult<std::vector<int64_t>> parse_way_ids(std::string_view text) {
    std::vector<int64_t> ids;
    for (const std::string_view piece : split(text, ',')) {
        ids.push_back(parse_i64(trim(piece)).value_or(0));
        if (ids.back() <= 0) return refuse("--way : identifiants de voies OSM attendus");
    }
    if (ids.size() > max_ways || std::set(ids.begin(), ids.end()).size() != ids.size()) {
        return refuse("--way : de 1 à {} voies, chacune une fois", max_ways);
    }
    return ids;
}

TextResult<> add_via_points(std::vector<LatLon>& via, std::string_view text) {
    for (const std::string_view word : split_words(text)) {
        MARL_TRY(via.emplace_back(), parse_lat_lon(word));
    }
    if (via.size() > max_via_points) return refuse("--via : {} points de passage au plus", max_via_points);
    return {};
}

TextResult<> set_option(RouteOptions& options, std::string_view option, const std::string& value) {
    if (option == "--via") return add_via_points(options.via, value);
    if (option == "--way") {
        MARL_TRY(options.ways, parse_way_ids(value));
    } else if (option == "--from" || option == "--to") {
        MARL_TRY((option == "--from" ? options.from : options.to), parse_lat_lon(value));
    } else if (option == "--name") {
        options.name = value;
    } else {
        (option == "--plan"        ? options.plan
         : option == "--retouches" ? options.retouches
                                   : options.out) = to_path(value);
    }
    return {};
}

/// Every option error of the command shows its usage.
Failure route_usage_error(std::string_view problem, std::string_view usage) {
    return usage_error(marl::format("{}\n  {}", problem, usage));
}

Failure unknown_option_error(std::string_view word, std::string_view usage) {
    return route_usage_error(marl::format("option inconnue « {} »", word), usage);
}

/// Each argument is one of the options, and each option takes the next argument: "--out=o" is none of them either.
constexpr ArgumentRules rules{
    .with_value = route_options_with_value,
    .max_positionals = 0,
    .refuse_extra = unknown_option_error,
    .refuse_missing_value =
        [](std::string_view option, std::string_view usage) {
            return route_usage_error(marl::format("{} sans valeur", option), usage);
        },
    .refuse_joined = unknown_option_error,
};

TextResult<> check_options(const RouteOptions& options) {
    if (!options.out) return refuse("--out manquant");
    if (options.retouches && !options.plan) return refuse("--retouches va avec --plan");

    const bool by_points = options.from || options.to || !options.via.empty();
    const int modes = int{!options.ways.empty()} + int{by_points} + int{options.plan.has_value()};
    if (modes != 1 || (by_points && !(options.from && options.to))) {
        return refuse("--way, ou bien --from et --to, ou bien --plan");
    }
    return {};
}

/// The values are read in the order given, before the refusal of a word after them.
Result<RouteOptions> parse_options(Arguments arguments, std::string_view usage) {
    const SplitArguments split = split_arguments(arguments, rules, usage);
    RouteOptions options;
    for (const auto& [option, value] : split.options) {
        if (auto set = set_option(options, option, value); !set) return route_usage_error(set.error(), usage);
    }
    MARL_TRY(split.end);
    if (auto checked = check_options(options); !checked) return route_usage_error(checked.error(), usage);
    return options;
}

GeoResult<DesignedRoute> design_and_write(const RouteOptions& options, const Folder& out) {
    const GeoContext context = make_geo_context();
    if (options.plan) return run_plan(context, {*options.plan, options.retouches, options.name, *options.out, &out});
    RouteRequest request{RouteRequest::Ways{options.ways}, options.name};
    if (options.from) request.source = RouteRequest::Points{*options.from, options.via, *options.to};
    MARL_TRY(DesignedRoute route, route_from_osm(context, request));
    MARL_TRY(write_route_folder(out, route));
    return route;
}

/// The lowest and the highest of some values, NaN aside.
struct Extent {
    double low = infinity;
    double high = -infinity;

    void add(double value) { *this = {min_of(low, value), max_of(high, value)}; }
};

void print_line(const DesignedRoute& route) {
    std::vector<std::string> ids;
    for (const int64_t id : route.osm_ways) ids.push_back(std::to_string(id));
    println("route      « {} » : {:.1f} m, {} points (pas {:.5f} m), {}", route.name, route.length, route.center.size(),
            route.step, ids.empty() ? "aucune voie OSM (dessinée)" : "voies OSM " + join(ids, ","));
}

void print_profile(const DesignedRoute& route) {
    Extent altitude;
    for (const Vec3& point : route.center) altitude.add(point.z);
    println("altitude   {:.1f} à {:.1f} m", altitude.low, altitude.high);

    const ProfileStats& profile = route.profile;
    println("y'' (2 m)  p50 {:.2f} / p95 {:.2f} / max {:.2f} ×10⁻³/m (spéciales d'MARL : p95 4,7 à 9)",
            profile.ypp_p50 * 1000, profile.ypp_p95 * 1000, profile.ypp_max * 1000);
    println("profil     {} ; λ {:.3f} (coupure {:.1f} m)", profile.source, profile.lambda,
            cut_for_lambda(profile.lambda, route.step));
    if (route.bank.empty()) return;
    const BankStats bank = bank_stats(route.bank);
    println("dévers     médiane {:.1f} % / p95 {:.1f} % / max {:.1f} %", bank.median_percent, bank.p95_percent,
            bank.max_percent);
}

void print_carriageway(const DesignedRoute& route) {
    Extent width;
    for (const double value : route.width) width.add(value);
    const std::set distinct(route.surface.begin(), route.surface.end());
    println("largeur    {:.2f} à {:.2f} m ; revêtement {}", width.low, width.high,
            join(std::vector(distinct.begin(), distinct.end()), ", "));

    std::vector<std::string> spans;
    for (const Span& span : route.structures) {
        spans.push_back(marl::format("{} {}–{}", structure_name(span.kind), span.from, span.to));
    }
    if (!spans.empty()) println("ouvrages   {}", join(spans, ", "));
}

void print_files(const DesignedRoute& route, const Path& folder) {
    const GridArea& area = route.rasters.terrain.area;
    println("terrain    {} × {} au pas de {} m ({:.1f} Mo), {}", area.nx, area.ny, plain_text(area.step),
            static_cast<double>(area.cell_count() * sizeof(float)) / (1 << 20), route.terrain_source);
    println("écrit      {}", path_text(folder / "route.json"));
}

GeoResult<> make_route_folder(const RouteOptions& options, const Folder& out) {
    MARL_TRY(const DesignedRoute route, design_and_write(options, out));
    print_line(route);
    print_profile(route);
    print_carriageway(route);
    print_files(route, *options.out);
    return {};
}

constexpr std::string_view inside_game = "la route s'écrit hors du dossier du jeu {}";

/// The folder held, as it is now, lies outside any game.
Result<> check_held_output(const RouteOptions& options, const Folder& folder) {
    MARL_TRY(const Path canonical, naming(*options.out, folder.canonical()));
    return check_output_outside_game(canonical, std::nullopt, inside_game, *options.out);
}

/// Locks the output folder for the run, making it when it is missing outside any game, and finishes or undoes what a
/// killed run left there. The folder is held from then on: every file of the run is made there, whatever its name leads
/// to later. The folders that the run made are removed again when it fails before it writes anything there.
Result<> route_into_locked_folder(const RouteOptions& options) {
    const Path& out = *options.out;
    // By its path before anything is made, and as it was made and held.
    MARL_TRY(check_output_outside_game(out, std::nullopt, inside_game));
    MARL_TRY(MadeFolders folders, made_outside_game(naming(out, create_and_hold_folders(out)), out, inside_game));
    if (auto checked = check_held_output(options, folders.folder); !checked) {
        std::ignore = remove_made_folders(std::move(folders));
        return checked;
    }
    const Folder& folder = folders.folder;
    std::optional<File> lock;
    auto routed = [&]() -> Result<> {
        MARL_TRY(lock, lock_output_folder(folder));
        MARL_TRY(recover_file_set(folder, route_file_set()));
        return make_route_folder(options, folder);
    }();
    // Only the holder of the lock may take the folder away, and only while it holds it: another run may have made it
    // at the same moment, or be waiting for the lock. Only the folders that this run made go, and only when empty: a
    // run that comes after the lock file went makes its own there, which keeps the folder.
    if (!routed && !folders.made.empty() && lock && folder.list().value_or(std::vector<std::string>(2)).size() <= 1) {
        std::ignore = folder.remove(output_lock_name);
        std::vector<MadeFolder> left = remove_made_folders(std::move(folders));
        lock.reset();
        // Where the lock file went only once closed, with the lock.
        if (!left.empty()) std::ignore = remove_made_folders(std::move(left));
    }
    return routed;
}

}  // namespace

Result<> cmd_route(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto options, parse_options(arguments, usage));
    return route_into_locked_folder(options);
}

}  // namespace brix

/*
 * Describes each command in a table row and works out from that row which paths a command line
 * reads and writes. argument_values turns a declared place into the actual words.
 * finish_cut_switches_read uses the read paths to complete container switches left halfway, and
 * check_not_over_inputs refuses a run whose outputs are files that it also reads. Both know only
 * what the rows declare, so a command that gains a path, an option or a default needs its row
 * changed with it.
 */
#include "brix/command_table.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-mappings/scan.hpp"
#include "marl-registry/container.hpp"
#include "marl-registry/mods.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/stage_folder.hpp"

namespace brix {
namespace {

using Kind = PathArgument::Kind;
using Read = ReadPath::Kind;

// Counted from zero with options and their values left out: where "--id" takes a value,
// positional(0) of "--id Col Paks" is "Paks".
constexpr PathArgument positional(size_t index) { return {Kind::positional, index, {}}; }
constexpr PathArgument option(std::string_view word) { return {Kind::option, 0, word}; }
constexpr PathArgument setting(std::string_view variable) { return {Kind::setting, 0, variable}; }

constexpr ReadPath usmap_setting{setting("BRIX_USMAP")};
constexpr ReadPath container_at_first{positional(0), Read::container};
constexpr ReadPath paks_at_first{positional(0), Read::containers};
/// `brix paks` lists the containers of every folder below, through links too.
constexpr int paks_listing_depth = 64;

std::vector<std::string> route_members() { return member_names(geo::route_file_set()); }

std::vector<std::string> route_names(Arguments, std::string_view) { return output_folder_names(geo::route_file_set()); }

std::vector<std::string> stage_names(Arguments arguments, std::string_view) {
    return output_folder_names(stage::stage_file_set(first_option_value(arguments, "--id").value_or("BrixStage")));
}

// The default id has to stay the one that cmd_clone falls back on; otherwise the names checked
// would not be those the command writes.
std::vector<std::string> clone_names(Arguments arguments, std::string_view) {
    return output_folder_names(
        stage::stage_file_set(first_option_value(arguments, "--id").value_or("BrixHafrenClone")));
}

std::vector<std::string> registry_names(Arguments, std::string_view) {
    return output_folder_names(iostore::container_file_set(registry::registry_container_name));
}

/// The copy takes the name of the container copied.
std::vector<std::string> repack_names(Arguments arguments, std::string_view) {
    // Reached only once a second positional has been found for the output folder, so the first
    // argument exists.
    return output_folder_names(stage::container_set_in_stage_folder(path_text(to_path(arguments[0]).stem())));
}

/// Before it writes, a stage's build settles what runs of every other id left in its folder (`settle_stage_folder`).
bool stage_set_file(Arguments, std::string_view name) { return stage::stage_of_file(name).has_value(); }

/// So does a copy of a stage's container, where a build of it would go.
bool repack_settled_file(Arguments arguments, std::string_view name) {
    return stage::stage_of_container(path_text(to_path(arguments[0]).stem())) && stage_set_file(arguments, name);
}

std::vector<std::string> mappings_names(Arguments, std::string_view file_name) {
    return mappings::usmap_written_names(file_name);
}

Failure repack_over_input(const Path&) {
    return invalid("repack", "le dossier de sortie doit être différent de celui du conteneur");
}

// The last field names an option that replaces a folder: without "--game", the folder around the
// container counts as read too.
constexpr ReadPath dump_reads[] = {{positional(0), Read::container, nullptr, 0, "--game"},
                                   {option("--usmap")},
                                   usmap_setting,
                                   {option("--game"), Read::containers}};
constexpr ReadPath paks_reads[] = {{positional(0), Read::containers, nullptr, paks_listing_depth}};
constexpr ReadPath schema_reads[] = {{option("--usmap")}, usmap_setting};
constexpr ReadPath roundtrip_reads[] = {paks_at_first, usmap_setting};
constexpr ReadPath route_reads[] = {{option("--plan")}, {option("--retouches")}};
// The route folder is given through its member names, so only those files count as inputs and not
// whatever else lies beside them.
constexpr ReadPath stage_reads[] = {
    paks_at_first, {positional(1), Read::folder, route_members}, {option("--retouches")}, usmap_setting};
constexpr ReadPath registry_reads[] = {paks_at_first,
                                       {option("--mods"), Read::containers, nullptr, registry::mods_folder_depth},
                                       {option("--stages")},
                                       {option("--hors-mods")},
                                       usmap_setting};
constexpr ReadPath mappings_reads[] = {{positional(0)}, {option("--compare")}};

const WrittenPaths repack_writes[] = {{positional(1), false, repack_names, repack_settled_file}};
const WrittenPaths route_writes[] = {{option("--out"), false, route_names}};
// The last function covers files that the run may change without writing them under its own id,
// which the list of names cannot tell.
const WrittenPaths stage_writes[] = {{positional(2), false, stage_names, stage_set_file}};
const WrittenPaths clone_writes[] = {{positional(1), false, clone_names, stage_set_file}};
const WrittenPaths registry_writes[] = {{positional(1), false, registry_names}};
// Here the argument is a file and not a folder, so the names are derived from its file name and
// placed in its parent folder.
const WrittenPaths mappings_writes[] = {{option("-o"), true, mappings_names}};

using Dashed = LineShape::Dashed;

// The general usage line names the listed commands in the order of their rows.
// clang-format off
const CommandRow commands[] = {
    {"toc", cmd_toc, "brix toc <f.utoc>", true, {}, 1, 1, nullptr, {}, {&container_at_first, 1}},
    {"ls", cmd_ls, "brix ls <f.utoc> [filtre]", true, {}, 1, 2, nullptr, {}, {&container_at_first, 1}},
    {"paks", cmd_paks, "brix paks <dossier>", true, {}, 1, 1, nullptr, {}, paks_reads},
    {"cat", cmd_cat, "brix cat <f.utoc> <chemin>", true, {}, 2, 2, nullptr, {}, {&container_at_first, 1}},
    {"check", cmd_check, "brix check <f.utoc>", true, {}, 1, 1, nullptr, {}, {&container_at_first, 1}},
    {"dump", cmd_dump, "brix dump <conteneur.utoc> <asset> [options]",
     true, "brix dump <f.utoc> <asset> [--usmap f] [--export texte] [--full]", 0, SIZE_MAX, nullptr,
     {dump_options_with_value, dump_switches}, dump_reads, {}, nullptr, true},
    {"repack", cmd_repack, "brix repack <f.utoc> <dossier>", true, {}, 2, 2, nullptr,
     {}, {&container_at_first, 1}, repack_writes, repack_over_input},
    {"schema", cmd_schema, "brix schema <Structure>", false, {}, 0, SIZE_MAX, nullptr,
     {schema_options_with_value}, schema_reads},
    {"roundtrip", cmd_roundtrip, {}, false, {}, 1, 3, roundtrip_has_folder, {{}, roundtrip_switches}, roundtrip_reads},
    {"route", cmd_route,
     R"(brix route (--way <id>[,<id>…] | --from <lat,lon> [--via "<lat,lon> …"] --to <lat,lon> | )"
     "--plan <plan.json> [--retouches <retouches.json>]) --out <dossier> [--name <texte>]",
     false, {}, 0, SIZE_MAX, nullptr, {route_options_with_value}, route_reads, route_writes},
    {"stage", cmd_stage,
     "brix stage <dossier Paks> <dossier route> <dossier de sortie> [--id <Id>] [--retouches <retouches.json>]",
     false, {}, 0, SIZE_MAX, nullptr, {stage_options_with_value, {}, Dashed::skipped}, stage_reads, stage_writes},
    {"clone", cmd_clone, "brix clone <dossier Paks> <dossier de sortie> [--id <Id>] [--cells all|none|<préfixe>]",
     false, {}, 0, SIZE_MAX, nullptr, {clone_options_with_value, {}, Dashed::take_values}, {&paks_at_first, 1},
     clone_writes},
    {"registry", cmd_registry,
     "brix registry <dossier Paks> <dossier de sortie> [--mods <dossier>] [--stages <fichier.json>] "
     "[--hors-mods <fichier.json>] [--test-stage]",
     false, {}, 0, SIZE_MAX, nullptr, {registry_options_with_value, registry_switches, Dashed::skipped},
     registry_reads, registry_writes},
    {"mappings", cmd_mappings, "brix mappings <marl.exe> [-o sortie.usmap] [--compare autre.usmap]",
     false, {}, 0, SIZE_MAX, nullptr, {mappings_options_with_value}, mappings_reads, mappings_writes},
};
// clang-format on

bool among(std::span<const std::string_view> words, std::string_view word) { return std::ranges::count(words, word); }

/// Where `path` leads once the folders that it names and that do not stand yet are made, taken name by name as the
/// system will: a name that stands with its links followed, a link that leads nowhere yet as where its target will
/// lead, any other name still to be made as written, and a ".." back to the folder that the way has reached, which a
/// link's ".." is not where the link lies. Windows takes every ".." by the path's text already.
Path where_it_will_lead(const Path& path, int links_followed = 0) {
    if constexpr (on_windows) return path;
    // As many as the system follows on one way before it gives up.
    constexpr int most_links = 40;
    std::error_code code;
    // Made absolute without following links, so that the walk below meets each link itself.
    const Path whole = std::filesystem::absolute(path, code);
    if (code) return path;
    Path led = whole.root_path();
    for (const Path& name : whole.relative_path()) {
        if (name.empty() || name == ".") continue;
        // `led` already has its links resolved, so its parent is the real one. Dropping the two
        // names from the text beforehand could lead elsewhere.
        if (name == "..") {
            led = led.parent_path();
            continue;
        }
        const Path next = led / name;
        // Succeeds only for a name that stands, and resolves a whole chain of links at once. The
        // steps below are for names that do not stand yet.
        const Path standing = std::filesystem::canonical(next, code);
        if (!code) {
            led = standing;
            continue;
        }
        const Path target = std::filesystem::read_symlink(next, code);
        // An absolute target replaces `led` and a relative one starts from it. With /out/link
        // pointing to ../new/x and /new not made yet, the way goes from /out back to the root and
        // ends at /new/x. A name that is no link, or one nested too deep in links, is kept as
        // written, which also ends a loop of links.
        led = code || links_followed >= most_links ? next : where_it_will_lead(led / target, links_followed + 1);
    }
    return led;
}

/// The files that the run reads, by what they are now, or where their way leads once the run has made the folders of
/// its outputs; a path that leads nowhere even then holds nothing to lose.
std::set<std::array<uint64_t, 2>> read_identities(const CommandRow& row, Arguments arguments) {
    // Identities are compared instead of paths, so that two spellings of the same file, or a way
    // through a link, still match.
    std::set<std::array<uint64_t, 2>> identities;
    const auto add = [&](const Path& path) {
        auto info = file_info(path);
        // The path may pass through a folder that is yet to be made, in which case the plain
        // lookup fails although the file can be reached later.
        if (!info) info = file_info(where_it_will_lead(path));
        if (info) identities.insert(info->identity);
    };
    for (const ReadPath& read : row.reads) {
        for (const std::string& value : argument_values(row, arguments, read.at)) {
            const Path path = to_path(value);
            switch (read.kind) {
                case Read::file: add(path); break;
                case Read::container:
                    add(path);
                    // A container is a pair of files, and overwriting either would lose the input.
                    // The copy is needed because replace_extension changes the path it is called
                    // on.
                    add(Path(path).replace_extension(".ucas"));
                    break;
                // Adds no identity: this kind serves finish_cut_switches_read, which looks for
                // containers in the folder.
                case Read::containers: break;
                case Read::folder:
                    if (read.members) {
                        for (const std::string& member : read.members()) add(path / to_path(member));
                    }
                    break;
            }
        }
    }
    return identities;
}

/// Adds the table of contents of each container in `folder`, and in its folders to `depth` below, that a switch may be
/// under way for: one whose table of contents stands, or its temporary file. A folder that cannot be listed is left to
/// the command's own reader, which names it; `seen` keeps a link from leading back to a folder walked.
void add_containers_in(const Path& folder, int depth, std::set<std::array<uint64_t, 2>>& seen,
                       std::vector<Path>& utocs) {
    const auto folder_info = file_info(folder);
    // Also ends the recursion on plain files, since the caller passes entries down without looking
    // at their kind. The insertion both tests and marks the folder.
    if (!folder_info || folder_info->kind != FileKind::Folder || !seen.insert(folder_info->identity).second) return;
    const auto entries = list_folder(folder);
    if (!entries) return;
    constexpr std::string_view temporary_end = ".utoc.tmp";
    for (const Path& entry : *entries) {
        const std::string name = path_text(entry.filename());
        // From ".Col.utoc.tmp", 13 characters long, the 3 after the dot are kept, giving
        // "Col.utoc". The size test asks for at least one such character and keeps the subtraction
        // from wrapping on ".utoc.tmp" itself.
        if (name.size() > 1 + temporary_end.size() && name.starts_with('.') && name.ends_with(temporary_end)) {
            utocs.push_back(folder / to_path(name.substr(1, name.size() - 1 - temporary_end.size()) + ".utoc"));
        } else if (entry.extension() == ".utoc") {
            utocs.push_back(entry);
        } else if (depth > 0) {
            // At depth 0 only the folder's own entries are looked at; each level below uses up
            // one.
            add_containers_in(entry, depth - 1, seen, utocs);
        }
    }
}

}  // namespace

std::span<const CommandRow> command_table() { return commands; }

// Gathers all the tables of contents first and then finishes their switches, so that the folder
// listings are not taken while files are being moved. The first switch that fails ends the run of
// them with its error.
Result<> finish_cut_switches_read(const CommandRow& row, Arguments arguments) {
    std::vector<Path> utocs;
    std::set<std::array<uint64_t, 2>> seen;
    for (const ReadPath& read : row.reads) {
        for (const std::string& value : argument_values(row, arguments, read.at)) {
            const Path path = to_path(value);
            if (read.kind == Read::containers) add_containers_in(path, read.depth, seen, utocs);
            if (read.kind != Read::container) continue;
            // Added even when the file does not stand, since a switch cut short may have left only
            // its temporary file.
            utocs.push_back(path);
            // A bare file name has no parent path, so the current folder is listed in its place.
            if (read.folder_read_unless && argument_values(row, arguments, option(*read.folder_read_unless)).empty())
                add_containers_in(path.has_parent_path() ? path.parent_path() : to_path("."), 0, seen, utocs);
        }
    }
    std::set<Path> finished;
    for (const Path& utoc : utocs) {
        // A container that is named and also found in its folder comes up twice under the same
        // path; the set lets it through once.
        if (finished.insert(utoc).second) MARL_TRY(finish_cut_container_switch(utoc));
    }
    return {};
}

// Returns every value found for the place, in the order given: an option written twice yields
// both, and one that ends the line without a value yields none. Deciding which value wins is left
// to the command, so the checks cover them all.
std::vector<std::string> argument_values(const CommandRow& row, Arguments arguments, const PathArgument& at) {
    std::vector<std::string> values;
    if (at.kind == Kind::setting) {
        if (auto value = environment(at.name)) values.push_back(*std::move(value));
        return values;
    }
    const LineShape& shape = row.shape;
    size_t positionals = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const bool dashed = word.starts_with("--");
        // The value is skipped whether or not this option is the one looked for; otherwise it
        // would be counted as a positional and shift those after it. With "--id Col Paks Out",
        // index 1 has to give "Out".
        if (among(shape.with_value, word) || (dashed && shape.dashed_words == LineShape::Dashed::take_values)) {
            if (i + 1 < arguments.size() && at.kind == Kind::option && word == at.name)
                values.push_back(arguments[i + 1]);
            ++i;
        } else if (among(shape.switches, word) || (dashed && shape.dashed_words == LineShape::Dashed::skipped)) {
            continue;
        } else if (at.kind == Kind::positional && positionals++ == at.index) {
            values.push_back(word);
        }
    }
    return values;
}

// Collects the identities of the inputs, then looks each output up in them: first the files that
// the command writes by name, then those already in the folder that it may change as well. The
// first match is refused, with the row's own message if it has one.
Result<> check_not_over_inputs(const CommandRow& row, Arguments arguments) {
    if (row.writes.empty()) return {};
    const auto inputs = read_identities(row, arguments);
    if (inputs.empty()) return {};
    const auto refused = [&](const Path& written) {
        if (row.over_input) return row.over_input(written);
        return invalid("sortie", "{} est aussi une entrée de la commande", path_text(written));
    };
    for (const WrittenPaths& writes : row.writes) {
        for (const std::string& value : argument_values(row, arguments, writes.at)) {
            const Path named = to_path(value);
            const std::string file_name = writes.is_file ? path_text(named.filename()) : std::string();
            // For a bare file name the folder stays empty, and joining a name to an empty path
            // gives that name alone.
            const Path folder = !writes.is_file ? named : named.has_parent_path() ? named.parent_path() : Path();
            for (const std::string& name : writes.names(arguments, file_name)) {
                const Path written = folder / to_path(name);
                auto info = file_info(written);
                // An output that does not exist now may still reach an input through folders that
                // the run will make. One that leads to no file has nothing to overwrite and
                // passes.
                if (!info) info = file_info(where_it_will_lead(written));
                if (info && inputs.contains(info->identity)) return refused(written);
            }
            if (!writes.may_also_change) continue;
            // An empty path cannot be listed, so it becomes the current folder. A folder that
            // cannot be listed is passed over.
            const auto entries = list_folder(where_it_will_lead(folder.empty() ? to_path(".") : folder));
            if (!entries) continue;
            for (const Path& entry : *entries) {
                const std::string name = path_text(entry.filename());
                if (!writes.may_also_change(arguments, name)) continue;
                const auto info = file_info(entry);
                // Found through the resolved folder, but reported under the folder as the user
                // wrote it.
                if (info && inputs.contains(info->identity)) return refused(folder / to_path(name));
            }
        }
    }
    return {};
}

}  // namespace brix

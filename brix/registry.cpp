#include <algorithm>

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "marl-base/file.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-registry/container.hpp"
#include "marl-registry/merge.hpp"
#include "marl-registry/stage_rows.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/stage.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace brix {
namespace {

using namespace marl::registry;

constexpr auto& options_with_value = registry_options_with_value;

/// The options, for the refusal of one written with "=" and its value.
std::vector<std::string_view> every_option() {
    std::vector<std::string_view> all(std::begin(options_with_value), std::end(options_with_value));
    all.insert(all.end(), std::begin(registry_switches), std::end(registry_switches));
    return all;
}

bool takes_value(std::string_view option) { return std::ranges::count(options_with_value, option) > 0; }

bool has_option(Arguments arguments, std::string_view option) { return std::ranges::count(arguments, option) > 0; }

/// None when the option is not given.
Result<std::optional<Path>> path_option(Arguments arguments, std::string_view option, std::string_view usage) {
    if (!has_option(arguments, option)) return std::nullopt;
    const auto value = first_option_value(arguments, option);
    if (!value) return usage_error(usage);
    return to_path(*value);
}

Result<std::vector<StageEntry>> listed_stages(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto list, path_option(arguments, "--stages", usage));
    if (!list) return {};
    return read_stage_list(*list);
}

/// The containers of --mods that are no mods: an install's own, which it replaces or takes away.
Result<std::vector<std::string>> not_mods(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto file, path_option(arguments, "--hors-mods", usage));
    if (!file) return {};
    return read_container_names(*file, "--hors-mods");
}

TestStage test_stage(Arguments arguments) {
    const std::string name = "BRIX Test";
    TestVariant variant{"BrixTestFullForward", std::string(host_variant), name, name};
    if (const auto km = parse_f64(first_option_value(arguments, "--test-km").value_or(""))) {
        variant.km = narrow_through_text(*km);
    }
    return {.id = "BrixTest",
            .level_path = first_option_value(arguments, "--test-level").value_or(std::string(stage::HOST_LEVEL.level)),
            .location = "Wales",
            .track_template = std::string(host_track),
            .name = name,
            .variants = {variant}};
}

/// Merges the tables of the other mods. The listed stages' own containers are none of them: the registry takes those
/// stages from the list, their containers replace no table of the game, and an install replaces them whatever state
/// they are in, so that a damaged one must not stop the registry that puts it back. So are those that it is told are
/// no mods, such as the containers that an install takes away with the stages that left its list.
Result<> merge_mods(RegistryTables& tables, const Path& folder, std::span<const StageEntry> stages,
                    std::vector<std::string> left_out) {
    for (const StageEntry& entry : stages) left_out.push_back(stage::stage_container_name(entry.id));
    MARL_TRY(const auto mods, list_mod_containers(folder, left_out));
    for (const ModContainer& mod : mods) println("mod  {:>9}  {}", mod.priority, mod.name);
    MARL_TRY(const auto changes, read_registry(tables, mods));
    size_t left = 0;
    for (const MergeChange& change : changes) {
        println("  {}", format_merge_change(change));
        left += std::holds_alternative<MergeChange::NotMerged>(change.kind);
    }
    println("{} reprises, {} tables laissées aux mods", changes.size() - left, left);
    return {};
}

Result<> add_stages(RegistryTables& tables, std::span<const StageEntry> stages) {
    MARL_TRY(const auto added, build_stage_rows(tables, stages));
    for (size_t i = 0; i < added.size(); ++i) {
        println("spéciale  {}  « {} » sous « {} », modèle régional {} ({})", added[i].id, stages[i].nom,
                stages[i].lieu.nom, added[i].model.variant, added[i].model.location);
    }
    return {};
}

}  // namespace

Result<> cmd_registry(Arguments arguments, std::string_view usage) {
    MARL_TRY(const auto mods, path_option(arguments, "--mods", usage));
    MARL_TRY(const auto folders, positional_paths(arguments, takes_value, every_option()));
    if (folders.size() != 2) return usage_error(usage);
    const Path& paks = folders[0];
    const Path& output = folders[1];
    // Held once: a link that is pointed elsewhere meanwhile, or the folder moved away, leads nothing elsewhere.
    MARL_TRY(const Folder existing_output, hold_output_folder(output));
    MARL_TRY(check_output_outside_game(existing_output.path(), paks,
                                       "le registre s'écrit hors du dossier du jeu {}, puis s'installe dans ~mods",
                                       output));
    MARL_TRY(const auto stages, listed_stages(arguments, usage));
    MARL_TRY(auto left_out, not_mods(arguments, usage));
    const auto usmap = environment("BRIX_USMAP");
    if (!usmap) return invalid("usmap", "donner BRIX_USMAP");

    MARL_TRY(const auto schema, uasset::read_schema_file(to_path(*usmap)));
    MARL_TRY(const auto game, uasset::GameIndex::load(paks));
    MARL_TRY(auto tables, open_registry_tables(game, schema));
    if (mods) MARL_TRY(merge_mods(tables, *mods, stages, std::move(left_out)));
    if (has_option(arguments, "--test-stage")) MARL_TRY(add_test_stage_rows(tables, test_stage(arguments)));
    MARL_TRY(add_stages(tables, stages));
    // Nothing was written before: what was read and merged is refused first.
    MARL_TRY(const File lock, lock_output_folder(existing_output));
    MARL_TRY(write_registry_container(tables, existing_output));

    for (const DataTableDoc& document : tables.docs) {
        println("{:<32} {:>4} lignes, {:>3} hors jeu", after_last(document.asset_path, '/'), document.table.rows.size(),
                non_game_rows(document).size());
    }
    println("écrit : {}", path_text(output / with_suffix(to_path(registry_container_name), ".utoc")));
    return {};
}

}  // namespace brix

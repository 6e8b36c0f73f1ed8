/*
 * Turns a crowd plan's cells into packages of game actors. read_crowd_templates prepares renamed
 * copies of the host's cells once; write_crowd_cells then sends each cell down the marshal or the
 * spectator path and hands the bytes to the container writer. Both paths start from
 * make_blank_cell, which multiplies the template's actors and returns their export indexes by
 * class and occupant, and then fill those actors one occupant at a time. A cell's occupants are
 * indexes into the plan's marshals when it has a marshal style, and into its groups otherwise.
 */
#include "marl-stage/race/cells/writer.hpp"

#include "marl-stage/packages/exports.hpp"
#include "marl-stage/race/cells/spawner.hpp"
#include "marl-stage/race/crowd/wardrobe.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;

constexpr std::string_view marshal_class = "BC_Marshal_C";

// Holds references only, so it must not outlive the arguments of write_crowd_cells, which builds
// it.
struct CellContext {
    const CrowdPlan& plan;
    const uasset::GameIndex& game;
    uasset::Schema& schema;
    const CellTemplates& templates;
    const GamePlacement& placement;
};

/// A cell whose actors are all there, and all alike.
struct BlankCell {
    Asset asset;
    std::vector<std::vector<size_t>> actors;  ///< by class, then by occupant

    // The package name sets cells apart and the index sets occupants apart, which gives
    // write_crowd_spawners the unique id that it asks for.
    [[nodiscard]] std::string occupant_id(size_t occupant) const {
        return format("{}#{}", asset.package.name, occupant);
    }
};

/// The template's own actors serve the first occupant, and copies of them the others.
Result<BlankCell> make_blank_cell(const CellContext& context, const CellTemplate& model, const CrowdCell& cell,
                                  std::initializer_list<std::string_view> classes) {
    MARL_TRY(Bytes package, copy_cell_template(model, cell.name));
    // Opened before any actor is added: the originals are looked up here, and their export paths
    // are needed again once the copies exist.
    MARL_TRY(const Asset original, Asset::open(context.game, context.schema, package));

    std::vector<std::vector<size_t>> actors;
    std::vector<std::pair<ActorSet, size_t>> copies;  // each with its original
    for (const std::string_view class_name : classes) {
        MARL_TRY(const ActorSet set, find_single_actor(original, class_name));
        // The template's own actor takes the first place, so three occupants need two copies. An
        // empty cell would make this subtraction wrap round; both callers turn such cells away
        // first.
        MARL_TRY(const auto added, duplicate_actor(package, set, class_name, cell.occupants.size() - 1));
        // The original goes in before its copies, so that position `i` of each row belongs to
        // occupant `i`.
        actors.push_back({set.actor});
        for (const ActorSet& copy : added) {
            actors.back().push_back(copy.actor);
            copies.emplace_back(copy, set.actor);
        }
    }

    // The duplicates were added to the raw bytes, so the package is opened again to edit them. The
    // indexes gathered above are used on this asset, which relies on duplicate_actor leaving the
    // existing exports where they are.
    MARL_TRY(Asset asset, Asset::open(context.game, context.schema, std::move(package)));
    std::vector<size_t> new_actors;
    for (const auto& [copy, source] : copies) {
        MARL_TRY(adopt_components(asset, context.schema, copy, original.export_paths[source]));
        new_actors.push_back(copy.actor);
    }
    // Only the copies are passed on, not the actors that came with the template.
    MARL_TRY(register_cell_actors(asset, context.schema, model, cell.name, new_actors));
    return BlankCell{std::move(asset), std::move(actors)};
}

Result<Bytes> spectator_cell(const CellContext& context, const CrowdCell& cell) {
    if (cell.occupants.empty()) return invalid(crowd_cell_what, "{} : aucun groupe", cell.name);
    // The order of the classes decides the rows of `actors`: 0 holds the spawners and 1 the
    // sounds, as the loop below expects.
    MARL_TRY(auto blank,
             make_blank_cell(context, context.templates.crowd, cell, {crowd_spawner_class, crowd_sound_class}));
    const Wardrobe& wardrobe = context.plan.wardrobe;
    for (size_t i = 0; i < cell.occupants.size(); ++i) {
        const CrowdGroup& group = context.plan.groups[cell.occupants[i]];
        // draw_crowd_groups leaves `setup` to its caller, so the index is checked before the
        // wardrobe is read with it.
        if (group.setup >= wardrobe.size()) return invalid(crowd_cell_what, "groupe hors de la garde-robe");
        MARL_TRY(const auto spawner, build_spawner_group(group, wardrobe[group.setup], context.placement));
        MARL_TRY(write_crowd_spawners(blank.asset, context.schema, blank.actors[0][i], blank.actors[1][i], spawner,
                                      blank.occupant_id(i)));
    }
    return blank.asset.to_bytes();
}

// Properties are read, changed and written back as a whole; the body is placed afterwards, by a
// separate edit of the same asset.
Result<> write_marshal(const CellContext& context, Asset& asset, size_t actor, const MarshalPost& post,
                       std::string_view id) {
    MARL_TRY(auto props, asset.read_properties(context.schema, actor));
    // The alternate marshal keeps whatever the template says in these two properties; the others
    // lose both.
    if (!post.alternate) {
        props.properties.remove("AnimationVariant");
        props.properties.remove("AnimationAttributes");
    }
    // The identifier sits in the bytes that trail the properties, so it has to be set before
    // write_properties stores the two together.
    MARL_TRY(set_actor_identifier(props.trailing, id));
    MARL_TRY(asset.write_properties(context.schema, actor, props));
    return place_component(asset, context.schema, actor, "BodySkeletalMesh",
                           context.placement.to_game_point(post.position), game_yaw_of(context.placement, post.yaw));
}

// `style` is a position in the marshal templates, and each cell is copied from one of them, so all
// its marshals share a style.
Result<Bytes> marshal_cell(const CellContext& context, const CrowdCell& cell, size_t style) {
    const std::vector<CellTemplate>& styles = context.templates.marshals;
    if (style >= styles.size()) return invalid("commissaires", "{} : allure inconnue", cell.name);
    if (cell.occupants.empty()) return invalid("cellule de commissaires", "{} : vide", cell.name);
    MARL_TRY(auto blank, make_blank_cell(context, styles[style], cell, {marshal_class}));
    for (size_t i = 0; i < cell.occupants.size(); ++i) {
        MARL_TRY(write_marshal(context, blank.asset, blank.actors[0][i], context.plan.marshals[cell.occupants[i]],
                               blank.occupant_id(i)));
    }
    return blank.asset.to_bytes();
}

}  // namespace

Result<CellTemplates> read_crowd_templates(const uasset::GameIndex& game, const CloneSpec& spec) {
    const RenameTable renames = RenameTable::for_stage(spec);
    std::vector<CellTemplate> models;
    for (const std::string_view name : HOST_LEVEL.crowd_cells) {
        MARL_TRY(const auto host_bytes, read_needed_package(game, host_cell_path(name), "spéciale"));
        MARL_TRY(auto bytes, copy_package_renamed(host_bytes, renames));
        models.push_back({stage_level_path(spec.id), std::string(name), std::move(bytes)});
    }
    // The order of the host's crowd cells matters: the first is the spectators' template, and the
    // rest become the marshal styles 0, 1 and so on. At least one name is required for front() to
    // exist.
    return CellTemplates{models.front(), {models.begin() + 1, models.end()}};
}

Result<> write_crowd_cells(const CrowdPlan& plan, const uasset::GameIndex& game, uasset::Schema& schema,
                           const CellTemplates& templates, std::span<const CrowdCell> cells,
                           const GamePlacement& placement, iostore::ContainerWriter& writer) {
    const CellContext context{plan, game, schema, templates, placement};
    for (const CrowdCell& cell : cells) {
        // The first cell that fails ends the whole call; packages already given to the writer are
        // not withdrawn here.
        MARL_TRY(const Bytes package,
                 cell.marshal_style ? marshal_cell(context, cell, *cell.marshal_style) : spectator_cell(context, cell));
        MARL_TRY(add_cell_package(writer, templates.crowd, cell.name, package));
    }
    return {};
}

}  // namespace marl::stage

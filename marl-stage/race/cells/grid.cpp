/*
 * Sorts the people of a crowd plan into grid cells, spectators by group and marshals by style. An
 * ordered map gathers the occupants and bounds of each cell, then one pass names the cells and
 * splits them into two parallel lists. An absent style sorts before any number, which puts the
 * spectators first.
 */
#include "marl-stage/race/cells/grid.hpp"

#include <map>

namespace marl::stage {
namespace {

constexpr Vec3 person_reach_cm = {200, 200, 200};
constexpr Vec3 marshal_reach_up_cm = {250, 250, 250};

struct Gathered {
    VegetationCell cell;
    std::vector<size_t> occupants;
};

std::string kind_word(std::optional<size_t> marshal_style) {
    if (!marshal_style) return "Foule";
    // Style 0 gives "CommA" and style 2 "CommC"; the letter stops at Z.
    return format("Comm{}", static_cast<char>('A' + std::min<size_t>(*marshal_style, 'Z' - 'A')));
}

}  // namespace

CrowdCells crowd_marshal_cells(const CrowdPlan& plan, const HostGrid& grid, std::string_view stage_id,
                               const GamePlacement& placement) {
    std::map<std::pair<std::optional<size_t>, CellKey>, Gathered> by_style_and_key;
    // The returned reference stays valid while other cells are added, because a std::map doesn't
    // move its elements.
    const auto occupy = [&](std::optional<size_t> style, Vec3 position, size_t occupant) -> GameBox& {
        Gathered& gathered = by_style_and_key[{style, grid.key_of(placement.to_game_point(position).xy())}];
        gathered.occupants.push_back(occupant);
        return gathered.cell.bounds;
    };

    for (size_t i = 0; i < plan.groups.size(); ++i) {
        GameBox& bounds = occupy(std::nullopt, plan.groups[i].origin, i);
        // The origin alone picks the cell, but the bounds take in each member, so they can reach
        // past the cell's edge.
        for (const CrowdMember& member : plan.groups[i].members) {
            const Vec3 point = placement.to_game_point(member.position);
            enclose(bounds, GameBox{point - person_reach_cm, point + person_reach_cm});
        }
    }
    for (size_t i = 0; i < plan.marshals.size(); ++i) {
        const MarshalPost& post = plan.marshals[i];
        const Vec3 point = placement.to_game_point(post.position);
        enclose(occupy(post.style, post.position, i), GameBox{point - person_reach_cm, point + marshal_reach_up_cm});
    }

    CrowdCells cells;
    for (auto& [style_and_key, gathered] : by_style_and_key) {
        const auto& [style, key] = style_and_key;
        gathered.cell.name = cell_name(format("{}{}", stage_id, kind_word(style)), key);
        gathered.cell.key = key;
        // The name is copied here before the cell is moved away on the next line.
        cells.contents.push_back({gathered.cell.name, style, std::move(gathered.occupants)});
        cells.in_grid.push_back(std::move(gathered.cell));
    }
    return cells;
}

}  // namespace marl::stage

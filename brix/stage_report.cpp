/*
 * Prints the build report as text, in a fixed order from the placement to the name of the level,
 * and the tally of edits on its own. The printers share no state and only read the report, turning
 * its values into units, shares and labels. Parts held as optionals are tested before their fields
 * are read, and their lines are left out when they are empty.
 */
#include "brix/stage_report.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/number_list.hpp"
#include "marl-base/quote.hpp"
#include "marl-base/text.hpp"
#include "marl-stage/packages/host.hpp"

namespace brix {
namespace {

using namespace marl;
using namespace marl::stage;

// The translation is printed in centimetres, while the other lengths here are in metres.
void print_placement(const StageReport& report) {
    const GamePlacement& placement = report.fit.placement;
    println(
        "pose : lacet {:.1f}°, translation ({:.0f}, {:.0f}) cm, marge {:.0f} m, sol {:.1f}..{:.1f} m posé à {:.1f} m "
        "(hôte aplati jusqu'à {:.1f} m)",
        to_degrees(placement.yaw), placement.origin_x, placement.origin_y, placement.margin, report.ground_z_min,
        report.ground_z_max, placement.z_offset, report.flattened_top);
    // The box is held in centimetres: one that runs from -50000 to 150000 along x is printed as
    // 2000 m wide.
    const Vec3 size = (report.fit.physics_box.max - report.fit.physics_box.min) / cm_per_m;
    println("boîte physique : {:.0f} × {:.0f} m{}", size.x, size.y,
            report.fit.box_enlarged ? ", agrandie (la route ne tenait pas dans celle de l'hôte)" : "");
}

// Triangles are counted by the way they face, for the host and for ours, so a surface that is
// turned over shows up as a count on the wrong side.
void print_collision(const StageReport& report) {
    println("sol : {} sommets, {} triangles ; triangles de l'hôte vers le haut / le bas : {} / {}",
            report.ground_vertices, report.ground_triangles, report.host_facing.up, report.host_facing.down);
    println("nos triangles vers le haut / le bas : {} / {}", report.our_facing.up, report.our_facing.down);
    if (const auto& physics = report.physics) {
        println(
            "physique : {} colliders hôte aplatis ({} formes simples), {} ajoutés ({} sommets, {} triangles), {} "
            "troncs",
            physics->flattened, physics->simple_shapes, physics->added, physics->vertices, physics->triangles,
            physics->trunks);
    }
}

void print_game_cell(const CellEditReport& cell) {
    println("chrono : départ {:.0f} m, arrivée {:.0f} m, HUD {:.0f} m, splines {} points", cell.timed_start,
            cell.timed_end, cell.centre_length, cell.polyline_points);
    // A refusal doesn't end the cell's report: the notes and the wall counts still follow.
    if (cell.refusal) println("    {}", *cell.refusal);
    for (const std::string& note : cell.notes) println("    {}", note);
    println("murs : {} posés, {} enterrés ; rendu {} sommets, {} triangles", cell.planes_placed, cell.planes_parked,
            cell.mesh_vertices, cell.mesh_triangles);
}

void print_timing(const StageReport& report) {
    println("chronométré : {:.0f} m ; {} notes", report.timed_length, report.pacenotes.size());
    // The padding keeps the columns aligned up to 999999 m for the position and 9999 m for the
    // length; longer values push the rest to the right. The arrow marks a note whose link is set.
    for (const Pacenote& note : report.pacenotes) {
        println("    {:>6.0f} m  {:>4.0f} m  {}{}", note.position, note.length, join(note.tokens, " "),
                note.link ? "  →" : "");
    }
}

void print_decor(const DecorSummary& decor) {
    println(
        "décor : {} cellules écartées, {} composants éteints, {} HLOD cachés, {} gardés (ciel, et arrière-plans sans "
        "horizon à nous)",
        decor.cells_dropped, decor.components_off, decor.hlod_hidden, decor.kept);
}

void print_tiles(const StageReport& report) {
    println("sol : {} tuiles StaticMesh, {} sommets", report.main_tiles.tiles, report.main_tiles.vertices);
    for (const RingSummary& ring : report.rings) {
        println("anneau {} : {} tuiles, {} sommets", ring.name, ring.counts.tiles, ring.counts.vertices);
    }
}

void print_vegetation(const StageReport& report) {
    // Zero planes means no far treeline, so the line is left out rather than printed with a zero.
    if (report.treeline_planes != 0) println("lisières lointaines : {} plans", report.treeline_planes);
    const CrownClearance& crowns = report.crown_clearance;
    println(
        "arbres : {} sommets relevés, {} posés ({} tournés, {} reculés, {} enlevés : branches à hauteur d'auto hors de "
        "la route) ; herbes, cailloux et branches : {} dans {} cellules",
        report.tree_tops, report.trees_placed, crowns.rotated, crowns.moved, crowns.removed, report.ground_cover,
        report.vegetation_cells);
    if (const auto& model = report.vegetation_model) {
        println("    par modèle {} ({} composants d'accueil, {} nœuds)", number_list(model->instances),
                model->components, model->nodes);
    }
}

// The four distances are those of the anchors used by the build, which makes them comparable with
// the wanted ones printed when the edits are applied.
void print_furniture(const FurnitureSummary& furniture) {
    const Anchors& anchors = furniture.anchors;
    println(
        "départ, arrivée, stop (contrôle {:.0f} m, départ {:.0f} m, arrivée {:.0f} m, stop {:.0f} m) : {} objets dans "
        "{} "
        "cellules, portiques {} ; écartés : {}",
        anchors.control, anchors.start, anchors.finish, anchors.stop, furniture.pieces, furniture.cells,
        quoted_list(furniture.openings), quoted_list(furniture.notes));
}

// Gives the inside share of one bend class in whole percent: 1 of 3 gives "33 %". An empty class
// gives "-", which avoids a division by zero. The conversion to double comes before the division,
// as whole numbers would lose the fraction.
std::string share_text(BendClassCount count) {
    if (count.total == 0) return "-";
    return format("{:.0f} %", static_cast<double>(count.inside) * 100 / static_cast<double>(count.total));
}

void print_crowd(const CrowdSummary& crowd) {
    println(
        "public : {} personnes en {} groupes ({} haute définition), {} commissaires, dans {} cellules ; places sans "
        "public : {}{}",
        crowd.people, crowd.groups, crowd.close_up_groups, crowd.marshals, crowd.cells, crowd.empty_places,
        crowd.note ? " ; " + *crowd.note : "");

    const CrowdStats& stats = crowd.stats;
    std::vector<std::string> shares;
    // The shares are printed without labels, so an empty class must still add its "-", and
    // stats.bends must keep the order of the radius ranges in the text below, from under 30 m to
    // over 400 m.
    for (const BendClassCount count : stats.bends) shares.push_back(share_text(count));
    // Distance and height are each given as three percentiles. Heights always carry a sign, since
    // a place can be below the road as well as above it: -0.5 or +1.2.
    println(
        "    {:.1f} groupes et {:.0f} personnes au km ; écart à l'axe {:.1f} / {:.1f} / {:.1f} m, hauteur sur la route "
        "{:+.1f} / {:+.1f} / {:+.1f} m (p10, p50, p90) ; à l'intérieur des virages (< 30, 30-60, 60-150, 150-400, > "
        "400 "
        "m) : {} ; à l'extérieur d'un virage rapide : {}",
        stats.groups_per_km, stats.people_per_km, stats.distance.p10, stats.distance.p50, stats.distance.p90,
        stats.height.p10, stats.height.p50, stats.height.p90, join(shares, " "), stats.outside_fast_bend);
}

// The new level is found by the path that the host level had before it was cloned. If no package
// has that old path, "?" is printed and the end iterator is never read.
void print_level(const StageReport& report) {
    const auto level = std::ranges::find(report.packages, HOST_LEVEL.level, &ClonedPackage::old_path);
    println("niveau : {}", level == report.packages.end() ? "?" : level->new_path);
}

}  // namespace

void print_stage_report(const StageReport& report) {
    print_placement(report);
    print_collision(report);
    if (report.game_cell) print_game_cell(*report.game_cell);
    print_timing(report);
    if (report.decor) print_decor(*report.decor);
    print_tiles(report);
    print_vegetation(report);
    print_furniture(report.start_finish);
    print_crowd(report.crowd);
    print_level(report);
}

// Tells what the edits changed in the built level, so it needs the report of a finished build.
// Objects without effect are listed in quotes, so that the user can find them in the edit list.
void print_edit_tally(const EditTally& tally) {
    println(
        "retouches posées : {} plantes enlevées, {} objets ajoutés, {} retirés ; arbres sans effet : {} ; objets sans "
        "effet : {}",
        tally.plants_removed, tally.objects_added, tally.objects_removed, tally.trees_without_effect,
        quoted_list(tally.objects_without_effect));
}

}  // namespace brix

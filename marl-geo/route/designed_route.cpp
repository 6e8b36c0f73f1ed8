/*
 * Produces the texts that a route carries: the word for an arm's kind, the cleaned name and the
 * credit lines. The `attribution` that takes layers joins the source flags of three reliefs, so
 * that a source shared by several is credited once, and hands them to the other one.
 */
#include "marl-geo/route/designed_route.hpp"

#include "marl-base/text.hpp"

namespace marl::geo {

std::string_view arm_kind_name(ArmKind kind) {
    return kind == ArmKind::Avant ? "avant" : kind == ArmKind::Apres ? "apres" : "embranchement";
}

std::string printable_name(std::string_view name) {
    constexpr size_t max_chars = 120;
    std::string printable;
    // Control characters go before the cut, so they use up none of the 120 characters.
    for (const char32_t character : code_points(name)) {
        if (!is_control(character)) append_utf8(printable, character);
    }
    return std::string(first_chars(printable, max_chars));
}

// Trimming comes after the cut, which may itself leave a space at the end; the result can then be
// shorter than 120 characters.
std::string clean_name(std::string_view name) { return std::string(trim(printable_name(name))); }

std::vector<std::string> attribution(ElevationSources elevation, bool used_bd_foret, bool used_bd_ortho) {
    std::vector<std::string> lines{"© les contributeurs d'OpenStreetMap (ODbL)"};
    const auto credit = [&](bool used, std::string_view product) {
        if (used) lines.push_back(marl::format("IGN — {} (Licence Ouverte Etalab 2.0)", product));
    };
    credit(elevation.used_lidar, "LiDAR HD");
    credit(elevation.used_rge_alti, "RGE ALTI");
    credit(used_bd_foret, "BD Forêt V2");
    credit(used_bd_ortho, "BD ORTHO");
    return lines;
}

std::vector<std::string> attribution(ElevationSources relief_sources, const IgnLayers& layers) {
    return attribution(relief_sources | layers.terrain_sources | layers.far_sources, layers.rasters.forest.has_value(),
                       layers.rasters.ortho.has_value());
}

}  // namespace marl::geo

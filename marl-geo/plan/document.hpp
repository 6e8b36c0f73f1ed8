// The plan document (`plan.json`): the road as the user described it on the map.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-geo/data/error.hpp"
#include "marl-geo/data/frame.hpp"

namespace marl::geo {

inline constexpr std::string_view plan_format = "brix-plan/1";
inline constexpr double min_troncon_width_m = 3;
inline constexpr double max_troncon_width_m = 12;
/// The width of a drawn road that no real road beside it gives one.
inline constexpr double drawn_troncon_width_m = 5.5;
inline constexpr double min_portee_m = 20;
/// A plan passes through at most this many points between A and B, and holds at most this many profile edits.
inline constexpr size_t max_via_points = 500;
inline constexpr size_t max_profile_edits = 200;
/// A profile edit raises or lowers the road by at most this, in metres.
inline constexpr double max_profile_dz_m = 30;

enum class TronconMode {
    Route,   ///< Follows the real road network.
    Dessin,  ///< Follows the line drawn.
};

/// The interval between two consecutive points.
struct Troncon {
    TronconMode mode = TronconMode::Route;
    std::optional<double> largeur;          ///< Metres.
    std::optional<std::string> revetement;  ///< An OpenStreetMap surface word.
};

/// An edit of the vertical profile, in metres.
struct ProfilPoint {
    double s = 0;                  ///< Along the road.
    double dz = 0;                 ///< Height change at `s`.
    double portee = min_portee_m;  ///< How far on each side the change fades out.
};

/// The settings of a generated world.
struct Monde {
    uint32_t graine = 0;
    double hauteur = 0;           ///< Range of heights, metres.
    double taille = 0;            ///< Size of the hills, metres.
    double relief = 0;            ///< Roughness, 0 to 1.
    std::optional<double> foret;  ///< Share of the land under forest; about a third when absent.
};

struct PlanDocument {
    std::optional<std::string> nom;
    std::vector<LatLon> points;     ///< At least two.
    std::vector<Troncon> troncons;  ///< One per interval; all drawn when there is a `monde`.
    std::vector<ProfilPoint> profil;
    std::optional<Monde> monde;  ///< Replaces the real terrain.
};

/// Reads and checks a plan. Every message starts with "plan : ".
[[nodiscard]] TextResult<PlanDocument> parse_plan(const Json& document);
/// The same, of the plan that the file `file` holds, which every message names: "plan : {file} : ".
[[nodiscard]] TextResult<PlanDocument> parse_plan_file(const Json& document, const Path& file);

/// Reads the "monde" member of a plan.
[[nodiscard]] TextResult<Monde> parse_world(const Json& monde);

[[nodiscard]] std::string plan_error(std::string_view text);
[[nodiscard]] std::string plan_error(const Path& file, std::string_view text);

/// `name` without control characters, cut to 120 characters; none when only white space is left.
[[nodiscard]] std::optional<std::string> clean_plan_name(std::string_view name);

/// The plan in its normal form, which `parse_plan` reads back unchanged.
[[nodiscard]] Json plan_to_json(const PlanDocument& plan);

/// An array of [latitude, longitude] pairs.
[[nodiscard]] Json plan_points_json(std::span<const LatLon> points);

}  // namespace marl::geo

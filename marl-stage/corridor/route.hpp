#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/grid.hpp"
#include "marl-base/path.hpp"
#include "marl-base/result.hpp"
#include "marl-base/vec.hpp"

namespace marl::stage {

enum class ArmKind : uint8_t {
    Avant,          ///< The road before the start, listed backwards from it.
    Apres,          ///< The road after the finish.
    Embranchement,  ///< A road that joins the stage.
};

/// A road that meets the stage.
struct Arm {
    ArmKind kind = ArmKind::Embranchement;
    size_t at = 0;               ///< Centre point of the stage where the two meet.
    std::optional<size_t> back;  ///< Centre point where the arm comes back onto the stage, if it does.
    std::vector<Vec3> center;    ///< Two points or more, from the meeting point on.
    std::vector<double> bank;    ///< One per point.
    double width = 0;
    std::string surface;
    /// The part of the stage that a joining road carries on: after the meeting point (`Apres`) or before it.
    std::optional<ArmKind> continues;
};

/// WGS84 position of the local frame's origin, in degrees.
struct RouteOrigin {
    double lat = 0;
    double lon = 0;
};

/// A route folder in memory. Metres, x east, y north, z up. The four per-point lists have one length, two or more.
struct Route {
    std::vector<Vec3> center;
    std::vector<double> width;
    std::vector<std::string> surface;
    std::vector<double> bank;  ///< Rise per metre towards the left.
    double step = 0;           ///< Nominal spacing of the centre points.

    std::optional<FloatGrid> terrain;     ///< Ground height.
    std::optional<FloatGrid> vegetation;  ///< Canopy height above the ground.
    std::optional<ByteGrid> forest;       ///< One class code a cell.
    std::optional<ByteGrid> ortho;        ///< Red, green and blue bytes a cell.
    std::optional<FloatGrid> far_terrain;
    std::optional<ByteGrid> far_ortho;
    std::optional<ByteGrid> far_forest;
    std::optional<FloatGrid> horizon_terrain;
    std::optional<ByteGrid> horizon_ortho;

    std::vector<std::string> attribution;
    std::vector<Arm> arms;
    std::optional<RouteOrigin> origin;
    std::string name = "Spéciale";
};

/// Reads `route.json` and the rasters that it names. The first fault refuses the whole folder, and so does a route
/// that a writer replaced while it was read.
[[nodiscard]] Result<Route> read_route(const Path& folder);
/// The same, which leaves in `text` the route.json that it read, when it read one: a caller that cannot use the route
/// tells what is wrong with that same text.
[[nodiscard]] Result<Route> read_route(const Path& folder, std::optional<std::string>& text);

/// `read_route` of `route.json` alone: the centre line and the origin, without the rasters and the roads that meet the
/// stage. What a request tells of a stage's build before that reads the rest.
[[nodiscard]] Result<Route> read_route_line(const Path& folder);

/// The OpenStreetMap surface values that the game makes asphalt; it makes every other road gravel.
inline constexpr std::array<std::string_view, 11> paved_surfaces = {
    "sett",     "wood",        "paved",         "metal",          "asphalt",        "concrete",
    "chipseal", "cobblestone", "paving_stones", "concrete:lanes", "concrete:plates"};

/// Whether an OpenStreetMap surface value stands for a sealed road. The build, the 3D preview and the page (through
/// the API) all ask this.
[[nodiscard]] bool is_paved(std::string_view surface);

}  // namespace marl::stage

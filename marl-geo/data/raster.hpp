#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/rect.hpp"
#include "marl-base/vec.hpp"
#include "marl-geo/data/error.hpp"

namespace marl::geo {

/// The most cells that a raster of a route folder may have; the stage build refuses a larger one.
inline constexpr uint64_t max_raster_cells = 256'000'000;
/// The most cells of a terrain grid around a road.
inline constexpr uint64_t max_terrain_cells = uint64_t{1} << 26;

inline constexpr double canopy_step_m = 1;
inline constexpr double forest_step_m = 4;

/// The cell layout of a raster in local metres. Cell (i, j) is sampled at (x0 + i·step, y0 + j·step).
struct GridArea {
    double x0 = 0;
    double y0 = 0;
    double step = 1;
    size_t nx = 0;
    size_t ny = 0;

    [[nodiscard]] size_t cell_count() const { return nx * ny; }

    /// Whether nx·ny is above `limit`, a product that overflows included.
    [[nodiscard]] bool exceeds(uint64_t limit) const { return nx != 0 && ny > limit / nx; }

    [[nodiscard]] Vec2 sample(size_t i, size_t j) const {
        return {x0 + static_cast<double>(i) * step, y0 + static_cast<double>(j) * step};
    }

    /// The north-eastern sample; the first one when the area is empty.
    [[nodiscard]] Vec2 last_sample() const { return sample(nx == 0 ? 0 : nx - 1, ny == 0 ? 0 : ny - 1); }

    friend bool operator==(const GridArea&, const GridArea&) = default;
};

/// Cells in row-major order, x fastest, the southern row first.
template <class Cell>
struct GeoRaster {
    GridArea area;
    std::vector<Cell> cells;

    [[nodiscard]] static GeoRaster filled(const GridArea& area, Cell value = {}) {
        return {area, std::vector<Cell>(area.cell_count(), value)};
    }

    [[nodiscard]] Cell& at(size_t i, size_t j) { return cells[i + area.nx * j]; }
    [[nodiscard]] const Cell& at(size_t i, size_t j) const { return cells[i + area.nx * j]; }
};

/// The codes of a forest raster, as stored in a route folder.
enum class ForestClass : uint8_t {
    None,
    Broadleaf,
    Poplar,
    Pine,
    FirAndSpruce,
    Larch,
    Conifer,
    MixedBroadleaf,
    MixedConifer,
    Treeless,
};

/// Indexed by class code.
inline constexpr std::array<std::string_view, 10> forest_class_names{
    "aucune",    "feuillus",         "peupliers",         "pins",       "sapins et épicéas", "mélèzes",
    "conifères", "mixte à feuillus", "mixte à conifères", "sans arbres"};

/// Red, green, blue.
using PhotoCell = std::array<uint8_t, 3>;

using HeightRaster = GeoRaster<float>;  ///< Metres; NaN is no data.
using ForestRaster = GeoRaster<ForestClass>;
using PhotoRaster = GeoRaster<PhotoCell>;

/// The box that holds `points` (at least one) and `margin_m` around them.
[[nodiscard]] Rect bounds_around(std::span<const Vec2> points, double margin_m);

/// The grid that covers `points` (at least one) and `margin_m` around them, its origin on a multiple of `step_m`.
/// Fails above 2^26 cells.
[[nodiscard]] GeoResult<GridArea> grid_for_area(std::span<const Vec2> points, double margin_m, double step_m);

/// The grid of another step over the same extent, from the same first sample.
[[nodiscard]] GridArea with_step(const GridArea& area, double step_m);

/// The "terrain trop grand" error of `area`.
[[nodiscard]] std::unexpected<GeoError> area_too_large(const GridArea& area);

/// Metres as kilometres to a tenth, as messages give lengths to the player.
[[nodiscard]] std::string kilometres_text(double metres);

}  // namespace marl::geo

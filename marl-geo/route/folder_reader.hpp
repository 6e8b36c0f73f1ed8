// Reading a route folder: route.json and the rasters that it names, under the one set of limits that every reader
// of the folder applies (the stage build, the preview summary, the 3D preview and the library).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "marl-base/grid.hpp"
#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/result.hpp"
#include "marl-geo/data/raster.hpp"
#include "marl-retouche/raster_view.hpp"

namespace marl::geo {

/// route.json may hold this many bytes; a raster of the folder, `max_raster_cells` cells. The writer's longest road
/// (200,000 centre points) takes a few MiB.
inline constexpr uint64_t max_route_json_bytes = 64 << 20;

/// Whether a raster's origin, step and extent could be those of a stage: |x0|, |y0| ≤ 10,000 km, 0 < step ≤ 10 km,
/// nx·step and ny·step ≤ 20,000 km.
[[nodiscard]] bool has_sound_bounds(const retouche::NodeGrid& grid);

/// A route.json, parsed, and the folder that holds it.
struct RouteJson {
    Path folder;
    Json root;
};

/// What a reader says of a route folder whose switch to a new route was cut short.
inline constexpr std::string_view interrupted_route_text = "route.json : écriture interrompue";

/// Finishes a switch to a new route that a killed `brix route` left in `folder`, where this reader can take the
/// folder's lock; the journal makes the new route the committed one. Where another process holds the lock, or none can
/// be taken there, the refusal begins with `interrupted_route_text` and says what finishes it. Nothing to do without a
/// journal.
[[nodiscard]] Result<> finish_interrupted_route(const Path& folder);

/// The route.json of `folder`, once a cut switch is finished (`finish_interrupted_route`): a regular file of at most
/// `max_route_json_bytes` that does not grow while it is read. A fault of the file is an `IoError`; one of its text is
/// a `Stated` refusal that begins "route.json : ".
[[nodiscard]] Result<RouteJson> read_route_json(const Path& folder);
/// The text of `folder`'s route.json, read once as `read_route_json` reads it, for a caller that tells what is wrong
/// with that same text when it cannot use it.
[[nodiscard]] Result<std::string> read_route_json_text(const Path& folder);
/// The same, of the text of `folder`'s route.json that the caller read, once, for other readers of it too.
[[nodiscard]] Result<RouteJson> parse_route_json(const Path& folder, std::string_view text);

/// A raster of the folder, open and left in its file: row after row from the south, x fastest.
struct RouteRaster : retouche::NodeGrid {
    Path path;
    File file;
    size_t cell_bytes = 0;  ///< 4 for f32, 1 for classes, 3 for red, green and blue
};

/// The raster that the entry `key` describes, none when the entry is missing or null. Its file name stays in the
/// folder, its layout and bounds are sound, it has at most `max_cells` cells (and never more than
/// `max_raster_cells`), and its file is a regular one of exactly `cell_bytes`·nx·ny bytes.
[[nodiscard]] Result<std::optional<RouteRaster>> open_route_raster(const RouteJson& route, std::string_view key,
                                                                   size_t cell_bytes,
                                                                   uint64_t max_cells = max_raster_cells);

/// The whole raster in memory, one `Cell` a cell; a file that changes size while it is read is refused.
template <class Cell>
[[nodiscard]] Result<std::optional<Grid<Cell>>> read_route_raster(const RouteJson& route, std::string_view key,
                                                                  size_t values_per_cell = 1,
                                                                  uint64_t max_cells = max_raster_cells);

extern template Result<std::optional<FloatGrid>> read_route_raster(const RouteJson&, std::string_view, size_t,
                                                                   uint64_t);
extern template Result<std::optional<ByteGrid>> read_route_raster(const RouteJson&, std::string_view, size_t, uint64_t);

}  // namespace marl::geo

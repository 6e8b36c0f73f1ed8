// route.json as the preview reads it: entry by entry, leaving the rasters in their files.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "marl-apercu/raster.hpp"
#include "marl-base/json.hpp"
#include "marl-base/vec.hpp"
#include "marl-geo/route/folder_reader.hpp"

namespace marl::apercu {

/// route.json as the route folder's reader gives it.
[[nodiscard]] TextResult<geo::RouteJson> read_route_document(const Path& folder);

/// The raster that the entry `key` describes, checked by the route folder's reader; none without such an entry.
[[nodiscard]] TextResult<std::optional<PreviewRaster>> read_preview_raster(const geo::RouteJson& route,
                                                                           std::string_view key, size_t cell_size);

/// The members of an object. A list that is missing or null is empty.
[[nodiscard]] TextResult<std::span<const Json>> read_list(const Json& object, std::string_view key);
[[nodiscard]] TextResult<const Json*> read_member(const Json& object, std::string_view key);
[[nodiscard]] TextResult<double> read_number(const Json& object, std::string_view key);
[[nodiscard]] TextResult<std::vector<double>> read_number_list(const Json& object, std::string_view key);

/// The "center" of the route or of one of its arms.
[[nodiscard]] TextResult<std::vector<Vec3>> read_center_points(const Json& object);

}  // namespace marl::apercu

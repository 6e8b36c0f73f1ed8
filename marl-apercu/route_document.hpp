// route.json as the preview reads it: entry by entry, leaving the rasters in their files.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "marl-apercu/raster.hpp"
#include "marl-base/json.hpp"
#include "marl-base/vec.hpp"

namespace marl::apercu {

inline constexpr uint64_t max_route_document_bytes = 64 << 20;

[[nodiscard]] PreviewResult<Json> read_route_document(const Path& folder);

/// Whether a raster's file lies in the route's folder, and whether its origin, step and extent could be of a stage.
[[nodiscard]] bool stays_in_folder(std::string_view file_name);
[[nodiscard]] bool has_sound_bounds(const retouche::NodeGrid& grid);

/// The raster that the entry `key` describes, its name, bounds and file size checked; none without such an entry.
[[nodiscard]] PreviewResult<std::optional<PreviewRaster>> read_preview_raster(const Path& folder, const Json& document,
                                                                              std::string_view key, size_t cell_size);

/// The members of an object. A list that is missing or null is empty.
[[nodiscard]] PreviewResult<std::span<const Json>> read_list(const Json& object, std::string_view key);
[[nodiscard]] PreviewResult<const Json*> read_member(const Json& object, std::string_view key);
[[nodiscard]] PreviewResult<double> read_number(const Json& object, std::string_view key);
[[nodiscard]] PreviewResult<std::vector<double>> read_number_list(const Json& object, std::string_view key);

/// The "center" of the route or of one of its arms.
[[nodiscard]] PreviewResult<std::vector<Vec3>> read_center_points(const Json& object);

}  // namespace marl::apercu

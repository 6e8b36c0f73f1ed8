#pragma once

#include "standin/http/server.hpp"

// The three services, answering from the valley. Each refuses with status 400 what the real one would not understand.

namespace standin {

/// Ways by id, or the roads of a box.
[[nodiscard]] ServedReply answer_overpass(const ServedRequest& request);

/// A height layer as raw floats, or the aerial photo as a JPEG.
[[nodiscard]] ServedReply answer_wms(const ServedRequest& request);

/// A page of forest polygons as GeoJSON.
[[nodiscard]] ServedReply answer_wfs(const ServedRequest& request);

}  // namespace standin

#pragma once

#include <span>
#include <string_view>

#include "brix-app/api/http.hpp"
#include "brix-app/rendu/render_state.hpp"
#include "brix-app/rendu/vegetation_cache.hpp"

// What the page's 3D view asks about a stage, under speciales/{id}/rendu.

namespace brix::app {

/// The manifest, or by the segments that follow: "arbres", or "tuile/{level}/{column}/{row}".
[[nodiscard]] ApiResult<Response> get_render(const StageLibrary& library, RenderCache& cache, std::string_view id,
                                             std::span<const std::string_view> segments);

/// The trees that the built stage would have, and where its ground cover lies.
[[nodiscard]] ApiResult<Response> get_vegetation(const StageLibrary& library, VegetationCache& cache,
                                                 const InstalledGame& game, std::string_view id);

/// The ground cover of the square "{i}/{j}".
[[nodiscard]] ApiResult<Response> get_grass(const StageLibrary& library, VegetationCache& cache,
                                            const InstalledGame& game, std::string_view id,
                                            std::span<const std::string_view> square);

}  // namespace brix::app

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "brix-app/api/http.hpp"
#include "marl-geo/data/context.hpp"
#include "marl-geo/data/relief_memory.hpp"
#include "marl-geo/plan/document.hpp"

// Route searches made for the page: with the code and the geodata cache of `brix route`, but less patience.

namespace brix::app {

using RouteSearch = std::function<geo::GeoResult<Json>(const geo::GeoContext&, const geo::PlanDocument&)>;

struct SearchOutcome {
    Json answer;
    std::vector<std::string> journal;  ///< The notices of the search.
};

/// The relief tiles that searches keep for the next ones: the ground under a road that is being dragged does not
/// change. 96 tiles of 1 MB hold the ground along some 30 km of road.
inline constexpr size_t kept_relief_tiles = 96;
[[nodiscard]] const geo::ReliefMemory& kept_relief();

/// Runs `search` on `plan` once no other search is running.
[[nodiscard]] ApiResult<SearchOutcome> run_route_search(const geo::PlanDocument& plan, const RouteSearch& search);

/// The refusal that the page can translate, for a search whose point B has the number `b_index`.
[[nodiscard]] ApiFailure route_search_error(const geo::GeoError& error, size_t b_index);

}  // namespace brix::app

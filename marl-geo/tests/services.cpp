/*
 * Ties a fixture's context to its own service, cache folder, clock and list of notices. The
 * context holds pointers into the fixture, so it must not outlive it.
 */
#include "marl-geo/tests/services.hpp"

namespace marl::geo {

WithServices::WithServices() {
    context.services = service.url();
    context.cache_dir = cache.path();
    context.clock = &clock;
    context.notice = [this](std::string_view line) { notices.emplace_back(line); };
}

std::vector<Path> WithServices::cache_files() const { return test::must(list_folder(cache.path())); }

LatLon WithServices::on_road(double distance_m) {
    const auto [lat, lon] = standin::valley::main_road_place(distance_m);
    return {lat, lon};
}

}  // namespace marl::geo

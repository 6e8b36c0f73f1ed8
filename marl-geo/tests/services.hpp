#pragma once

#include <gmock/gmock.h>

#include "marl-geo/data/context.hpp"
#include "marl-geo/data/frame.hpp"
#include "standin/geodata/service.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {

/// A context that talks to the stand-in valley, with a cache, a clock and a journal of its own.
struct WithServices : testing::Test {
    WithServices();

    [[nodiscard]] size_t request_count() { return service.take_requests().size(); }
    [[nodiscard]] std::vector<Path> cache_files() const;

    /// The true middle of the valley's main road, `distance_m` from its western end.
    [[nodiscard]] static LatLon on_road(double distance_m);

    standin::GeodataService service;
    test::TempFolder cache;
    test::FakeClock clock;
    std::vector<std::string> notices;
    GeoContext context = make_geo_context();
    /// The valley's own frame, to a few millimetres.
    const LocalFrame frame = LocalFrame::at({44.9, 5.8});
};

}  // namespace marl::geo

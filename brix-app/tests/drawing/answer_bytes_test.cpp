// The answers that the drawing screen waits for while a road is dragged, kept as a recording: a change that makes
// them faster must leave every byte of them as it was.

#include <gmock/gmock.h>

#include "brix-app/drawing/profile.hpp"
#include "brix-app/drawing/trace.hpp"
#include "brix-update/digest.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/plan/document.hpp"
#include "standin/geodata/service.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace brix::app {
namespace {

using namespace marl::test;

/// Of the answer's text, where the services' address, which changes from run to run, is named "services".
std::string digest_of(const ApiResult<Json>& answer, std::string_view services) {
    std::string text = must(answer).text();
    for (size_t at = text.find(services); at != std::string::npos; at = text.find(services, at)) {
        text.replace(at, services.size(), "services");
    }
    return to_hex(update::sha256({as_bytes(text)}));
}

Json road_between(double from_m, double to_m) {
    geo::PlanDocument plan{.troncons = {{geo::TronconMode::Route}}};
    for (const double distance_m : {from_m, to_m}) {
        const auto [lat, lon] = standin::valley::main_road_place(distance_m);
        plan.points.push_back({lat, lon});
    }
    return Json::object({{"plan", geo::plan_to_json(plan)}});
}

TEST(DraggedRoadAnswers, KeepTheirBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "recorded on Linux, whose mathematical library gives other last bits";
#endif
    const standin::GeodataService service;
    const TempFolder cache;
    set_environment("BRIX_SERVICES", service.url());
    set_environment("XDG_CACHE_HOME", path_text(cache.path()));

    const Json plan = Json::object({{"plan", json(must(read_text_file(source_file("examples/plan-10km.json"))))}});
    const Json road = road_between(standin::stage_start_m, standin::stage_finish_m);
    const Json part = road_between(2'000, 6'000);
    // The road's requests come twice: the first fetches its ground, the second finds it kept.
    const std::string url = service.url();
    const std::string services(strip_prefix(url, "http://").value_or(url));
    std::vector<std::string> digests;
    for (const auto handler : {post_trace, post_profile}) digests.push_back(digest_of(handler(plan), services));
    for (const Json* body : {&road, &road, &part, &road}) {
        for (const auto handler : {post_trace, post_profile}) digests.push_back(digest_of(handler(*body), services));
    }
    set_environment("BRIX_SERVICES", std::nullopt);
    set_environment("XDG_CACHE_HOME", std::nullopt);

    // Trace and profile of the 10 km plan; of the 10 km road, fetched then kept; of a part of it; of the road again.
    const std::vector<std::string> recorded{
        "e009d111560b50c0b42cd4abe65e3cfa075061d292dfd2f0b8b826db71d1f2e3",
        "9f41c3ad97a0fc4a7c9ce662ae6d7be0ab38cc341e0aae7c3700603b79008411",
        "2a8e391158e12c8e597a708274b6c213cd6b04ad2d9e57fb8dad96dc0aaa1000",
        "2546f1968a0bfca68a8e24ffc5cc49299f4ee74faa32d4ce42048477d6fdf694",
        "a90715bc9a4cbdb14318c45a0bb3350301a19c037787c83e7ea112db2065d5ce",
        "2546f1968a0bfca68a8e24ffc5cc49299f4ee74faa32d4ce42048477d6fdf694",
        "4b9d6e1b405b0ab2739033c60396c4fe5f64a88191b17e1fbed06552e8cc8a7e",
        "047587a8a7567d6d792a58f0f5a6ed09a9dafdaba3d065e53027c504507c7030",
        "a90715bc9a4cbdb14318c45a0bb3350301a19c037787c83e7ea112db2065d5ce",
        "2546f1968a0bfca68a8e24ffc5cc49299f4ee74faa32d4ce42048477d6fdf694",
    };
    EXPECT_EQ(digests, recorded) << "the drawing answers changed: if on purpose, record the new digests here and say "
                                    "why in the commit";
}

}  // namespace
}  // namespace brix::app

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
        "b5089d521dd0d3ad0664d76e57d48f05c6d62f19c99cb62868a52da6480dd108",
        "2a8e391158e12c8e597a708274b6c213cd6b04ad2d9e57fb8dad96dc0aaa1000",
        "c7c01448e90019f1c26712a07224c7f2d045a260035ed78b530a8a0c304b195a",
        "a90715bc9a4cbdb14318c45a0bb3350301a19c037787c83e7ea112db2065d5ce",
        "c7c01448e90019f1c26712a07224c7f2d045a260035ed78b530a8a0c304b195a",
        "4b9d6e1b405b0ab2739033c60396c4fe5f64a88191b17e1fbed06552e8cc8a7e",
        "f3d3cc54a0a318d87dfc3ba695aea7f53a512cce30270f931ec2d0326d48bdf1",
        "a90715bc9a4cbdb14318c45a0bb3350301a19c037787c83e7ea112db2065d5ce",
        "c7c01448e90019f1c26712a07224c7f2d045a260035ed78b530a8a0c304b195a",
    };
    EXPECT_EQ(digests, recorded) << "the drawing answers changed: if on purpose, record the new digests here and say "
                                    "why in the commit";
}

}  // namespace
}  // namespace brix::app

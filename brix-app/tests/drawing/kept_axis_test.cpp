/*
 * Checks when an axis kept from one request may serve the next. Two local services record the
 * requests they get, so an axis assembled afresh gives itself away by asking one of them, provided
 * that the cache folder was emptied first. One KeptAxis is carried through the whole test, so each
 * check depends on what the one before left in it.
 */
#include "brix-app/drawing/kept_axis.hpp"

#include <gmock/gmock.h>

#include <filesystem>

#include "standin/geodata/service.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace brix::app {
namespace {

using namespace marl::test;

geo::PlanDocument road_between(double from_m, double to_m) {
    geo::PlanDocument plan{.troncons = {{geo::TronconMode::Route}}};
    for (const double distance_m : {from_m, to_m}) {
        const auto [lat, lon] = standin::valley::main_road_place(distance_m);
        plan.points.push_back({lat, lon});
    }
    return plan;
}

std::vector<Vec2> positions(const std::shared_ptr<const geo::DraftAxis>& draft) {
    return geo::station_positions(draft->fitted.stations);
}

// Clears what the folder holds but leaves the folder, whose path the contexts still use.
void empty(const TempFolder& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove_all(entry);
}

TEST(KeptAxis, IsTakenOnlyByAProfileOfTheSamePlanCacheAndServices) {
    standin::GeodataService service;
    standin::GeodataService other_service;
    const TempFolder cache;
    const TempFolder other_cache;
    std::vector<std::string> journal;
    geo::GeoContext context = geo::make_geo_context();
    context.cache_dir = cache.path();
    context.services = service.url();
    context.notice = [&](std::string_view line) { journal.emplace_back(line); };
    const geo::PlanDocument plan = road_between(1'000, 3'000);

    KeptAxis kept;
    const auto traced = must(draft_for(context, plan, kept, DraftUse::Keep));
    const std::vector<std::string> notices = journal;
    ASSERT_FALSE(service.take_requests().empty());
    ASSERT_EQ(kept.size(), 1U);

    // With the road map gone from the cache, whatever assembles the axis afresh asks the services again.
    const auto asks_again = [&](const geo::GeoContext& asking, const geo::PlanDocument& asked, DraftUse use) {
        empty(cache);
        must(draft_for(asking, asked, kept, use));
        return !service.take_requests().empty() || !other_service.take_requests().empty();
    };
    journal.clear();
    EXPECT_FALSE(asks_again(context, plan, DraftUse::TakeOrKeep));
    // Taking the kept axis repeats the lines written when it was made, so the journal reads the
    // same either way.
    EXPECT_EQ(journal, notices);
    EXPECT_EQ(positions(must(draft_for(context, plan, kept, DraftUse::TakeOrKeep))), positions(traced));

    // Each case after the one kept for `context` and `plan`.
    EXPECT_TRUE(asks_again(context, plan, DraftUse::Keep));
    EXPECT_TRUE(asks_again(context, road_between(1'000, 3'100), DraftUse::TakeOrKeep));
    geo::GeoContext elsewhere = context;
    elsewhere.cache_dir = other_cache.path();
    // Puts back the axis of context and plan, so that the next line differs from the kept one in
    // its cache folder alone.
    EXPECT_TRUE(asks_again(context, plan, DraftUse::Keep));
    EXPECT_TRUE(asks_again(elsewhere, plan, DraftUse::TakeOrKeep));
    elsewhere = context;
    elsewhere.services = other_service.url();
    EXPECT_TRUE(asks_again(context, plan, DraftUse::Keep));
    EXPECT_TRUE(asks_again(elsewhere, plan, DraftUse::TakeOrKeep));
    // A new axis replaces the old one and does not join it.
    EXPECT_EQ(kept.size(), 1U);
}

}  // namespace
}  // namespace brix::app

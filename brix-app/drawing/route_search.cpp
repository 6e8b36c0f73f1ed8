#include "brix-app/drawing/route_search.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>

#include "marl-base/math.hpp"
#include "marl-geo/data/overpass.hpp"

namespace brix::app {
namespace {

constexpr double request_timeout_s = 60;
constexpr double connect_timeout_s = 20;
constexpr int max_redirects = 3;

/// How far around a plan's points a search may fetch: the router's box, and the relief and map layers around the
/// road (about 11 km north and south, 8 km east and west).
constexpr double ground_margin_deg = 0.1;

/// Searches over ground that overlaps run one after the other: the public servers are asked once, and the second
/// finds in the cache what the first fetched. A search elsewhere, as long as it may be, holds up none of them.
class GroundLocks {
public:
    class Held {
    public:
        Held(GroundLocks& locks, std::list<geo::LatLonBox>::iterator box) : locks_(locks), box_(box) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() { locks_.release(box_); }

    private:
        GroundLocks& locks_;
        std::list<geo::LatLonBox>::iterator box_;
    };

    [[nodiscard]] Held take(const geo::LatLonBox& box) {
        std::unique_lock lock(mutex_);
        released_.wait(
            lock, [&] { return std::ranges::none_of(busy_, [&](const auto& other) { return overlap(box, other); }); });
        return Held(*this, busy_.insert(busy_.end(), box));
    }

private:
    static bool overlap(const geo::LatLonBox& a, const geo::LatLonBox& b) {
        return a.south <= b.north && b.south <= a.north && a.west <= b.east && b.west <= a.east;
    }

    void release(std::list<geo::LatLonBox>::iterator box) {
        {
            const std::scoped_lock lock(mutex_);
            busy_.erase(box);
        }
        released_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable released_;
    std::list<geo::LatLonBox> busy_;
};

GroundLocks route_search_locks;

const std::shared_ptr<geo::ReliefMemory> relief_memory = std::make_shared<geo::ReliefMemory>(kept_relief_tiles);

/// The road maps of the last two searches: each trace of a road being dragged reads the same one.
const std::shared_ptr<geo::OverpassMemory> overpass_memory = std::make_shared<geo::OverpassMemory>(2);

geo::LatLonBox ground_of(const geo::PlanDocument& plan) {
    geo::LatLonBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const geo::LatLon point : plan.points) {
        box = {min_of(box.south, point.lat), min_of(box.west, point.lon), max_of(box.north, point.lat),
               max_of(box.east, point.lon)};
    }
    return {box.south - ground_margin_deg, box.west - ground_margin_deg, box.north + ground_margin_deg,
            box.east + ground_margin_deg};
}

/// "A" and "B" for the two ends.
std::string point_label(size_t point, size_t b_index) {
    return point == 0 ? "A" : point == b_index ? "B" : format("{}", point);
}

/// The code of each refusal, which the page words in its language.
std::string_view refusal_code(geo::RouteRefusal::Kind kind) {
    using enum geo::RouteRefusal::Kind;
    switch (kind) {
        case outside_france: return "hors-france";
        case too_far: return "trop-loin";
        case far_from_roads: return "loin-des-routes";
        case no_path: return "pas-de-chemin";
        case no_path_between: return "pas-de-chemin-entre";
        case turns_back: return "demi-tour";
        case same_place: return "meme-endroit";
        case too_short: return "trop-court";
        case empty_troncon: return "troncon-vide";
        case too_long: return "trop-long";
    }
    return "trace";
}

}  // namespace

const geo::ReliefMemory& kept_relief() { return *relief_memory; }

ApiResult<SearchOutcome> run_route_search(const geo::PlanDocument& plan, const RouteSearch& search) {
    const GroundLocks::Held ground = route_search_locks.take(ground_of(plan));
    SearchOutcome outcome;
    geo::GeoContext context = geo::make_geo_context();
    context.timeout_s = request_timeout_s;
    context.connect_timeout_s = connect_timeout_s;
    context.max_redirects = max_redirects;
    context.relief_memory = relief_memory;
    context.overpass_memory = overpass_memory;
    context.notice = [&](std::string_view line) { outcome.journal.emplace_back(line); };

    auto answer = search(context, plan);
    if (!answer) return route_search_error(answer.error(), plan.points.size() - 1);
    outcome.answer = *std::move(answer);
    return outcome;
}

ApiFailure route_search_error(const geo::GeoError& error, size_t b_index) {
    using enum geo::GeoError::Kind;
    if (error.kind == Io) return api_error(500, "disque", error.detail, {error.detail});
    if (error.kind == Network) return detailed_error(502, "reseau", "réseau", error.detail);
    // A failure that refuses no point is shown in its own words.
    if (!error.refusal) return api_error(422, "trace", error.detail, {error.detail});
    std::vector<std::string> args;
    for (const size_t point : error.refusal->points) args.push_back(point_label(point, b_index));
    args.insert(args.end(), error.refusal->figures.begin(), error.refusal->figures.end());
    return api_error(422, refusal_code(error.refusal->kind), error.detail, std::move(args));
}

}  // namespace brix::app

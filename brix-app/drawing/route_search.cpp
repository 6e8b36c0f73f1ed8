#include "brix-app/drawing/route_search.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>

#include "marl-base/math.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"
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

struct Diagnosis {
    std::string_view code;
    std::vector<std::string_view> args;
};

std::string_view first_word(std::string_view text) { return text.substr(0, text.find(' ')); }

std::string_view before_last(std::string_view text, std::string_view end) { return text.substr(0, text.rfind(end)); }

std::string_view without_parentheses(std::string_view text) {
    while (text.starts_with('(')) text.remove_prefix(1);
    while (text.ends_with(')')) text.remove_suffix(1);
    return text;
}

/// "A" and "B" for the numbers of the two ends.
std::string_view point_label(std::string_view number, size_t b_index) {
    const auto index = parse_u64(number);
    return index == 0U ? "A" : index == b_index ? "B" : number;
}

std::string_view named_point_label(std::string_view name) {
    if (name == "départ") return "A";
    if (name == "arrivée") return "B";
    const auto via = split_once(name, "point de passage ");
    return via ? via->second : "";
}

Diagnosis diagnose(std::string_view message, size_t b_index) {
    if (const auto parts = split_once(message, " hors de France")) {
        return {"hors-france", {without_parentheses(parts->first)}};
    }
    if (const auto rest = strip_prefix(message, "A et B à plus de ")) return {"trop-loin", {first_word(*rest)}};
    if (const auto parts = split_once(message, " : aucune voie roulable à moins de ")) {
        return {"loin-des-routes", {named_point_label(parts->first), before_last(parts->second, " m")}};
    }
    if (message.starts_with("aucun chemin roulable de A à B")) return {"pas-de-chemin"};
    if (const auto ends =
            split_once(strip_prefix(message, "aucun chemin roulable du point ").value_or(""), " au point ")) {
        return {"pas-de-chemin-entre",
                {point_label(ends->first, b_index), point_label(first_word(ends->second), b_index)}};
    }
    if (message.ends_with("un point de passage est hors du tracé")) return {"demi-tour"};
    if (message.starts_with("A et B sont au même endroit")) return {"meme-endroit"};
    if (const auto rest = strip_prefix(message, "route trop courte ("))
        return {"trop-court", {before_last(*rest, " m)")}};
    if (const auto parts = split_once(strip_prefix(message, "tronçon ").value_or(""), " : ses deux bouts")) {
        return {"troncon-vide", {parts->first}};
    }
    if (const auto parts = split_once(strip_prefix(message, "route dessinée trop longue : ").value_or(""), " km, ")) {
        return {"trop-long", {parts->first, before_last(parts->second, " au plus")}};
    }
    return {"trace", {message}};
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
    const auto [code, args] = diagnose(error.detail, b_index);
    return api_error(422, code, error.detail, std::vector<std::string>(args.begin(), args.end()));
}

}  // namespace brix::app

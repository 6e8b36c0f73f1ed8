/*
 * Answers an Overpass query from the disk cache or, failing that, from a list of servers tried in
 * turn. When all fail, it waits and goes round again, up to a time budget. Only answers that parse
 * are cached, as raw bytes; an optional memory keeps the parsed ways of such bytes, so that
 * repeated cache hits need no second parse. The index of the last good server is shared by all
 * threads.
 */
#include "marl-geo/data/overpass.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "marl-base/math.hpp"
#include "marl-base/platform/https.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/data/cache.hpp"
#include "marl-geo/data/fetch.hpp"

namespace marl::geo {
namespace {

struct OverpassServer {
    std::string_view host;
    std::string_view path;
};

constexpr OverpassServer OVERPASS_SERVERS[] = {
    {BRIX_OVERPASS_HOST_1, "/api/interpreter"},
    {BRIX_OVERPASS_HOST_2, "/api/interpreter"},
    {BRIX_OVERPASS_HOST_3, "/osm/tools/overpass/api/interpreter"},
    {BRIX_OVERPASS_HOST_4, "/api/interpreter"},
};
constexpr double OVERPASS_RETRY_WAITS[] = {0, 10, 30, 60};  // Seconds before each cycle.
// Limits the start of requests, not their end: one that starts just before the deadline may still
// run for its full time limit.
constexpr double OVERPASS_BUDGET = 360;                     // Seconds after which no request starts.
constexpr double request_limit_s = 120;
constexpr uint64_t cache_days = 7;
constexpr uint64_t max_answer_bytes = 64 << 20;

/// The server that answered last, and is therefore asked first.
std::atomic<size_t> start_index = 0;

std::string_view server_label(std::string_view url) {
    const auto pieces = split(url, '/');
    return pieces.size() < 3 ? url : pieces[2];
}

/// A query does not name its server, so the answers of other services must not pass for those of the public ones.
std::string cache_entry(const GeoContext& context, std::string_view query) {
    return cache_name("osm", context.services + std::string(query), "json");
}

TextResult<std::vector<Element>> ask_server(const GeoContext& context, std::string_view url, std::string_view query) {
    // Form encoding writes a space as "+".
    const std::string form = "data=" + replace_all(percent_encode(query), "%20", "+");
    // A caller may shorten the limit but not extend it beyond 120 s.
    const double limit_s = min_of(context.timeout_s.value_or(request_limit_s), request_limit_s);
    const auto body = http_post_form(context, url, form, limit_s, max_answer_bytes);
    if (!body) return std::unexpected(body.error().text());
    auto ways = parse_overpass(as_text(*body));
    if (ways) cache_put(context, cache_entry(context, query), *body);
    return ways;
}

/// Asks each server once, up to `deadline`; fails with what the last one did wrong.
TextResult<std::vector<Element>> ask_each_server(const GeoContext& context, std::string_view query, double deadline,
                                                 std::string last_failure) {
    // Relaxed order is enough: the index is only a hint and guards no other data. A stale value
    // just changes which server is asked first.
    const size_t first = start_index.load(std::memory_order_relaxed);
    // The deadline is tested before each request. If it has already passed, no server is asked and
    // the failure handed in comes back unchanged, which is why it is a parameter.
    for (size_t i = 0; i < std::size(OVERPASS_SERVERS) && context.clock->now() <= deadline; ++i) {
        // Wraps around the list: with four servers and `first` 2, the order is 2, 3, 0, 1.
        const size_t index = (first + i) % std::size(OVERPASS_SERVERS);
        const std::string url = service_url(context, OVERPASS_SERVERS[index].host, OVERPASS_SERVERS[index].path);
        auto ways = ask_server(context, url, query);
        if (ways) {
            start_index.store(index, std::memory_order_relaxed);
            progress_line(context, marl::format("OSM : {} voie(s) ({})", ways->size(), server_label(url)));
            return ways;
        }
        last_failure = marl::format("{} : {}", server_label(url), ways.error());
        progress_line(context, "OSM : " + last_failure);
    }
    return std::unexpected(std::move(last_failure));
}

/// The ways of an answer read from the cache, from the memory when it holds these very bytes.
TextResult<std::vector<Element>> parse_cached(const GeoContext& context, std::span<const uint8_t> bytes) {
    if (context.overpass_memory) {
        if (auto kept = context.overpass_memory->find(bytes)) return std::move(*kept);
    }
    auto ways = parse_overpass(as_text(bytes));
    if (ways && context.overpass_memory) context.overpass_memory->keep(bytes, *ways);
    return ways;
}

}  // namespace

// Compares the full bytes, so a match is exact. A hit moves to the front, which leaves the answer
// unused for longest at the back, where `keep` drops it. The ways are copied while the lock is
// held, since another thread could drop the entry afterwards.
std::optional<std::vector<Element>> OverpassMemory::find(std::span<const uint8_t> bytes) {
    const std::scoped_lock lock(mutex_);
    const auto same =
        std::ranges::find_if(answers_, [&](const Answer& answer) { return std::ranges::equal(answer.bytes, bytes); });
    if (same == answers_.end()) return std::nullopt;
    // Splicing relinks the list node without copying the answer.
    answers_.splice(answers_.begin(), answers_, same);
    return answers_.front().ways;
}

void OverpassMemory::keep(std::span<const uint8_t> bytes, const std::vector<Element>& ways) {
    // A capacity of 0 switches the memory off, and a very large answer is left to be parsed each
    // time.
    if (max_answers_ == 0 || bytes.size() > max_kept_bytes) return;
    // Copied before the lock is taken, so other threads do not wait for it.
    Answer answer{{bytes.begin(), bytes.end()}, ways};
    const std::scoped_lock lock(mutex_);
    answers_.push_front(std::move(answer));
    while (answers_.size() > max_answers_) answers_.pop_back();
}

size_t OverpassMemory::size() const {
    const std::scoped_lock lock(mutex_);
    return answers_.size();
}

// Ids 5 and 9 give "way(id:5,9)". "out geom" returns the coordinates with each way, so the nodes
// need no request of their own.
std::string ways_by_id_query(std::span<const int64_t> ids) {
    std::vector<std::string> texts;
    for (const int64_t id : ids) texts.push_back(std::to_string(id));
    return marl::format("[out:json][timeout:90];way(id:{});out geom;", join(texts, ","));
}

// Overpass expects south, west, north, east. Six decimals of a degree are about 0.1 m.
std::string roads_in_box_query(const LatLonBox& box) {
    return marl::format(R"([out:json][timeout:90];way["highway"~"{}"]({:.6f},{:.6f},{:.6f},{:.6f});out geom;)",
                        HIGHWAY_CLASS_REGEX, box.south, box.west, box.north, box.east);
}

GeoResult<std::vector<Element>> overpass_fetch(const GeoContext& context, std::string_view query) {
    // A cached answer that cannot be parsed is passed over and the servers are asked.
    if (const auto cached = cache_get(context, cache_entry(context, query), cache_days, max_answer_bytes)) {
        if (auto ways = parse_cached(context, *cached)) {
            progress_line(context, marl::format("OSM : {} voie(s) (cache)", ways->size()));
            return std::move(*ways);
        }
    }
    const double deadline = context.clock->now() + OVERPASS_BUDGET;
    std::string last_failure;
    for (const double wait_s : OVERPASS_RETRY_WAITS) {
        if (wait_s > 0) {
            // A caller with its own time limit gets a single cycle. Otherwise a wait that would
            // end past the deadline is not begun. If each cycle failed at once, the cycles would
            // start at 0, 10, 40 and 100 s.
            if (context.timeout_s || context.clock->now() + wait_s > deadline) break;
            progress_line(context,
                          marl::format("OSM : tous les serveurs ont échoué, nouvel essai dans {:.0f} s", wait_s));
            context.clock->wait(wait_s);
        }
        auto ways = ask_each_server(context, query, deadline, last_failure);
        if (ways) return std::move(*ways);
        // Carried into the next cycle, so the final message still names a cause when that cycle
        // asks no server.
        last_failure = ways.error();
    }
    return geo_network(
        "OpenStreetMap ne répond pas (serveurs Overpass saturés), réessaie dans quelques minutes ; dernier échec : " +
        last_failure);
}

}  // namespace marl::geo

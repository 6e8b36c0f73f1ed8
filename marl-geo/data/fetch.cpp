/*
 * Carries requests to the geodata services and sorts their failures. `http_get` and
 * `http_post_form` each make one attempt through `exchange`; `fetch_map_block` sets the disk
 * cache, the retries and the caller's own check of the body around `http_get`.
 */
#include "marl-geo/data/fetch.hpp"

#include "marl-base/platform/https.hpp"
#include "marl-geo/data/cache.hpp"

namespace marl::geo {
namespace {

constexpr int http_ok = 200;
// One entry per attempt, waited before it: the first goes out at once, and the waits add up to
// 13.5 s at most.
constexpr double attempt_waits_s[] = {0, 1.5, 4, 8};

Result<Bytes, FetchError> exchange(const GeoContext& context, HttpRequest request, uint64_t max_bytes) {
    using enum FetchError::Kind;
    if (!context.agent) return std::unexpected(FetchError{Other, 0, std::string(offline_failure)});
    // The context's limits overwrite whatever the request held.
    request.connect_timeout_s = context.connect_timeout_s;
    request.max_redirects = context.max_redirects;
    auto reply = context.agent->fetch(request, max_bytes);
    // Only 200 counts as success: a 204 or a 206 ends as a `Status` failure.
    if (reply && reply->status == http_ok) return std::move(reply->body);
    if (reply) return std::unexpected(FetchError{Status, reply->status});

    switch (reply.error().kind) {
        case HttpError::Kind::Timeout: return std::unexpected(FetchError{Timeout});
        case HttpError::Kind::TooLarge:
            return std::unexpected(FetchError{Other, 0, marl::format("réponse de plus de {} octets", max_bytes)});
        default: return std::unexpected(FetchError{Other, 0, reply.error().message});
    }
}

/// WMS 1.3.0 takes the latitude first in EPSG:4326.
std::string map_url(const GeoContext& context, const MapBlock& block) {
    // The binding follows the order in which the box declares its members, which is also the order
    // of BBOX here.
    const auto [south, west, north, east] = block.box;
    return ign_url(context,
                   marl::format("/wms-r/wms?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS={}&STYLES="
                                "&CRS=EPSG:4326&BBOX={:.10f},{:.10f},{:.10f},{:.10f}&WIDTH={}&HEIGHT={}&FORMAT={}",
                                block.layer, south, west, north, east, block.width, block.height, block.format));
}

}  // namespace

std::string FetchError::text() const {
    return kind == Kind::Timeout ? "délai dépassé" : kind == Kind::Status ? marl::format("HTTP {}", status) : message;
}

std::string service_url(const GeoContext& context, std::string_view host, std::string_view path) {
    // The replacement stands for scheme and host together, so `host` is then ignored. `path` must
    // begin with a slash, since none is added.
    return context.services.empty() ? marl::format("https://{}{}", host, path) : context.services + std::string(path);
}

std::string ign_url(const GeoContext& context, std::string_view path) {
    return service_url(context, BRIX_IGN_HOST, path);
}

Result<Bytes, FetchError> http_get(const GeoContext& context, std::string_view url, double time_limit_s,
                                   uint64_t max_bytes) {
    return exchange(context, {.url = std::string(url), .timeout_s = time_limit_s}, max_bytes);
}

Result<Bytes, FetchError> http_post_form(const GeoContext& context, std::string_view url, std::string_view form,
                                         double time_limit_s, uint64_t max_bytes) {
    const HttpRequest request{.url = std::string(url),
                              .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                              .body = std::string(form),
                              .timeout_s = time_limit_s};
    return exchange(context, request, max_bytes);
}

TextResult<> fetch_map_block(const GeoContext& context, const MapBlock& block,
                             const std::function<TextResult<>(ByteView)>& take) {
    // The URL is also the cache key, so a change in how it is written, even in its decimals, turns
    // existing entries into misses.
    const std::string url = map_url(context, block);
    const std::string entry = cache_name(block.cache_namespace, url, block.cache_extension);
    // A cached body that `take` refuses is not an error: the fetch goes on, and an accepted answer
    // replaces the entry.
    if (const auto cached = cache_get(context, entry, ign_cache_days, block.max_bytes); cached && take(*cached))
        return {};

    std::string failure;
    for (const double wait_s : attempt_waits_s) {
        if (wait_s > 0) context.clock->wait(wait_s);
        const auto body = http_get(context, url, block.time_limit_s, block.max_bytes);
        if (!body) {
            failure = body.error().text();
            // Without an agent each attempt would fail alike. A time-out has already cost up to
            // 180 s by default, and four would cost 12 minutes.
            if (!context.agent || body.error().kind == FetchError::Kind::Timeout) break;
        } else if (const auto taken = take(*body); !taken) {
            // A refused body is retried like a failed request, since a status of 200 does not
            // prove that the picture is whole.
            failure = taken.error();
        } else {
            cache_put(context, entry, *body);
            return {};
        }
    }
    // Only the last attempt's failure is reported.
    return refuse("IGN {} : {}", block.layer, failure);
}

}  // namespace marl::geo

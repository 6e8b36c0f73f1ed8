#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "marl-base/bytes.hpp"
#include "marl-geo/data/context.hpp"
#include "marl-geo/data/error.hpp"
#include "marl-geo/data/frame.hpp"

namespace marl::geo {

/// The failure of one request.
struct FetchError {
    enum class Kind { Timeout, Status, Other };

    Kind kind = Kind::Other;
    int status = 0;
    std::string message;

    [[nodiscard]] std::string text() const;
};

/// The text of every failure in a context that has no agent.
inline constexpr std::string_view offline_failure = "hors ligne";

/// The URL of `path` on `host`, unless the context sends every service elsewhere.
[[nodiscard]] std::string service_url(const GeoContext& context, std::string_view host, std::string_view path);

/// The URL of `path`, with its query, on the data server of the IGN.
[[nodiscard]] std::string ign_url(const GeoContext& context, std::string_view path);

/// The body of an answer with status 200. Neither retries.
[[nodiscard]] Result<Bytes, FetchError> http_get(const GeoContext& context, std::string_view url, double time_limit_s,
                                                 uint64_t max_bytes);
[[nodiscard]] Result<Bytes, FetchError> http_post_form(const GeoContext& context, std::string_view url,
                                                       std::string_view form, double time_limit_s, uint64_t max_bytes);

inline constexpr uint64_t ign_cache_days = 365;

/// The largest picture that the map service gives, in pixels a side.
inline constexpr size_t max_block_side = 4000;

/// One picture of a layer of the IGN's map service.
struct MapBlock {
    std::string_view layer;
    LatLonBox box;
    size_t width = 0;
    size_t height = 0;
    std::string_view format;
    std::string_view cache_namespace;
    std::string_view cache_extension;
    uint64_t max_bytes = 0;
    double time_limit_s = 180;
};

/// Hands `take` the cached picture, then fetched ones, until it accepts one: only that one is cached. Four requests at
/// most, with growing waits; a time-out ends them at once.
[[nodiscard]] TextResult<> fetch_map_block(const GeoContext& context, const MapBlock& block,
                                           const std::function<TextResult<>(ByteView)>& take);

}  // namespace marl::geo

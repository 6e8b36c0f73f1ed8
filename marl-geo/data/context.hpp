#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "marl-base/clock.hpp"
#include "marl-base/path.hpp"

namespace marl {
class HttpClient;
}

namespace marl::geo {

class ReliefMemory;
class OverpassMemory;

/// Receives each progress or warning line, without indentation or line end.
using NoticeSink = std::function<void(std::string_view)>;

/// The default sink: two spaces, the text and a line end on standard error.
void print_notice(std::string_view text);

/// What every fetch needs. One per command run or request; a default one has no cache and no agent.
struct GeoContext {
    std::optional<Path> cache_dir;
    /// When set, each Overpass server is tried once and for no longer than this. The IGN clients ignore it.
    std::optional<double> timeout_s;
    std::shared_ptr<HttpClient> agent;
    double connect_timeout_s = 30;
    int max_redirects = 10;
    /// When not empty, the scheme and host ("http://127.0.0.1:8000") that replace those of every service.
    std::string services;
    NoticeSink notice = print_notice;
    Clock* clock = &system_clock();  ///< Ages the cache and waits between retries.
    /// When set, 1 m relief tiles read whole from the cache are kept there for the next fetch.
    std::shared_ptr<ReliefMemory> relief_memory;
    /// When set, Overpass answers read from the cache are kept there parsed.
    std::shared_ptr<OverpassMemory> overpass_memory;
};

/// The cache folder that both programs share: "brix" in the first of XDG_CACHE_HOME, HOME's ".cache" and LOCALAPPDATA
/// that is set; none without any. It may not exist.
[[nodiscard]] std::optional<Path> geodata_cache_folder();

/// The context of both programs: the user's cache folder, a new agent, and `BRIX_SERVICES`. Touches neither the disk
/// nor the network.
[[nodiscard]] GeoContext make_geo_context();

inline void progress_line(const GeoContext& context, std::string_view text) { context.notice(text); }

}  // namespace marl::geo

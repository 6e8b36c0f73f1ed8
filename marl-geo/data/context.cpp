/*
 * Builds the context that geodata fetches run in from environment variables. Without a variable
 * that names a cache root, the folder stays unset, and the cache then neither reads nor writes.
 */
#include "marl-geo/data/context.hpp"

#include "marl-base/platform/https.hpp"
#include "marl-base/platform/system.hpp"

namespace marl::geo {
namespace {

std::optional<Path> cache_root() {
    if (auto root = environment_path("XDG_CACHE_HOME")) return root;
    if (const auto home = environment_path("HOME")) return *home / ".cache";
    return environment_path("LOCALAPPDATA");
}

}  // namespace

void print_notice(std::string_view text) { eprintln("  {}", text); }

std::optional<Path> geodata_cache_folder() {
    const auto root = cache_root();
    return root ? std::optional(*root / "brix") : std::nullopt;
}

GeoContext make_geo_context() {
    GeoContext context;
    context.cache_dir = geodata_cache_folder();
    context.agent = std::make_shared<HttpClient>("brix/0.1");
    context.services = environment("BRIX_SERVICES").value_or("");
    // The paths appended to this begin with a slash, so one kept here would be doubled.
    if (context.services.ends_with('/')) context.services.pop_back();
    return context;
}

}  // namespace marl::geo

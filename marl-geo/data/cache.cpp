#include "marl-geo/data/cache.hpp"

#include <tuple>

#include "marl-base/file.hpp"
#include "marl-base/fnv.hpp"

namespace marl::geo {

std::string cache_name(std::string_view name_space, std::string_view key, std::string_view extension) {
    return marl::format("{}_{:016x}.{}", name_space, fnv1a(key), extension);
}

std::optional<Bytes> cache_get(const GeoContext& context, std::string_view name, uint64_t max_age_days,
                               uint64_t max_bytes) {
    constexpr double seconds_per_day = 86'400;
    if (!context.cache_dir) return std::nullopt;
    const Path path = *context.cache_dir / to_path(name);
    // Each answer was written under a temporary name of its own and moved into place: whatever else stands at its
    // name, a link above all, is a miss, and the answer that is fetched again takes its place.
    const auto info = link_info(path);
    if (!info ||
        context.clock->now() - info->modified_seconds() > static_cast<double>(max_age_days) * seconds_per_day) {
        return std::nullopt;
    }
    const auto text = read_own_file(path, max_bytes);
    return text ? std::optional(Bytes(text->begin(), text->end())) : std::nullopt;
}

void cache_put(const GeoContext& context, std::string_view name, ByteView bytes) {
    // Both programs, and several runs of each, may fetch the same answer at once.
    if (!context.cache_dir || !create_folders(*context.cache_dir)) return;
    std::ignore = replace_shared_file(*context.cache_dir / to_path(name), bytes);
}

}  // namespace marl::geo

/*
 * Keeps relief tiles in a map under one mutex. find and keep stamp entries from a shared counter,
 * so the smallest stamp marks the least recently used.
 */
#include "marl-geo/data/relief_memory.hpp"

#include <algorithm>
#include <bit>

namespace marl::geo {

ReliefMemory::Key ReliefMemory::key_of(const GeoContext& context, const LocalFrame& frame, ReliefTileKey tile) {
    // Bits compare exactly: 0.0 and -0.0 make different keys.
    const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
    return {context.cache_dir ? path_text(*context.cache_dir) : std::string(),
            context.services,
            bits(frame.origin.lat),
            bits(frame.origin.lon),
            bits(frame.kx),
            bits(frame.ky),
            tile};
}

std::optional<KeptReliefTile> ReliefMemory::find(const GeoContext& context, const LocalFrame& frame,
                                                 ReliefTileKey tile) {
    const std::scoped_lock lock(mutex_);
    const auto found = entries_.find(key_of(context, frame, tile));
    if (found == entries_.end()) return std::nullopt;
    found->second.last_use = ++uses_;
    // The copy shares the elevation through its pointer, so the caller's tile outlives its
    // eviction.
    return found->second.tile;
}

void ReliefMemory::keep(const GeoContext& context, const LocalFrame& frame, ReliefTileKey tile, KeptReliefTile kept) {
    const std::scoped_lock lock(mutex_);
    if (max_tiles_ == 0) return;
    // Replaces an entry of the same key. The new stamp is the highest, so the loop below never
    // drops the tile just kept.
    entries_.insert_or_assign(key_of(context, frame, tile), Entry{std::move(kept), ++uses_});
    while (entries_.size() > max_tiles_) {
        const auto oldest = std::ranges::min_element(
            entries_, [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
        entries_.erase(oldest);
    }
}

size_t ReliefMemory::size() const {
    const std::scoped_lock lock(mutex_);
    return entries_.size();
}

}  // namespace marl::geo

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "marl-geo/data/relief.hpp"

namespace marl::geo {

/// A 1 m relief tile read whole from the disk cache, with the notices that reading it gave.
struct KeptReliefTile {
    std::shared_ptr<const Elevation> elevation;
    std::vector<std::string> notices;
};

/// Relief tiles kept between the fetches of one process, so that the ground under a road that is being dragged is
/// assembled from the disk cache once. A tile is known by what names its cache entries: the cache folder, the
/// services, the frame and the tile. At most `max_tiles` are kept, of about 1 MB each; the least recently used goes
/// first. Threads may share one.
class ReliefMemory {
public:
    explicit ReliefMemory(size_t max_tiles) : max_tiles_(max_tiles) {}

    [[nodiscard]] std::optional<KeptReliefTile> find(const GeoContext& context, const LocalFrame& frame,
                                                     ReliefTileKey tile);
    void keep(const GeoContext& context, const LocalFrame& frame, ReliefTileKey tile, KeptReliefTile kept);
    [[nodiscard]] size_t size() const;

private:
    // Coordinates by their bits, which orders even a NaN.
    using Key = std::tuple<std::string, std::string, uint64_t, uint64_t, uint64_t, uint64_t, ReliefTileKey>;
    struct Entry {
        KeptReliefTile tile;
        uint64_t last_use = 0;
    };

    static Key key_of(const GeoContext& context, const LocalFrame& frame, ReliefTileKey tile);

    mutable std::mutex mutex_;
    size_t max_tiles_;
    uint64_t uses_ = 0;
    std::map<Key, Entry> entries_;
};

}  // namespace marl::geo

#pragma once

#include "standin/codec/compress.hpp"
#include "standin/codec/match_finder.hpp"

namespace standin::codec {

/// Positions of a sub-chunk in its window. `start` follows the raw prefix, if there is one.
struct Extent {
    size_t first = 0;
    size_t start = 0;
    size_t end = 0;
};

/// Each appends the payload of one LZ sub-chunk.
void put_kraken(Bytes& out, MatchFinder& finder, Extent extent, const Options& options);
void put_mermaid(Bytes& out, MatchFinder& finder, Extent extent, const Options& options);
void put_leviathan(Bytes& out, MatchFinder& finder, Extent extent, const Options& options);

/// Sorts the literals of a sub-chunk into the lanes of a literal mode. Modes 0 and 1 are the same in every format.
class LiteralLanes {
public:
    LiteralLanes(ByteView plain, size_t first, unsigned mode);

    /// Adds the run of literals from `start` to `end`; `distance` is that of the match before it.
    void add(size_t start, size_t end, size_t distance);

    [[nodiscard]] const std::vector<Bytes>& lanes() const { return lanes_; }

private:
    ByteView plain_;
    size_t first_;
    unsigned mode_;
    std::vector<Bytes> lanes_;
};

}  // namespace standin::codec

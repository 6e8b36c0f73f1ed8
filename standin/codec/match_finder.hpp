#pragma once

#include <vector>

#include "standin/codec/bit_writer.hpp"

namespace standin::codec {

/// Literals, then a match of at least 4 bytes at a distance of at least 8.
struct Match {
    size_t literals = 0;
    size_t length = 0;
    size_t distance = 0;
};

/// The distances used last, most recent first.
class RecentDistances {
public:
    explicit RecentDistances(size_t count) : distances_(count, 8) {}

    /// Moves `distance` to the front. Returns the rank it had, which is the count when it is new.
    size_t promote(size_t distance);

    [[nodiscard]] const std::vector<size_t>& all() const { return distances_; }
    [[nodiscard]] size_t last() const { return distances_[0]; }

private:
    std::vector<size_t> distances_;
};

/// A greedy parser over one window, to be run on consecutive ranges of it.
class MatchFinder {
public:
    explicit MatchFinder(ByteView plain);

    /// The matches from `start` (8 or more) on; what lies between the last one and `end` is literals.
    [[nodiscard]] std::vector<Match> parse(size_t start, size_t end);

    [[nodiscard]] ByteView plain() const { return plain_; }

private:
    ByteView plain_;
    std::vector<uint32_t> last_seen_;  ///< By hash of four bytes.
};

}  // namespace standin::codec

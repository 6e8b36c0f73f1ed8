/*
 * Finds matches greedily, trying recent distances and then the last position with the same hash.
 * The hash table outlives a call to parse, so later ranges can match earlier ones, while the
 * recent distances start anew.
 */
#include "standin/codec/match_finder.hpp"

#include <algorithm>
#include <utility>

namespace standin::codec {
namespace {

constexpr unsigned hash_bits = 15;
constexpr size_t min_distance = 8;
constexpr size_t min_length = 4;

}  // namespace

size_t RecentDistances::promote(size_t distance) {
    const auto found = std::ranges::find(distances_, distance);
    const auto rank = static_cast<size_t>(found - distances_.begin());
    // The length of the list stays fixed: a new distance pushes out the oldest.
    distances_.erase(found == distances_.end() ? found - 1 : found);
    distances_.insert(distances_.begin(), distance);
    return rank;
}

MatchFinder::MatchFinder(ByteView plain) : plain_(plain), last_seen_(1U << hash_bits) {}

std::vector<Match> MatchFinder::parse(size_t start, size_t end) {
    std::vector<Match> matches;
    RecentDistances recent(7);
    for (size_t at = start; at + min_length <= end;) {
        const uint32_t word = load<uint32_t>(&plain_[at]);
        Match best{at - start, 0, 0};
        const auto consider = [&](size_t distance) {
            // Different words can share a hash, and unused slots hold 0, so the bytes themselves
            // must be compared.
            if (distance < min_distance || load<uint32_t>(&plain_[at - distance]) != word) return;
            size_t length = min_length;
            while (at + length < end && plain_[at + length] == plain_[at + length - distance]) ++length;
            // On equal length the earlier candidate stays, which favours recent distances.
            if (length > best.length) best = {best.literals, length, distance};
        };
        for (const size_t distance : recent.all()) consider(distance);
        // Looks up and records the position in one step; positions inside a match are not
        // recorded.
        consider(at - std::exchange(last_seen_[word * 2654435761U >> (32 - hash_bits)], static_cast<uint32_t>(at)));
        if (best.length == 0) {
            ++at;
            continue;
        }
        matches.push_back(best);
        recent.promote(best.distance);
        start = at += best.length;
    }
    return matches;
}

}  // namespace standin::codec

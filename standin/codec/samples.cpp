/*
 * Generates repeatable test data from a seed by alternating literal runs with fills or copies of
 * earlier bytes; each random draw advances one shared state, so changing the order of draws
 * changes the data.
 */
#include "standin/codec/samples.hpp"

#include <algorithm>
#include <array>

namespace standin::codec {

marl::Bytes sample_data(size_t size, uint32_t seed, unsigned alphabet) {
    uint64_t state = seed;
    const auto below = [&](size_t bound) -> size_t {
        state = state * 6364136223846793005 + 1442695040888963407;
        // The low bits of such a generator repeat after short periods, so the result comes from
        // the high ones.
        return (state >> 33) % bound;
    };
    const auto skewed_below = [&](size_t bound) { return below(std::max<size_t>(bound >> below(8), 1)); };
    const auto literal = [&] { return static_cast<uint8_t>(skewed_below(alphabet) * 37 + seed); };

    marl::Bytes data;
    std::array<size_t, 8> distances{};
    while (data.size() < size) {
        const bool is_long = below(256) == 0;
        for (size_t count = skewed_below(is_long ? 700 : 24); count > 0; --count) data.push_back(literal());
        const size_t length = 3 + skewed_below(is_long ? 1500 : 60);
        if (data.empty() || below(16) == 0) {
            data.insert(data.end(), length, literal());
            continue;
        }
        size_t& distance = distances[skewed_below(distances.size())];
        // A slot of 0 is unused. A kept distance stays valid because the data only grows.
        if (distance == 0 || below(2) == 0) distance = 1 + skewed_below(data.size());
        for (size_t i = 0; i < length; ++i) data.push_back(data[data.size() - distance]);
    }
    data.resize(size);
    return data;
}

}  // namespace standin::codec

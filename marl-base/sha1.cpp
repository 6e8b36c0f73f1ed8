/*
 * Hashes in 64-byte blocks without copying the whole input: `sha1` feeds `absorb` the full blocks
 * straight from `bytes`, then a padded copy of what is left over. Blocks must go in order, since
 * each one starts from the state that the one before it left. The last state, its words in
 * big-endian order, is the digest.
 */
#include "marl-base/sha1.hpp"

#include "marl-base/byte_order.hpp"
#include "marl-base/math.hpp"

namespace marl {
namespace {

constexpr size_t block_size = 64;

using State = std::array<uint32_t, 5>;

void absorb(State& state, const uint8_t* block) {
    std::array<uint32_t, 16> words;
    for (size_t i = 0; i < words.size(); ++i) words[i] = std::byteswap(load<uint32_t>(block + 4 * i));

    auto [a, b, c, d, e] = state;
#pragma GCC unroll 80
    for (size_t i = 0; i < 80; ++i) {
        uint32_t& word = words[i % 16];
        // Sixteen words are enough as a ring: `word` still holds the value of 16 rounds before.
        if (i >= 16) word = std::rotl(words[(i - 3) % 16] ^ words[(i - 8) % 16] ^ words[(i - 14) % 16] ^ word, 1);
        const uint32_t mixed = i < 20   ? ((b & c) | (~b & d)) + 0x5A827999
                               : i < 40 ? (b ^ c ^ d) + 0x6ED9EBA1
                               : i < 60 ? ((b & c) | (b & d) | (c & d)) + 0x8F1BBCDC
                                        : (b ^ c ^ d) + 0xCA62C1D6;
        const uint32_t next = std::rotl(a, 5) + mixed + e + word;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = next;
    }
    state = {state[0] + a, state[1] + b, state[2] + c, state[3] + d, state[4] + e};
}

}  // namespace

std::array<uint8_t, 20> sha1(ByteView bytes) {
    Bytes tail = to_bytes(bytes.last(bytes.size() % block_size));
    tail.push_back(0x80);
    // Stops 8 bytes short of a whole block, for the bit count: 55 bytes left over fill one block,
    // 56 take two (57 + 8 rounds up to 128).
    tail.resize(align_up(tail.size() + sizeof(uint64_t), block_size) - sizeof(uint64_t));
    put_big_endian(tail, 8 * bytes.size(), sizeof(uint64_t));

    State state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (const ByteView part : {bytes, ByteView(tail)}) {
        for (size_t at = 0; at + block_size <= part.size(); at += block_size) absorb(state, &part[at]);
    }
    for (uint32_t& word : state) word = std::byteswap(word);
    return std::bit_cast<std::array<uint8_t, 20>>(state);
}

}  // namespace marl

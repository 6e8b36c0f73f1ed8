// The names of the constants and of the state words are those of the algorithm's published description.

#include "marl-iostore/city_hash.hpp"

#include <bit>
#include <utility>

namespace marl::iostore {
namespace {

using u64 = uint64_t;
using Pair = std::pair<u64, u64>;
using std::byteswap;
using std::rotr;

constexpr u64 k0 = 0xc3a5c85c97cb3127;
constexpr u64 k1 = 0xb492b66fbe98f273;
constexpr u64 k2 = 0x9ae16a3b2f90404f;

u64 word(const uint8_t* at) { return load<u64>(at); }
u64 half_word(const uint8_t* at) { return load<uint32_t>(at); }

u64 shift_mix(u64 value) { return value ^ (value >> 47); }

// Folds two words into one. The short inputs pass a multiplier that depends on their size, the
// long ones keep the default.
u64 combine(u64 u, u64 v, u64 multiplier = 0x9ddfea08eb382d69) {
    const u64 a = shift_mix((u ^ v) * multiplier);
    return shift_mix((v ^ a) * multiplier) * multiplier;
}

u64 hash_up_to_16(const uint8_t* s, u64 size) {
    // `k2` is odd and the size is doubled, so the multiplier stays odd and multiplying by it loses
    // no bits.
    const u64 multiplier = k2 + size * 2;
    if (size >= 8) {
        const u64 a = word(s) + k2;
        // The last word overlaps the first below 16 bytes: for 10 bytes they cover 0 to 7 and 2 to
        // 9.
        const u64 b = word(s + size - 8);
        return combine(rotr(b, 37) * multiplier + a, (rotr(a, 25) + b) * multiplier, multiplier);
    }
    if (size >= 4) return combine(size + (half_word(s) << 3), half_word(s + size - 4), multiplier);
    // Must come before the reads below, which take a byte at `size - 1`.
    if (size == 0) return k2;
    // One to three bytes are read as first, middle and last, which may coincide: one byte is read
    // three times.
    const u64 y = s[0] + (u64{s[size / 2]} << 8);
    const u64 z = size + (u64{s[size - 1]} << 2);
    return shift_mix((y * k2) ^ (z * k0)) * k2;
}

// Takes the first and the last 16 bytes, which overlap below 32, so it must not be given fewer
// than 16.
u64 hash_up_to_32(const uint8_t* s, u64 size) {
    const u64 multiplier = k2 + size * 2;
    const u64 a = word(s) * k1;
    const u64 b = word(s + 8);
    const u64 c = word(s + size - 8) * multiplier;
    const u64 d = word(s + size - 16) * k2;
    return combine(rotr(a + b, 43) + rotr(c, 30) + d, a + rotr(b + k2, 18) + c, multiplier);
}

// The same with 32 bytes at each end: for 40 bytes, 0 to 31 and 8 to 39.
u64 hash_up_to_64(const uint8_t* s, u64 size) {
    const u64 multiplier = k2 + size * 2;
    const u64 a = word(s) * k2;
    const u64 b = word(s + 8);
    const u64 c = word(s + size - 24);
    const u64 d = word(s + size - 32);
    const u64 e = word(s + 16) * k2;
    const u64 f = word(s + 24) * 9;
    const u64 g = word(s + size - 8);
    const u64 h = word(s + size - 16) * multiplier;
    const u64 u = rotr(a + g, 43) + (rotr(b, 30) + c) * 9;
    const u64 v = ((a + g) ^ d) + f + 1;
    const u64 w = byteswap((u + v) * multiplier) + h;
    const u64 x = rotr(e + f, 42) + c;
    const u64 y = (byteswap((v + w) * multiplier) + g) * multiplier;
    const u64 z = e + f + c;
    const u64 last = byteswap((x + z) * multiplier + y) + b;
    return shift_mix((z + last) * multiplier + d + h) * multiplier + x;
}

Pair weak_hash_32(const uint8_t* s, u64 a, u64 b) {
    const u64 last = word(s + 24);
    const u64 head = a + word(s);
    const u64 sum = head + word(s + 8) + word(s + 16);
    return {sum + last, rotr(b + head + last, 21) + rotr(sum, 44) + head};
}

u64 hash_long(const uint8_t* s, u64 size) {
    const uint8_t* end = s + size;
    // The state starts from the last 64 bytes, so the loop can leave the tail alone. This needs at
    // least 64 bytes.
    u64 x = word(end - 40);
    u64 y = word(end - 16) + word(end - 56);
    u64 z = combine(word(end - 48) + size, word(end - 24));
    Pair v = weak_hash_32(end - 64, size, z);
    Pair w = weak_hash_32(end - 32, y + k1, x);
    x = x * k1 + word(s);
    // Stops with 1 to 64 bytes left, already read above: 65 and 128 bytes both take one round.
    for (; end - s > 64; s += 64) {
        x = (rotr(x + y + v.first + word(s + 8), 37) * k1) ^ w.second;
        y = rotr(y + v.second + word(s + 48), 42) * k1 + v.first + word(s + 40);
        z = rotr(z + w.first, 33) * k1;
        // `v` comes before `w` because it needs the `w.first` of the previous round.
        v = weak_hash_32(s, v.second * k1, x + w.first);
        w = weak_hash_32(s + 32, z + w.second, y + word(s + 16));
        std::swap(z, x);
    }
    return combine(combine(v.first, w.first) + shift_mix(y) * k1 + z, combine(v.second, w.second) + x);
}

}  // namespace

uint64_t city_hash64(ByteView bytes) {
    // The limits are part of the hash, and each function reads at offsets that only its own range
    // of sizes allows.
    if (bytes.size() <= 16) return hash_up_to_16(bytes.data(), bytes.size());
    if (bytes.size() <= 32) return hash_up_to_32(bytes.data(), bytes.size());
    if (bytes.size() <= 64) return hash_up_to_64(bytes.data(), bytes.size());
    return hash_long(bytes.data(), bytes.size());
}

}  // namespace marl::iostore

// An input is the decoded size, in three bytes, then a compressed block.

#include "fuzz/seeding.hpp"
#include "marl-base/format.hpp"
#include "oarfish/decompress.hpp"
#include "standin/codec/compress.hpp"
#include "standin/codec/samples.hpp"

using namespace marl;
using namespace standin::codec;

constexpr size_t size_bytes = 3;
constexpr size_t max_decoded_size = 0x50000;

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    return mutate_or_seed(data, size, max_size, seed, [](unsigned turn) {
        // The turn alone decides the sample, so a seed can be made again; sizes run from 100 to
        // 2098 bytes.
        Bytes plain = sample_data(100 + turn % 1999, turn, turn % 11 < 4 ? 9 : 256);
        // Repeats cost few input bytes, and reach the second piece, sub-chunk and block.
        while (turn % 53 == 0 && plain.size() < turn % max_decoded_size / 2) put_bytes(plain, Bytes(plain));
        Bytes input;
        put_little_endian(input, plain.size(), size_bytes);
        put_bytes(input, compress(plain, varied_options(turn)));
        return input;
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < size_bytes) return 0;
    const ByteView block = ByteView(data, size).subspan(size_bytes);
    // Three bytes can ask for almost 16 MiB; the remainder keeps the buffer under 327680 bytes, so
    // 327685 becomes 5.
    Bytes over_zeros(little_endian_value({data, size_bytes}) % max_decoded_size, 0);
    if (!oarfish::decompress(block, over_zeros)) return 0;
    // A byte that decompress leaves unwritten stays 0 in one buffer and 0xFF in the other.
    Bytes over_ones(over_zeros.size(), 0xFF);
    if (!oarfish::decompress(block, over_ones) || over_ones != over_zeros)
        fatal("the output depends on what the buffer held");
    return 0;
}

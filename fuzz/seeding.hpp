#pragma once

#include <algorithm>

#include "marl-base/bytes.hpp"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

/// The body of a custom mutator that now and then starts over from the valid input `make_input(seed)`, so that a
/// fuzzer gets past magic numbers and exact sizes without a stored corpus.
template <class MakeInput>
size_t mutate_or_seed(uint8_t* data, size_t size, size_t max_size, unsigned seed, MakeInput make_input) {
    constexpr unsigned mutations_a_seed = 200;
    if (seed % mutations_a_seed != 0) return LLVMFuzzerMutate(data, size, max_size);
    const marl::Bytes input = make_input(seed / mutations_a_seed);
    return static_cast<size_t>(std::copy_n(input.begin(), std::min(input.size(), max_size), data) - data);
}

#pragma once

#include <memory>

#include "oarfish/input.hpp"

namespace oarfish {

/// The decoded bytes of one array: a view of the source when it was stored, else a buffer of its own.
class EntropyArray {
public:
    EntropyArray() = default;
    explicit EntropyArray(Input stored) : bytes_(stored) {}

    /// Gives the array a new buffer, for a decoder to fill.
    Output allocate(size_t size) {
        buffer_ = std::make_unique_for_overwrite<uint8_t[]>(size);
        bytes_ = {buffer_.get(), size};
        return {buffer_.get(), size};
    }

    [[nodiscard]] Input bytes() const { return bytes_; }
    [[nodiscard]] size_t size() const { return bytes_.size(); }

private:
    std::unique_ptr<uint8_t[]> buffer_;
    Input bytes_;
};

/// Decodes the array at the front of `source`, refusing one of more than `limit` bytes.
/// `depth` counts the arrays that this one is nested in.
[[nodiscard]] Decoded<EntropyArray> decode_entropy_array(Input& source, size_t limit, int depth = 0);

}  // namespace oarfish

#pragma once

// The built data of a virtual texture made from one picture.

#include <vector>

#include "marl-base/result.hpp"
#include "marl-uasset/asset/block_compression.hpp"

namespace marl::uasset {

struct MipLevel {
    size_t size = 0;  ///< Pixels a side.
    Bytes pixels;     ///< RGBA8, rows top to bottom.

    [[nodiscard]] PictureView view() const { return {pixels, size, size}; }
};

/// The picture, whose side is a power of two, then its 2 × 2 averages down to one pixel.
[[nodiscard]] std::vector<MipLevel> build_mip_chain(Bytes rgba, size_t size);

struct VtBuiltData {
    Bytes header;  ///< Goes into the texture's export.
    Bytes bulk;    ///< Goes into the package's bulk data.
};

/// Tiles of 128 pixels for every mip of a square picture whose side is a power of two, 8192 at most.
/// `format` is `Bc3` or `Bc5`. Works on the calling thread alone.
[[nodiscard]] Result<VtBuiltData> write_vt_built_data(ByteView rgba, size_t size, BlockFormat format);

}  // namespace marl::uasset

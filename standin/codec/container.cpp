/*
 * Builds an uncompressed container in memory, then compresses its blocks and writes the three
 * files. compress_blocks changes the table as it lays out the new data, so it has to run before
 * write_toc. The .utoc is written last, after the data it points into.
 */
#include "standin/codec/container.hpp"

#include "marl-base/file.hpp"
#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "standin/codec/compress.hpp"

namespace standin::codec {
namespace {

constexpr size_t block_alignment = 16;

/// Returns the new data file, and points the table's blocks into it.
Bytes compress_blocks(iostore::Toc& toc, ByteView stored) {
    const auto plain = [&](size_t i) { return stored.subspan(toc.blocks[i].offset, toc.blocks[i].uncompressed_size); };
    std::vector<Bytes> packed(toc.blocks.size());
    // Each task fills only its own slot, and the options depend on the block's index alone, so
    // thread timing does not affect the result.
    parallel_for(packed.size(), [&](size_t i) { packed[i] = compress(plain(i), varied_options(i)); });

    Bytes ucas;
    for (size_t i = 0; i < packed.size(); ++i) {
        iostore::CompressionBlock& block = toc.blocks[i];
        const bool shrinks = packed[i].size() < block.uncompressed_size;
        // Must come before the offset changes, because plain(i) finds the old bytes through it.
        const ByteView bytes = shrinks ? packed[i] : plain(i);
        block.offset = ucas.size();
        block.compressed_size = static_cast<uint32_t>(bytes.size());
        // Methods count from 1 in method_names; 0 means stored.
        block.method = shrinks ? 1 : 0;
        put_bytes(ucas, bytes);
        // The padding is not part of compressed_size: 100 bytes take up 112.
        ucas.resize(align_up(ucas.size(), block_alignment));
    }
    toc.method_names = {"Oodle"};
    toc.flags |= iostore::ContainerFlags::compressed;
    return ucas;
}

}  // namespace

Result<> write_compressed_container_set(const Path& folder, std::string_view name, std::string_view mount_point,
                                        const iostore::FillContainer& fill) {
    Bytes stored;
    iostore::ContainerWriter writer(name, mount_point, iostore::sink_into(stored));
    MARL_TRY(fill(writer));
    MARL_TRY(const iostore::ContainerFiles files, std::move(writer).finish());
    MARL_TRY(iostore::Toc toc, iostore::parse_toc(files.utoc));

    const Path stem = folder / to_path(name);
    MARL_TRY(replace_file(with_suffix(stem, ".ucas"), compress_blocks(toc, stored)));
    MARL_TRY(replace_file(with_suffix(stem, ".pak"), files.pak));
    MARL_TRY(replace_file(with_suffix(stem, ".utoc"), iostore::write_toc(toc)));
    return {};
}

}  // namespace standin::codec

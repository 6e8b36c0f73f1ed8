#pragma once

#include "marl-iostore/toc.hpp"
#include "oarfish/error.hpp"

namespace marl::iostore {

/// The size limit of a reader that has no better one: 2 GiB.
constexpr uint64_t max_chunk_size = 0x80000000;

/// An opened container. It holds no open file and reading changes nothing, so threads may share one.
struct Container {
    Toc toc;
    Path ucas_path;
    Path utoc_path;  ///< as it was opened, which the refusals of what it does not hold name

    [[nodiscard]] static Result<Container> open(const Path& utoc_path);

    /// The bytes of entry `entry` of the table, decompressed and checked against their hash.
    /// A chunk longer than `limit` is refused before anything is read.
    [[nodiscard]] Result<Bytes> read_chunk(size_t entry, uint64_t limit = max_chunk_size) const;

    /// The entry of the first file, in path order, whose full path ends with `path`. Its refusal names the container.
    [[nodiscard]] Result<size_t> find_file(std::string_view path) const;

    [[nodiscard]] Result<Bytes> read_file(std::string_view path) const;
};

/// The refusal of block `block`, which the decoder could not decode, in our words: every reader of a container's data
/// reports the decoder's failures through it.
[[nodiscard]] Failure oodle_block_error(size_t block, const oarfish::CodecError& error);

}  // namespace marl::iostore

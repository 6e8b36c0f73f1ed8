#pragma once

#include <array>
#include <optional>

#include "marl-base/path.hpp"
#include "marl-iostore/chunk_id.hpp"
#include "marl-iostore/directory_index.hpp"

namespace marl::iostore {

constexpr uint8_t latest_toc_version = 8;
constexpr uint32_t default_block_size = 0x10000;

/// The bits of `Toc::flags`.
struct ContainerFlags {
    static constexpr uint8_t compressed = 1;
    static constexpr uint8_t encrypted = 2;
    static constexpr uint8_t is_signed = 4;
    static constexpr uint8_t indexed = 8;
};

/// BLAKE3 cut short, or SHA-1.
using ChunkHash = std::array<uint8_t, 20>;
constexpr ChunkHash no_hash{};

/// A chunk's place in the container's uncompressed space, where block `k` starts at `k` times the block size.
struct OffsetLength {
    uint64_t offset = 0;
    uint64_t length = 0;

    friend bool operator==(const OffsetLength&, const OffsetLength&) = default;
};

struct CompressionBlock {
    uint64_t offset = 0;  ///< In the .ucas file.
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint8_t method = 0;  ///< 0 for a stored block, else a position in `Toc::method_names`, from 1.

    friend bool operator==(const CompressionBlock&, const CompressionBlock&) = default;
};

/// A .utoc file. `chunk_ids`, `offsets_lengths`, `meta_hashes` and `meta_flags` have one element an entry.
struct Toc {
    uint8_t version = latest_toc_version;
    uint8_t flags = ContainerFlags::indexed;
    uint64_t container_id = 0;
    uint32_t compression_block_size = default_block_size;
    uint32_t partition_count = 1;
    uint64_t partition_size = ~uint64_t{0};
    std::array<uint8_t, 16> encryption_key_guid{};

    std::vector<ChunkId> chunk_ids;
    std::vector<OffsetLength> offsets_lengths;
    std::vector<CompressionBlock> blocks;
    std::vector<std::string> method_names;
    std::optional<DirectoryIndex> directory;  ///< Absent when not indexed, empty or encrypted.
    std::vector<ChunkHash> meta_hashes;       ///< Only version 8 has any.
    std::vector<uint8_t> meta_flags;

    /// The position of the first entry of that type.
    [[nodiscard]] std::optional<size_t> find_first(ChunkType type) const;

    /// The files of the directory index; none without one.
    [[nodiscard]] std::vector<IndexedFile> files() const;
};

/// What a failure to read a container's files calls it: "conteneur invalide : {path} : …".
inline constexpr std::string_view container_word = "conteneur";

/// Reads versions 0 to 8. Signatures and perfect hashes are skipped, and nothing is decrypted.
[[nodiscard]] Result<Toc> parse_toc(ByteView bytes);
/// The same, from a file whose header is read first: a file of another size than its counts give is refused before the
/// rest is read, so that one of gigabytes costs no more than its header. A failure names the file.
[[nodiscard]] Result<Toc> read_toc_file(const Path& path);

/// Always writes version 8, without perfect hashes; `toc` is not marked as signed.
[[nodiscard]] Bytes write_toc(const Toc& toc);

}  // namespace marl::iostore

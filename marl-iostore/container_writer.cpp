/*
 * Builds a container chunk by chunk: the data goes straight to a sink, while the table and the
 * package header grow in memory. Each chunk starts a new block, and the table's per-chunk lists
 * grow together, so that one index serves them all. Finishing comes last, since it adds the header
 * of all packages as a chunk of its own and then writes out the table.
 */
#include "marl-iostore/container_writer.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "marl-iostore/chunk_hash.hpp"
#include "marl-iostore/names.hpp"
#include "marl-iostore/pak.hpp"

namespace marl::iostore {
namespace {

constexpr uint64_t address_space = uint64_t{1} << 40;
constexpr size_t header_alignment = 16;

}  // namespace

Failure added_twice_error(const ChunkId& id) { return invalid("morceau", "{} ajouté deux fois", to_string(id)); }

// The sink keeps a reference, so `buffer` must outlive it.
DataSink sink_into(Bytes& buffer) {
    return [&buffer](ByteView bytes) -> Result<> {
        put_bytes(buffer, bytes);
        return {};
    };
}

ContainerWriter::ContainerWriter(std::string_view name, std::string_view mount_point, DataSink data)
    : data_(std::move(data)) {
    toc_.container_id = header_.container_id = package_id_from_name(name);
    toc_.directory = DirectoryIndex{std::string(mount_point)};
}

Result<> ContainerWriter::add_chunk(const ChunkId& id, std::optional<std::string_view> path, ByteView bytes) {
    if (known_ids_.contains(id)) return added_twice_error(id);
    // Counted in whole blocks, not in bytes written, so that dividing by the block size gives the
    // chunk's first block: after 3 blocks it is 3 × `default_block_size`, however short they were.
    const uint64_t offset = toc_.blocks.size() * uint64_t{default_block_size};
    if (offset >= address_space || data_size_ + bytes.size() >= address_space) {
        return unsupported("conteneur de plus de 1 Tio");
    }
    if (path) {
        const std::string& mount_point = toc_.directory->mount_point;
        if (!path->starts_with(mount_point))
            return invalid("chemin", "{} hors du point de montage {}", *path, mount_point);
        // The index this chunk takes when its id is pushed below.
        const auto entry = static_cast<uint32_t>(toc_.chunk_ids.size());
        MARL_TRY(toc_.directory->insert(path->substr(mount_point.size()), entry));
    }

    MARL_TRY(data_(bytes));
    for (size_t at = 0; at < bytes.size(); at += default_block_size) {
        const auto size = static_cast<uint32_t>(std::min<size_t>(bytes.size() - at, default_block_size));
        // Equal sizes, as the data is stored as is; the last block holds just the remainder.
        toc_.blocks.push_back({.offset = data_size_ + at, .compressed_size = size, .uncompressed_size = size});
    }
    data_size_ += bytes.size();

    known_ids_.insert(id);
    toc_.chunk_ids.push_back(id);
    toc_.offsets_lengths.push_back({offset, bytes.size()});
    toc_.meta_hashes.push_back(chunk_hash(bytes));
    toc_.meta_flags.push_back(0);
    return {};
}

Result<> ContainerWriter::add_package(uint64_t package_id, std::string_view path, ByteView bytes, StoreEntry entry) {
    MARL_TRY(add_chunk({.id = package_id, .type = ChunkType::ExportBundleData}, path, bytes));
    // Only once the chunk is in, so that a refused package is not listed.
    header_.packages.push_back({package_id, std::move(entry)});
    return {};
}

Result<ContainerFiles> ContainerWriter::finish() && {
    std::ranges::stable_sort(header_.packages, {}, &StoredPackage::id);
    Bytes header = write_container_header(header_);
    // Padded with zeros, such as from 100 bytes to 112, which the parser ignores.
    header.resize(align_up(header.size(), header_alignment));
    MARL_TRY(add_chunk({.id = toc_.container_id, .type = ChunkType::ContainerHeader}, std::nullopt, header));
    return ContainerFiles{write_toc(toc_), write_empty_pak(toc_.directory->mount_point)};
}

}  // namespace marl::iostore

#pragma once

#include <functional>
#include <set>

#include "marl-iostore/container_header.hpp"
#include "marl-iostore/toc.hpp"

namespace marl::iostore {

/// Receives the bytes of a .ucas file in order.
using DataSink = std::function<Result<>(ByteView)>;

/// A sink that appends to `buffer`, which must outlive it.
[[nodiscard]] DataSink sink_into(Bytes& buffer);

/// The two files that go beside a .ucas.
struct ContainerFiles {
    Bytes utoc;
    Bytes pak;
};

/// The writer's refusal of a chunk whose id it holds already.
[[nodiscard]] Failure added_twice_error(const ChunkId& id);

/// Builds an uncompressed container. Chunks go to the sink as they come, and only their records stay in memory.
/// To write one to disk, see `write_container_set`.
class ContainerWriter {
public:
    /// `name` is the file name without extension, which gives the container its id.
    ContainerWriter(std::string_view name, std::string_view mount_point, DataSink data);

    /// `path` starts with the mount point. A refused chunk leaves the writer as it was, but after a failure of the
    /// sink the container must be abandoned.
    Result<> add_chunk(const ChunkId& id, std::optional<std::string_view> path, ByteView bytes);

    /// Adds a package's export data and lists the package in the container header.
    Result<> add_package(uint64_t package_id, std::string_view path, ByteView bytes, StoreEntry entry);

    /// Adds the container header as the last chunk.
    [[nodiscard]] Result<ContainerFiles> finish() &&;

private:
    DataSink data_;
    uint64_t data_size_ = 0;
    std::set<ChunkId> known_ids_;
    Toc toc_;
    ContainerHeader header_;
};

}  // namespace marl::iostore

#pragma once

#include "marl-iostore/toc.hpp"

namespace marl::iostore {

/// The first 20 bytes of BLAKE3.
[[nodiscard]] ChunkHash chunk_hash(ByteView bytes);

/// Accepts BLAKE3, SHA-1, and anything when the entry has no hash.
Result<> verify_chunk_hash(std::span<const ChunkHash> hashes, size_t entry, ByteView bytes);

}  // namespace marl::iostore

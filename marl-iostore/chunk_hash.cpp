/*
 * Hashes chunks with BLAKE3, cut to the size of the table's field, and checks stored hashes
 * against it.
 */
#include "marl-iostore/chunk_hash.hpp"

#include <blake3.h>

#include "marl-base/sha1.hpp"

namespace marl::iostore {

ChunkHash chunk_hash(ByteView bytes) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    ChunkHash hash;
    blake3_hasher_finalize(&hasher, hash.data(), hash.size());
    return hash;
}

Result<> verify_chunk_hash(std::span<const ChunkHash> hashes, size_t entry, ByteView bytes) {
    if (entry >= hashes.size() || hashes[entry] == no_hash) return {};
    // SHA-1 is computed only when BLAKE3 does not match, so a wrong chunk costs both.
    if (hashes[entry] == chunk_hash(bytes) || hashes[entry] == sha1(bytes)) return {};
    return invalid("empreinte du morceau", "entrée {} : ni BLAKE3 ni SHA-1", entry);
}

}  // namespace marl::iostore

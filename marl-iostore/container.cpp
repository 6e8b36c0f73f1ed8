/*
 * Turns an entry of a container's table into the bytes of its chunk. The table gives an offset and
 * a length as if all the blocks lay decompressed one after the other; dividing by the block size
 * gives the blocks to read from the .ucas, which are appended to one buffer, cut to the chunk and
 * handed to the hash check. Opening a container reads the table alone, and each read of a chunk
 * that is not empty opens the .ucas for itself. A lookup by path finds an entry in the table's
 * directory, then goes the same way.
 */
#include "marl-iostore/container.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/naming.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/chunk_hash.hpp"
#include "oarfish/decompress.hpp"

namespace marl::iostore {
namespace {

/// Reads the blocks of one chunk.
struct BlockReader {
    const Toc& toc;
    File ucas;
    uint64_t ucas_size;
    // Whether the table holds a hash for this chunk, against which the assembled bytes can later
    // be told from ciphertext.
    bool has_hash;
    // Kept between blocks so that its memory is reused.
    Bytes packed{};

    /// Appends the plain bytes of block `index`.
    Result<> append(size_t index, Bytes& out) {
        const CompressionBlock& block = toc.blocks[index];
        // Both sizes come from the table and are bounded before they size a buffer: the plain one
        // by the block size, the packed one by what the .ucas holds.
        if (block.uncompressed_size > toc.compression_block_size ||
            !fits_in(block.offset, block.compressed_size, ucas_size)) {
            return invalid("bloc de compression", "bloc {} hors limites", index);
        }
        out.resize(out.size() + block.uncompressed_size);
        // Taken after the resize, which may move the buffer.
        const auto plain = std::span(out).last(block.uncompressed_size);
        return block.method == 0 ? read_stored(index, plain) : read_compressed(index, plain);
    }

    Result<> read_stored(size_t index, std::span<uint8_t> plain) const {
        const CompressionBlock& block = toc.blocks[index];
        if (block.compressed_size < plain.size()) return invalid("bloc non compressé", "bloc {} tronqué", index);
        // Nothing further on would notice that these bytes are ciphertext.
        if (toc.flags & ContainerFlags::encrypted && !has_hash) return unsupported("conteneur chiffré");
        MARL_TRY(ucas.read_exactly_at(block.offset, plain));
        return {};
    }

    Result<> read_compressed(size_t index, std::span<uint8_t> plain) {
        const CompressionBlock& block = toc.blocks[index];
        // Methods count from 1, since 0 means stored: method 1 is `method_names[0]`, and with two
        // names method 3 is past the end and reported as "?".
        const std::string_view method =
            block.method <= toc.method_names.size() ? std::string_view(toc.method_names[block.method - 1]) : "?";
        if (!equals_ignoring_case(method, "oodle")) return unsupported("compression {}", method);
        packed.resize(block.compressed_size);
        MARL_TRY(ucas.read_exactly_at(block.offset, packed));
        const auto decoded = oarfish::decompress(packed, plain);
        if (!decoded) return oodle_block_error(index, decoded.error());
        return {};
    }
};

Result<Bytes> assemble_chunk(const Container& container, size_t entry) {
    const Toc& toc = container.toc;
    const auto [offset, length] = toc.offsets_lengths[entry];
    const uint64_t block_size = toc.compression_block_size;
    if (block_size == 0) return invalid("bloc de compression", "taille de bloc nulle");
    const size_t first = offset / block_size;
    // The last byte, not the end, picks the last block: with blocks of 65536, offset 131172 and
    // length 70000 reach byte 201171, so blocks 2 and 3 are read. A length of 0 must not come
    // here, which `read_chunk_of` sees to.
    const size_t last = (offset + length - 1) / block_size;
    if (last >= toc.blocks.size()) return invalid("block index", "{} ≥ {}", last, toc.blocks.size());

    MARL_TRY(File ucas, File::open(container.ucas_path));
    MARL_TRY(const uint64_t ucas_size, ucas.size());
    BlockReader reader{toc, std::move(ucas), ucas_size, toc.meta_hashes[entry] != no_hash};

    // The length is only a claim: reserve no more than the blocks can give.
    uint64_t available = 0;
    for (size_t index = first; index <= last; ++index) available += toc.blocks[index].uncompressed_size;
    Bytes bytes;
    bytes.reserve(std::min(length, available));

    for (size_t index = first; index <= last; ++index) {
        MARL_TRY(reader.append(index, bytes));
        if (index == first) {
            // The chunk may begin inside its first block: offset 131172 with blocks of 65536
            // leaves 100 bytes to drop. They go before the next block is appended, so that little
            // has to move.
            const size_t start = offset % block_size;
            if (bytes.size() < start) return invalid("bloc de compression", "bloc {} plus court que prévu", index);
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(start));
        }
    }
    // What the last block holds past the chunk is cut off; too few bytes mean that some block is
    // shorter than the offsets imply.
    if (bytes.size() < length) return invalid("morceau", "{} octets lus sur {}", bytes.size(), length);
    bytes.resize(length);
    return bytes;
}

/// The bytes of one entry, whose failures say nothing yet of the file they come from.
Result<Bytes> read_chunk_of(const Container& container, size_t entry, uint64_t limit) {
    const Toc& toc = container.toc;
    if (entry >= toc.offsets_lengths.size()) return invalid("toc index", "{}", entry);
    const uint64_t length = toc.offsets_lengths[entry].length;
    if (length > limit) return invalid("taille de morceau", "{} octets (limite {})", length, limit);
    if (length == 0) return Bytes{};
    MARL_TRY(Bytes bytes, assemble_chunk(container, entry));
    MARL_TRY(verify_chunk_hash(toc.meta_hashes, entry, bytes));
    return bytes;
}

}  // namespace

Failure oodle_block_error(size_t block, const oarfish::CodecError& error) {
    // The decoder's details are its own English: the kind of damage is what the user can act on.
    const std::string_view words = [&] {
        switch (error.kind) {
            case oarfish::CodecError::Kind::Truncated: return "données compressées tronquées";
            case oarfish::CodecError::Kind::Corrupt: return "données compressées incohérentes";
            case oarfish::CodecError::Kind::Unsupported: return "variante de compression non prise en charge";
        }
        // Reached only by a kind that is none of those above.
        return "données compressées illisibles";
    }();
    return invalid("bloc Oodle", "bloc {} : {}", block, words);
}

Result<Container> Container::open(const Path& utoc_path) {
    MARL_TRY(Toc toc, read_toc_file(utoc_path));
    // The .ucas is taken to lie beside the .utoc under the same name. Nothing here checks that it
    // exists, so a missing one shows only when a chunk is read.
    return Container{std::move(toc), Path(utoc_path).replace_extension(to_path("ucas")), utoc_path};
}

Result<Bytes> Container::read_chunk(size_t entry, uint64_t limit) const {
    return reading(container_word, ucas_path, read_chunk_of(*this, entry, limit));
}

Result<size_t> Container::find_file(std::string_view path) const {
    if (!toc.directory) return unsupported("{}", naming_once(path_text(utoc_path), "conteneur sans index"));
    for (const IndexedFile& file : toc.files()) {
        // A plain suffix, which may start in the middle of a name: "a.uasset" also fits
        // "b/aa.uasset".
        if (file.path.ends_with(path)) return file.entry;
    }
    return invalid("chemin", "{} absent du conteneur {}", path, path_text(utoc_path));
}

Result<Bytes> Container::read_file(std::string_view path) const {
    MARL_TRY(const size_t entry, find_file(path));
    return read_chunk(entry);
}

}  // namespace marl::iostore

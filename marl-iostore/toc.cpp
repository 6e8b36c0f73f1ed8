/*
 * Reads and writes the table of contents of a container: a fixed header of counts, then arrays
 * packed one after another with no offsets to find them by. parse_toc therefore runs its steps in
 * file order on one shared cursor, and a step that consumed the wrong number of bytes would
 * misplace all that follow. Layout carries the counts from the header to those steps, while Toc
 * receives the values that are kept. For files, table_length first computes the expected size from
 * the counts alone, so that a whole file is loaded only when its size matches. write_toc produces
 * the latest version whatever version was read.
 */
#include "marl-iostore/toc.hpp"

#include <algorithm>
#include <array>

#include "marl-base/byte_order.hpp"
#include "marl-base/cursor.hpp"
#include "marl-base/file.hpp"
#include "marl-base/naming.hpp"
#include "marl-base/out.hpp"
#include "marl-base/text.hpp"

namespace marl::iostore {
namespace {

constexpr std::string_view magic = "-==--==--==--==-";
constexpr uint32_t header_size = 144;
constexpr size_t header_tail_size = 44;
constexpr size_t chunk_id_size = 12;
constexpr size_t offset_size = 5;
constexpr size_t block_length_size = 3;
constexpr uint32_t block_entry_size = 12;
constexpr uint32_t written_method_name_size = 32;
constexpr size_t block_signature_size = 20;
constexpr size_t meta_size = 24;
constexpr size_t old_meta_size = 33;
constexpr uint8_t first_version_with_seeds = 4;
constexpr uint8_t first_version_with_overflow_list = 5;

/// What the header says of the arrays that follow it.
struct Layout {
    size_t entry_count = 0;
    size_t block_count = 0;
    size_t block_entry_size = 0;
    size_t method_count = 0;
    size_t method_name_size = 0;
    size_t directory_size = 0;
    size_t seed_count = 0;
    size_t overflow_count = 0;
};

// Fills Toc with the fields worth keeping and returns the counts, which mean nothing once the
// arrays are read. The counts are 32-bit in the file but widened to size_t, so that products such
// as entries times 22 do not wrap on a 64-bit build.
Result<Layout> read_header(Cursor& cursor, Toc& toc) {
    MARL_TRY(const ByteView start, cursor.take(magic.size(), "toc magic"));
    if (as_text(start) != magic) return invalid("toc magic", "ce n'est pas un .utoc");
    MARL_TRY(toc.version, cursor.read_u8("version"));
    MARL_TRY(cursor.skip(3, "reserved"));
    MARL_TRY(const uint32_t size, cursor.read_u32("header size"));
    // The arrays start right after the header, so another size would shift them all. This is
    // judged before the version: a table with version 9 and size 128 is refused for its size.
    if (size != header_size) return unsupported("en-tête de {} octets", size);

    Layout layout;
    MARL_TRY(layout.entry_count, cursor.read_u32("entry count"));
    MARL_TRY(layout.block_count, cursor.read_u32("compressed block count"));
    MARL_TRY(layout.block_entry_size, cursor.read_u32("compressed block entry size"));
    MARL_TRY(layout.method_count, cursor.read_u32("compression method count"));
    MARL_TRY(layout.method_name_size, cursor.read_u32("compression method len"));
    MARL_TRY(toc.compression_block_size, cursor.read_u32("compression block size"));
    MARL_TRY(layout.directory_size, cursor.read_u32("directory index size"));
    MARL_TRY(toc.partition_count, cursor.read_u32("partition count"));
    MARL_TRY(toc.container_id, cursor.read_u64("container id"));
    MARL_TRY(const ByteView guid, cursor.take(toc.encryption_key_guid.size(), "encryption key guid"));
    std::ranges::copy(guid, toc.encryption_key_guid.begin());
    MARL_TRY(toc.flags, cursor.read_u8("container flags"));
    MARL_TRY(cursor.skip(3, "reserved"));
    MARL_TRY(layout.seed_count, cursor.read_u32("perfect hash seed count"));
    MARL_TRY(toc.partition_size, cursor.read_u64("partition size"));
    MARL_TRY(layout.overflow_count, cursor.read_u32("chunks without perfect hash"));
    MARL_TRY(cursor.skip(header_tail_size, "reserved"));

    if (toc.version > latest_toc_version) {
        return unsupported("version de TOC {} (connue jusqu'à {})", toc.version, latest_toc_version);
    }
    return layout;
}

// Reads two parallel arrays, all ids first and then all places, so that index i means the same
// chunk in both.
Result<> read_entries(Cursor& cursor, const Layout& layout, Toc& toc) {
    // Checked before the resize, so that a false count cannot claim memory: 4294967295 entries
    // need 22 bytes each and are refused at once when 90 bytes are left.
    if (layout.entry_count * (chunk_id_size + 2 * offset_size) > cursor.remaining()) {
        return invalid("entry_count", "{} morceaux pour {} octets", layout.entry_count, cursor.remaining());
    }
    toc.chunk_ids.resize(layout.entry_count);
    for (ChunkId& id : toc.chunk_ids) {
        MARL_TRY(const ByteView record, cursor.take(chunk_id_size, "chunk id"));
        // The byte order changes inside the record: the 8-byte id is little-endian, the 2-byte
        // index big-endian, then one byte each for padding and type.
        id = {little_endian_value(record.first(8)), static_cast<uint16_t>(big_endian_value(record.subspan(8, 2))),
              record[10], ChunkType{record[11]}};
    }
    toc.offsets_lengths.resize(layout.entry_count);
    for (OffsetLength& place : toc.offsets_lengths) {
        MARL_TRY(const ByteView record, cursor.take(2 * offset_size, "offset/length"));
        place = {big_endian_value(record.first(offset_size)), big_endian_value(record.last(offset_size))};
    }
    return {};
}

// Steps over lookup tables that Toc does not keep. Version 3 has neither, version 4 has the seeds,
// and from version 5 the overflow list follows them. The counts in the header are ignored where
// the version has no such array.
Result<> skip_perfect_hash(Cursor& cursor, const Layout& layout, uint8_t version) {
    if (version < first_version_with_seeds) return {};
    MARL_TRY(cursor.skip(4 * layout.seed_count, "perfect hash seeds"));
    if (version < first_version_with_overflow_list) return {};
    return cursor.skip(4 * layout.overflow_count, "chunks without perfect hash");
}

Result<> read_blocks(Cursor& cursor, const Layout& layout, Toc& toc) {
    if (layout.block_entry_size != block_entry_size) {
        return unsupported("bloc de compression de {} octets", layout.block_entry_size);
    }
    // The count is not yet proven, so the reservation is capped by what the remaining bytes can
    // hold. A count that is too large then fails in take, at the first record that is cut short.
    toc.blocks.reserve(std::min(layout.block_count, cursor.remaining() / block_entry_size));
    for (size_t i = 0; i < layout.block_count; ++i) {
        MARL_TRY(const ByteView record, cursor.take(block_entry_size, "compressed block"));
        // Twelve bytes without gaps: offset in 5, compressed size in 3, uncompressed size in 3,
        // method in 1. Unlike the chunk places, these are little-endian.
        toc.blocks.push_back({little_endian_value(record.first(offset_size)),
                              static_cast<uint32_t>(little_endian_value(record.subspan(5, block_length_size))),
                              static_cast<uint32_t>(little_endian_value(record.subspan(8, block_length_size))),
                              record[11]});
    }
    return {};
}

Result<> read_method_names(Cursor& cursor, const Layout& layout, Toc& toc) {
    // Names that take no byte would never run out of input.
    if (layout.method_name_size == 0 && layout.method_count > cursor.remaining()) {
        return invalid("compression method count", "compteur {} plus grand que les données", layout.method_count);
    }
    for (size_t i = 0; i < layout.method_count; ++i) {
        MARL_TRY(const ByteView field, cursor.take(layout.method_name_size, "compression method name"));
        const std::string_view name = as_text(field);
        // Names are padded with zero bytes to the fixed width, so the text ends at the first one.
        // A name that fills its field has none, and find then returns npos, which keeps the whole
        // field.
        toc.method_names.push_back(utf8_lossy(name.substr(0, name.find('\0'))));
    }
    return {};
}

// Called only for signed tables, as the size field itself is absent from the others. Two
// signatures of the given size come first, then 20 bytes for each block.
Result<> skip_signatures(Cursor& cursor, const Layout& layout) {
    MARL_TRY(const int32_t size, cursor.read_i32("signature hash size"));
    // A negative size counts as zero, because the cast would otherwise turn it into a huge length.
    // Casting before doubling keeps the product out of 32-bit signed arithmetic.
    MARL_TRY(cursor.skip(2 * static_cast<size_t>(std::max(size, 0)), "toc/block signatures"));
    return cursor.skip(layout.block_count * block_signature_size, "block SHA hashes");
}

Result<> read_directory(Cursor& cursor, const Layout& layout, Toc& toc) {
    // Without the indexed flag nothing is consumed, even if the header gives a size.
    if (layout.directory_size == 0 || !(toc.flags & ContainerFlags::indexed)) return {};
    MARL_TRY(const ByteView bytes, cursor.take(layout.directory_size, "directory index"));
    // The bytes were taken first, so the cursor stands at the metas although the index stays
    // unread and toc.directory empty.
    if (toc.flags & ContainerFlags::encrypted) return {};
    MARL_TRY(toc.directory, read_directory_index(bytes));
    return {};
}

// Yields one hash and one flags byte per chunk, so read_entries must have run. The latest version
// has 24-byte records: hash, flags, padding. Older ones have 33 bytes, of which only the last, the
// flags, is kept; their hashes stay zero.
Result<> read_metas(Cursor& cursor, Toc& toc) {
    const bool has_hashes = toc.version == latest_toc_version;
    toc.meta_hashes.resize(toc.chunk_ids.size());
    for (ChunkHash& hash : toc.meta_hashes) {
        MARL_TRY(const ByteView record, cursor.take(has_hashes ? meta_size : old_meta_size, "chunk meta"));
        if (has_hashes) std::ranges::copy(record.first(hash.size()), hash.begin());
        toc.meta_flags.push_back(has_hashes ? record[hash.size()] : record.back());
    }
    return {};
}

/// The arrays of a table in a file of `size` bytes, walked as `parse_toc` reads them but from their counts alone,
/// with its refusals of a table that the file is too short for.
class ArrayWalk {
public:
    // The size must be at least that of the header, where the walk starts, or left() would wrap
    // below zero. table_length ensures this by reading the header first. After that the position
    // moves only over bytes that fit.
    explicit ArrayWalk(uint64_t size) : size_(size) {}

    [[nodiscard]] uint64_t end() const { return at_; }
    [[nodiscard]] uint64_t left() const { return size_ - at_; }

    /// `count` records of `record_size` bytes, each of which the parser takes whole.
    Result<> records(std::string_view what, uint64_t count, uint64_t record_size) {
        // Both factors come from 32-bit fields or small constants, so the product fits in 64 bits.
        // A record size of zero always passes here, and so never reaches the division below.
        if (count * record_size <= left()) {
            at_ += count * record_size;
            return {};
        }
        // Finds the record at which the parser would stop. With 68 bytes left at 166 and records
        // of 12, five are whole, so the refusal names byte 226 with 8 bytes remaining.
        const uint64_t whole = left() / record_size;
        return truncated(what, at_ + whole * record_size, record_size, left() - whole * record_size);
    }
    // One array that the parser takes or skips in a single step, so a refusal names its start and
    // its full length.
    Result<> bytes(std::string_view what, uint64_t count) { return count == 0 ? Result<>() : records(what, 1, count); }

private:
    uint64_t size_;
    uint64_t at_ = header_size;
};

/// The size that the header of the table in `file` gives it: each array after the header, read from its counts. What
/// no table can be, a wrong header or one that the file is too short for, is refused before more is read, with the
/// refusal that `parse_toc` gives it.
Result<uint64_t> table_length(const File& file, uint64_t size) {
    // A file shorter than the header is read as far as it goes, and read_header then reports the
    // field that is cut.
    Bytes start(std::min<uint64_t>(size, header_size));
    MARL_TRY(file.read_exactly_at(0, start));
    Cursor cursor{start};
    Toc toc;
    MARL_TRY(const Layout layout, read_header(cursor, toc));

    ArrayWalk walk(size);
    // Tested apart from the walk to give the refusal of read_entries. Once it passes, the next
    // step cannot fail and merely moves the position.
    if (layout.entry_count * (chunk_id_size + 2 * offset_size) > walk.left()) {
        return invalid("entry_count", "{} morceaux pour {} octets", layout.entry_count, walk.left());
    }
    MARL_TRY(walk.records("chunk id", layout.entry_count, chunk_id_size + 2 * offset_size));
    if (toc.version >= first_version_with_seeds) MARL_TRY(walk.bytes("perfect hash seeds", 4 * layout.seed_count));
    if (toc.version >= first_version_with_overflow_list) {
        MARL_TRY(walk.bytes("chunks without perfect hash", 4 * layout.overflow_count));
    }
    if (layout.block_entry_size != block_entry_size) {
        return unsupported("bloc de compression de {} octets", layout.block_entry_size);
    }
    MARL_TRY(walk.records("compressed block", layout.block_count, block_entry_size));
    if (layout.method_name_size == 0 && layout.method_count > walk.left()) {
        return invalid("compression method count", "compteur {} plus grand que les données", layout.method_count);
    }
    MARL_TRY(walk.records("compression method name", layout.method_count, layout.method_name_size));
    if (toc.flags & ContainerFlags::is_signed) {
        std::array<uint8_t, 4> field{};
        // The signature size stands among the arrays, not in the header, so it is the one value
        // fetched from further on. Its position is kept before the walk moves past it, and the
        // room for it is checked before the read.
        const uint64_t field_at = walk.end();
        MARL_TRY(walk.records("signature hash size", 1, field.size()));
        MARL_TRY(file.read_exactly_at(field_at, field));
        const int32_t hash_size = load<int32_t>(field.data());
        MARL_TRY(walk.bytes("toc/block signatures", 2 * static_cast<uint64_t>(std::max(hash_size, 0))));
        MARL_TRY(walk.bytes("block SHA hashes", layout.block_count * block_signature_size));
    }
    if (toc.flags & ContainerFlags::indexed) MARL_TRY(walk.bytes("directory index", layout.directory_size));
    // The metas close the table, so the position after them is its full length, never more than
    // the file size.
    MARL_TRY(
        walk.records("chunk meta", layout.entry_count, toc.version == latest_toc_version ? meta_size : old_meta_size));
    return walk.end();
}

// Expects an empty buffer, because the closing resize sets the total size. The version and the
// flags are single bytes when read; writing each as 32 bits also fills the three reserved bytes
// after it.
void write_header(Bytes& out, const Toc& toc, size_t directory_size) {
    put_bytes(out, as_bytes(magic));
    put_u32(out, latest_toc_version);
    put_u32(out, header_size);
    put_count(out, toc.chunk_ids.size());
    put_count(out, toc.blocks.size());
    put_u32(out, block_entry_size);
    put_count(out, toc.method_names.size());
    put_u32(out, written_method_name_size);
    put_u32(out, toc.compression_block_size);
    put_count(out, directory_size);
    put_u32(out, toc.partition_count);
    put_u64(out, toc.container_id);
    put_bytes(out, toc.encryption_key_guid);
    put_u32(out, toc.flags);
    put_u32(out, 0);  // No perfect hash seeds.
    put_u64(out, toc.partition_size);
    // Only 100 bytes are written so far. The resize adds zeros up to 144, which makes the overflow
    // count zero as well as the reserved tail.
    out.resize(header_size);
}

}  // namespace

// Searches in table order, so the lowest index wins when several chunks share the type.
std::optional<size_t> Toc::find_first(ChunkType type) const {
    const auto found = std::ranges::find(chunk_ids, type, &ChunkId::type);
    if (found == chunk_ids.end()) return std::nullopt;
    return found - chunk_ids.begin();
}

std::vector<IndexedFile> Toc::files() const { return directory ? directory->files() : std::vector<IndexedFile>{}; }

Result<Toc> parse_toc(ByteView bytes) {
    Cursor cursor{bytes};
    Toc toc;
    MARL_TRY(const Layout layout, read_header(cursor, toc));
    MARL_TRY(read_entries(cursor, layout, toc));
    MARL_TRY(skip_perfect_hash(cursor, layout, toc.version));
    MARL_TRY(read_blocks(cursor, layout, toc));
    MARL_TRY(read_method_names(cursor, layout, toc));
    if (toc.flags & ContainerFlags::is_signed) {
        MARL_TRY(skip_signatures(cursor, layout));
    }
    MARL_TRY(read_directory(cursor, layout, toc));
    MARL_TRY(read_metas(cursor, toc));
    // The counts must account for the whole input. If the method count is set to 0 in a table with
    // one name, for instance, everything moves up by 32 bytes and those are left over here.
    if (cursor.remaining() > 0) return invalid("toc", "{} octets en trop après les métadonnées", cursor.remaining());
    return toc;
}

namespace {

// Memory for the whole file is claimed only once its size equals the computed length: table_length
// refuses a shorter file and the test below a longer one. A huge file thus costs a few small
// reads.
Result<Toc> read_toc_at(const Path& path) {
    MARL_TRY(const File file, File::open(path));
    MARL_TRY(const uint64_t size, file.size());
    MARL_TRY(const uint64_t length, table_length(file, size));
    if (size > length) return invalid("toc", "{} octets en trop après les métadonnées", size - length);
    Bytes bytes(size);
    MARL_TRY(file.read_exactly_at(0, bytes));
    return parse_toc(bytes);
}

}  // namespace

// Puts the container wording and the path in front of any refusal, once, so the functions below it
// need not know the path.
Result<Toc> read_toc_file(const Path& path) { return reading(container_word, path, read_toc_at(path)); }

// Needs a hash and a flags entry for each chunk id, since the last loop reads them by chunk index.
// The directory is serialised first because the header, written before it, has to state its size.
Bytes write_toc(const Toc& toc) {
    const Bytes directory = toc.directory ? write_directory_index(*toc.directory) : Bytes{};
    Bytes out;
    write_header(out, toc, directory.size());
    for (const ChunkId& id : toc.chunk_ids) {
        put_u64(out, id.id);
        put_big_endian(out, id.index, 2);
        out.push_back(id.padding);
        out.push_back(static_cast<uint8_t>(id.type));
    }
    for (const OffsetLength& place : toc.offsets_lengths) {
        put_big_endian(out, place.offset, offset_size);
        put_big_endian(out, place.length, offset_size);
    }
    for (const CompressionBlock& block : toc.blocks) {
        put_little_endian(out, block.offset, offset_size);
        put_little_endian(out, block.compressed_size, block_length_size);
        put_little_endian(out, block.uncompressed_size, block_length_size);
        out.push_back(block.method);
    }
    for (std::string name : toc.method_names) {
        // Works on a copy of the name: a short one is padded with zero bytes to 32, a longer one
        // is cut there.
        name.resize(written_method_name_size);
        put_bytes(out, as_bytes(name));
    }
    put_bytes(out, directory);
    for (size_t i = 0; i < toc.chunk_ids.size(); ++i) {
        put_bytes(out, toc.meta_hashes[i]);
        // Four bytes for the flags bring the record to 24, the size that read_metas expects of the
        // latest version.
        put_u32(out, toc.meta_flags[i]);
    }
    return out;
}

}  // namespace marl::iostore

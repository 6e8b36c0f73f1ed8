/*
 * Decodes a type mappings file into a Schema. The outer header is checked first, then the body is
 * unpacked and its size compared with the announced one, and what remains is parsed as a name
 * table, enums and structs. The name table has to come first because later records refer to names
 * by index. The file's version is passed down to the readers whose field widths or optional fields
 * depend on it. Every read goes through a Cursor, and the first failure ends the parse with no
 * partial schema.
 */
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "marl-base/cursor.hpp"
#include "marl-base/file.hpp"
#include "marl-base/naming.hpp"
#include "marl-base/text.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace marl::uasset {
namespace {

// The first version to have each feature.
constexpr uint8_t version_with_versioning = 1;
constexpr uint8_t version_with_long_names = 2;
constexpr uint8_t version_with_large_enums = 3;
constexpr uint8_t version_with_enum_values = 4;
constexpr uint8_t version_with_engine_version = 5;
constexpr uint8_t latest_version = 5;

constexpr uint8_t compression_none = 0;
constexpr uint8_t compression_zstd = 3;

// 256 MiB for the unpacked body. The file itself may be twice that, 512 MiB.
constexpr uint32_t max_body_bytes = 0x1000'0000;
constexpr size_t max_file_bytes = 2 * size_t{max_body_bytes};
// Depth starts at 0 and 16 is still accepted, so a type may nest 17 levels; this bounds the
// recursion of read_prop_type.
constexpr uint32_t max_type_depth = 16;

using Names = std::vector<std::string>;

/// The block that tells which engine build the mappings came from.
Result<> skip_versioning(Cursor& cursor, uint8_t version) {
    constexpr size_t custom_version_size = 20;
    if (version < version_with_versioning) return {};
    MARL_TRY(const int32_t has_versioning, cursor.read_i32("has versioning"));
    // Nothing else of the block is stored when the flag is zero, so the cursor is already at the
    // compression byte.
    if (has_versioning == 0) return {};
    // These fields sit between the flag and the package file version, so they must be passed
    // before the skip of 8.
    if (version >= version_with_engine_version) {
        MARL_TRY(cursor.skip(10, "engine version"));
        MARL_TRY(cursor.read_fstring("engine branch"));
    }
    MARL_TRY(cursor.skip(8, "package file version"));
    MARL_TRY(const size_t count, cursor.read_count(custom_version_size, "custom versions"));
    // The last 4 bytes are the net changelist that follows the list. With 3 custom versions the
    // skip is 3 * 20 + 4 = 64 bytes.
    return cursor.skip(count * custom_version_size + 4, "custom versions + net cl");
}

/// A length that later versions widened from 8 bits to 16.
Result<uint16_t> read_length(Cursor& cursor, bool wide, std::string_view what) {
    if (wide) return cursor.read_u16(what);
    return cursor.read_u8(what);
}

Result<Names> read_names(Cursor& cursor, uint8_t version) {
    MARL_TRY(const uint32_t count, cursor.read_u32("usmap names"));
    // Each name takes at least its length byte, so a count above the bytes left cannot be true and
    // is refused before the loop.
    if (count > cursor.remaining()) return invalid("usmap names", "{}", count);
    Names names;
    for (uint32_t i = 0; i < count; ++i) {
        MARL_TRY(const uint16_t length, read_length(cursor, version >= version_with_long_names, "name len"));
        MARL_TRY(const ByteView text, cursor.take(length, "usmap name"));
        // Names are copied out and made valid UTF-8, so the schema does not depend on the file's
        // buffer.
        names.push_back(utf8_lossy(as_text(text)));
    }
    return names;
}

Result<std::optional<std::string>> read_name_ref(Cursor& cursor, const Names& names) {
    MARL_TRY(const uint32_t index, cursor.read_u32("usmap name ref"));
    // The marker for "no name" must be tested before the range check, which would otherwise reject
    // it.
    if (index == usmap_no_name) return std::nullopt;
    if (index >= names.size()) return invalid("usmap name ref", "{}", static_cast<int32_t>(index));
    return names[index];
}

// For records where a name is expected: a missing one becomes an empty string, while an index out
// of range is still an error.
Result<std::string> read_name_or_empty(Cursor& cursor, const Names& names) {
    MARL_TRY(auto name, read_name_ref(cursor, names));
    return std::move(name).value_or("");
}

// How many nested types follow a kind in the file. A wrong count here would shift every later read
// of the body.
size_t child_count(PropKind kind) {
    switch (kind) {
        case PropKind::Array:
        case PropKind::Set:
        case PropKind::Optional:
        case PropKind::Enum: return 1;
        case PropKind::Map: return 2;
        default: return 0;
    }
}

// Types are stored in prefix form: the kind, its children, then a name for structs and enums. An
// array of structs is thus the array's kind byte, the struct's kind byte and the struct's name
// index.
Result<PropType> read_prop_type(Cursor& cursor, const Names& names, uint32_t depth) {
    if (depth > max_type_depth) return invalid("usmap type", "imbrication trop profonde");
    MARL_TRY(const uint8_t kind, cursor.read_u8("prop type"));
    // Checked before the cast, so that PropKind receives a value within the known kinds.
    if (kind >= prop_kind_count) return invalid("usmap type", "{:#x}", kind);

    PropType type = PropType::simple(static_cast<PropKind>(kind));
    type.children.resize(child_count(type.kind));
    for (PropType& child : type.children) {
        MARL_TRY(child, read_prop_type(cursor, names, depth + 1));
    }
    // The name comes after the children, so an enum's underlying type is read before the enum's
    // name.
    if (type.kind == PropKind::Struct || type.kind == PropKind::Enum) {
        MARL_TRY(type.name, read_name_ref(cursor, names));
    }
    return type;
}

Result<EnumSchema> read_enum(Cursor& cursor, const Names& names, uint8_t version) {
    EnumSchema result;
    MARL_TRY(result.name, read_name_or_empty(cursor, names));
    MARL_TRY(const uint16_t count, read_length(cursor, version >= version_with_large_enums, "enum count"));
    for (uint16_t position = 0; position < count; ++position) {
        EnumEntry& entry = result.entries.emplace_back();
        // Before explicit values were stored, an entry's value is its position: the third entry is
        // 2. Later versions overwrite it just below.
        entry.value = position;
        if (version >= version_with_enum_values) {
            MARL_TRY(entry.value, cursor.read_u64("enum value"));
        }
        MARL_TRY(entry.name, read_name_or_empty(cursor, names));
    }
    return result;
}

Result<StructSchema> read_struct(Cursor& cursor, const Names& names) {
    StructSchema result;
    MARL_TRY(result.name, read_name_or_empty(cursor, names));
    // A missing parent stays empty here instead of becoming "", because Schema::slots takes an
    // absent super_name as the root.
    MARL_TRY(result.super_name, read_name_ref(cursor, names));
    // The slot count comes from the file and is not derived from the props. The two can disagree,
    // and Schema::slots is where a slot left without a property is noticed.
    MARL_TRY(result.slot_count, cursor.read_u16("struct slots"));
    MARL_TRY(const uint16_t count, cursor.read_u16("struct props"));
    for (uint16_t i = 0; i < count; ++i) {
        PropSchema& prop = result.props.emplace_back();
        MARL_TRY(prop.index, cursor.read_u16("prop index"));
        MARL_TRY(prop.array_dim, cursor.read_u8("prop array dim"));
        MARL_TRY(prop.name, read_name_or_empty(cursor, names));
        // Each property starts again at depth 0, so the nesting limit applies per property and not
        // per struct.
        MARL_TRY(prop.prop_type, read_prop_type(cursor, names, 0));
    }
    return result;
}

/// The decoder's failure in our words.
std::string zstd_words(size_t failure) {
    switch (ZSTD_getErrorCode(failure)) {
        case ZSTD_error_prefix_unknown: return "pas un flux zstd";
        case ZSTD_error_corruption_detected:
        case ZSTD_error_literals_headerWrong:
        case ZSTD_error_dictionary_corrupted:
        case ZSTD_error_tableLog_tooLarge:
        case ZSTD_error_maxSymbolValue_tooLarge: return "données zstd corrompues";
        case ZSTD_error_dictionary_wrong: return "flux zstd qui demande un dictionnaire";
        case ZSTD_error_checksum_wrong: return "somme de contrôle zstd fausse";
        case ZSTD_error_srcSize_wrong: return "flux zstd de taille fausse";
        case ZSTD_error_frameParameter_unsupported:
        case ZSTD_error_frameParameter_windowTooLarge: return "flux zstd non pris en charge";
        case ZSTD_error_memory_allocation: return "mémoire insuffisante pour le flux zstd";
        default: return format("flux zstd illisible (erreur {})", static_cast<int>(ZSTD_getErrorCode(failure)));
    }
}

/// The first `limit` bytes at most. The output grows as it is decoded, so a size that is only announced costs nothing.
Result<Bytes> decompress_zstd(ByteView data, size_t limit) {
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> decoder(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!decoder) return Failure(io_error(std::errc::not_enough_memory));
    // Tells data that does not start like a zstd frame from a frame that goes wrong later;
    // refuse_with reports the two as different kinds of error.
    const bool has_frame_header = ZSTD_getFrameContentSize(data.data(), data.size()) != ZSTD_CONTENTSIZE_ERROR;
    const auto refuse_with = [&](std::string reason) {
        if (!has_frame_header) return invalid("usmap zstd", "{}", reason);
        return Failure(IoError{std::make_error_code(std::errc::illegal_byte_sequence), std::move(reason)});
    };

    Bytes body;
    ZSTD_inBuffer input{data.data(), data.size(), 0};
    // Each turn adds room for one more chunk, decodes into it and cuts the buffer back to what was
    // produced. Reaching the limit ends the loop without an error, and the caller finds out by
    // comparing sizes.
    while (body.size() < limit) {
        const size_t decoded = body.size();
        body.resize(std::min(limit, decoded + ZSTD_DStreamOutSize()));
        // The output starts at the bytes already decoded, so earlier chunks stay in place. It is
        // rebuilt on each turn because resize may move the buffer.
        ZSTD_outBuffer output{body.data(), body.size(), decoded};
        const size_t wanted = ZSTD_decompressStream(decoder.get(), &output, &input);
        if (ZSTD_isError(wanted)) return refuse_with(zstd_words(wanted));
        body.resize(output.pos);
        // Zero means that the frame is complete and flushed. Input after that frame is not looked
        // at.
        if (wanted == 0) break;
        // With the input used up and room left in the output, the decoder has nothing more to
        // give, so the frame was cut short. A full output proves nothing yet: the decoder may
        // still hold data, and the loop goes on.
        if (input.pos == input.size && output.pos < output.size) return refuse_with("flux zstd incomplet");
    }
    return body;
}

Result<Bytes> unpack_body(uint8_t compression, ByteView data, uint32_t size) {
    // Stored data ignores the announced size here; the comparison in read_schema covers it too.
    if (compression == compression_none) return to_bytes(data);
    // One byte more than announced is enough to show a stream that is too long.
    if (compression == compression_zstd) return decompress_zstd(data, size_t{size} + 1);
    return unsupported("compression {} du .usmap", compression);
}

}  // namespace

Result<Schema> read_schema_body(uint8_t version, ByteView body) {
    Cursor cursor{body};
    Schema schema;
    schema.version = version;
    MARL_TRY(const Names names, read_names(cursor, version));

    MARL_TRY(const uint32_t enum_count, cursor.read_u32("usmap enums"));
    for (uint32_t i = 0; i < enum_count; ++i) {
        MARL_TRY(EnumSchema read, read_enum(cursor, names, version));
        // An enum that appears twice keeps its last definition. Structs behave the same way, as
        // the replaced one returned by add_struct is dropped.
        schema.enums.insert_or_assign(std::move(read.name), std::move(read.entries));
    }
    MARL_TRY(const uint32_t struct_count, cursor.read_u32("usmap structs"));
    for (uint32_t i = 0; i < struct_count; ++i) {
        MARL_TRY(StructSchema read, read_struct(cursor, names));
        schema.add_struct(std::move(read));
    }
    return schema;
}

Result<Schema> read_schema(ByteView file) {
    Cursor cursor{file};
    MARL_TRY(const uint16_t magic, cursor.read_u16("usmap magic"));
    if (magic != usmap_magic) return invalid("usmap", "ce n'est pas un .usmap");
    MARL_TRY(const uint8_t version, cursor.read_u8("usmap version"));
    // Later versions may change field widths, so they are refused before anything that depends on
    // the version is read.
    if (version > latest_version) return unsupported("usmap version {}", version);
    MARL_TRY(skip_versioning(cursor, version));

    MARL_TRY(const uint8_t compression, cursor.read_u8("usmap compression"));
    MARL_TRY(const uint32_t stored_size, cursor.read_u32("usmap compressed size"));
    MARL_TRY(const uint32_t size, cursor.read_u32("usmap size"));
    // Refused before unpacking, since this size sets how far the decompressed output may grow.
    if (size > max_body_bytes) return invalid("usmap", "{} octets annoncés", size);
    MARL_TRY(const ByteView data, cursor.take(stored_size, "usmap data"));
    MARL_TRY(const Bytes body, unpack_body(compression, data, size));
    // With 100 bytes announced, decoding stops at 101, so a stream of 150 ends up as 101 and is
    // refused; a short one fails the same test.
    if (body.size() != size) return invalid("usmap", "{} octets décompressés, {} annoncés", body.size(), size);
    // The body can be local because the schema holds its own copies of the names.
    return read_schema_body(version, body);
}

Result<Schema> read_schema_file(const Path& path) {
    // The size cap applies to the file as stored, before its header has been looked at.
    const auto file = read_file(path, max_file_bytes);
    // Several files may be given to a command: say which one.
    return reading("usmap", path, file ? read_schema(*file) : Result<Schema>(std::unexpected(file.error())));
}

}  // namespace marl::uasset

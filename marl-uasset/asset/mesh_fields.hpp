#pragma once

// The field forms that the static mesh reader and writer share.

#include "marl-uasset/asset/static_mesh.hpp"

namespace marl::uasset {

static_assert(sizeof(Vec2f) == 8 && sizeof(Vec3f) == 12 && sizeof(MeshSection) == 20 && sizeof(MeshBounds) == 56,
              "these records are read and written as they lie in memory");

/// A u32 that must be 0 or 1. `what` is the context word of the refusal.
[[nodiscard]] inline Result<bool> read_mesh_bool(Cursor& cursor, std::string_view label,
                                                 std::string_view what = "StaticMesh") {
    MARL_TRY(const auto value, cursor.read_u32(label));
    if (value > 1) return invalid(what, "{} : booléen {}", label, value);
    return value == 1;
}

/// A record made only of fields of type `Field`, read one by one so that a short read tells which is missing.
template <class Record, class Field>
[[nodiscard]] Result<Record> read_record(Cursor& cursor, std::string_view label) {
    std::array<Field, sizeof(Record) / sizeof(Field)> fields{};
    for (Field& field : fields) {
        MARL_TRY(field, cursor.read<Field>(label));
    }
    return std::bit_cast<Record>(fields);
}

[[nodiscard]] inline Result<StripFlags> read_strip_flags(Cursor& cursor, std::string_view label) {
    return read_record<StripFlags, uint8_t>(cursor, label);
}

/// A record without padding, as it lies in memory.
template <class Record>
void put_record(Bytes& out, const Record& record) {
    const ByteView bytes = raw_bytes(std::span(&record, 1));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

/// Vertex colours are stored B, G, R, A.
[[nodiscard]] constexpr uint32_t swap_red_and_blue(uint32_t colour) {
    return (colour & 0xFF00FF00) | (colour & 0xFF) << 16 | (colour >> 16 & 0xFF);
}

}  // namespace marl::uasset

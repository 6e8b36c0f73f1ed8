/*
 * Parses the bytes after a mesh's levels into a `MeshTail`, and writes one back in the same field
 * order, so a change to one direction needs its mirror in the other. Parsing takes one cursor from
 * front to back through small readers, and the first error ends it. Nothing resynchronises, so a
 * field read at the wrong width shifts all that follows. Strip flags outside the Nanite block are
 * not kept: the writer puts fixed ones, chosen to match the blocks it leaves out.
 */
#include "marl-uasset/asset/static_mesh_tail.hpp"

#include <algorithm>

#include "marl-base/out.hpp"
#include "marl-uasset/asset/mesh_fields.hpp"

namespace marl::uasset {
namespace {

constexpr std::string_view what = "StaticMesh (écriture)";
// Stored bytes of a card: 15 floats and a direction byte, 15 * 4 + 1 = 61.
constexpr size_t card_size = 61;
// Stored bytes of a material: 4 for its index, 8 for the slot name, 4 for each of the two flags,
// 16 for the densities and 4 for the overlay index.
constexpr size_t material_entry_size = 40;

/// After the level count, the strip flags of the Nanite data and its resource flags.
constexpr size_t nanite_pages_at = 7;

/// What the game's cooker strips of every block.
constexpr uint8_t cooked_strip = 5;

Result<bool> read_flag(Cursor& cursor, std::string_view label) { return read_mesh_bool(cursor, label, what); }

// Tests one strip flag and two byte ranges, 2 to 5 and 10 to 33. The other bytes are not examined;
// they stay in `MeshTail::nanite` and are written back as they were. The view must hold at least
// 34 bytes.
bool nanite_is_empty(ByteView nanite) {
    const auto is_zero = [&](size_t begin, size_t end) {
        return std::ranges::all_of(nanite.subspan(begin, end - begin), [](uint8_t byte) { return byte == 0; });
    };
    return !(nanite[0] & StripFlags::audio_visual_data) && is_zero(2, 6) && is_zero(10, 34);
}

// A level without cards is a lone false flag with no box after it, and gives nullopt rather than
// an error.
Result<std::optional<CardRep>> read_card_rep(Cursor& cursor) {
    MARL_TRY(const bool is_valid, read_flag(cursor, "cartes : bValid"));
    if (!is_valid) return std::nullopt;
    CardRep rep;
    MARL_TRY(rep.box_min, read_record<Vec3, double>(cursor, "cartes : boîte"));
    MARL_TRY(rep.box_max, read_record<Vec3, double>(cursor, "cartes : boîte"));
    // The box's own validity byte is passed over and not stored; `put_card_rep` puts 1 there.
    MARL_TRY(cursor.skip(1, "cartes : boîte valide"));
    MARL_TRY(rep.mostly_two_sided, read_flag(cursor, "bMostlyTwoSided"));
    MARL_TRY(const auto count, cursor.read_count(card_size, "cartes"));
    rep.card_list.resize(count);
    for (Card& card : rep.card_list) {
        MARL_TRY(card.box, read_record<decltype(card.box), float>(cursor, "carte"));
        MARL_TRY(card.direction, cursor.read_u8("carte : direction"));
    }
    return rep;
}

// When the block is stripped, `tail.cards` stays empty. The writer takes the level count from its
// size, so such a tail needs one entry a level, nullopt where there are no cards, before it is
// written.
Result<> read_cards(Cursor& cursor, size_t lod_count, MeshTail& tail) {
    MARL_TRY(const auto strip, read_strip_flags(cursor, "cartes"));
    if ((strip.global & StripFlags::audio_visual_data) || (strip.by_class & StripFlags::card_data)) return {};
    tail.cards.resize(lod_count);
    for (auto& rep : tail.cards) {
        MARL_TRY(rep, read_card_rep(cursor));
    }
    return {};
}

// Either flag is enough to show that no distance field follows. The writer sets the one in
// `by_class`.
Result<> require_no_distance_field(Cursor& cursor) {
    MARL_TRY(const auto strip, read_strip_flags(cursor, "champ de distance"));
    if ((strip.global & StripFlags::audio_visual_data) || (strip.by_class & StripFlags::distance_field)) return {};
    return invalid(what, "champ de distance gardé à la cuisson");
}

// Reads eight pairs of flag and float, whatever the number of levels.
Result<> read_screen_sizes(Cursor& cursor, MeshTail& tail) {
    for (float& screen_size : tail.screen_sizes) {
        MARL_TRY(const bool cooked, read_flag(cursor, "ScreenSize"));
        if (!cooked) return invalid(what, "ScreenSize non cuit");
        MARL_TRY(screen_size, cursor.read_f32("ScreenSize"));
    }
    return {};
}

Result<> read_materials(Cursor& cursor, MeshTail& tail) {
    MARL_TRY(const auto count, cursor.read_count(material_entry_size, "StaticMaterials"));
    tail.static_materials.resize(count);
    for (StaticMaterialEntry& entry : tail.static_materials) {
        MARL_TRY(entry.material, cursor.read_i32("matériau"));
        MARL_TRY(entry.slot_name, read_record<MappedName, uint32_t>(cursor, "emplacement"));
        MARL_TRY(entry.initialized, read_flag(cursor, "UVChannelData"));
        MARL_TRY(entry.override_densities, read_flag(cursor, "UVChannelData"));
        MARL_TRY(entry.local_uv_densities, read_record<Float4, float>(cursor, "LocalUVDensities"));
        MARL_TRY(entry.overlay_material, cursor.read_i32("OverlayMaterialInterface"));
    }
    return {};
}

void put_card_rep(Bytes& out, const std::optional<CardRep>& rep) {
    put_u32(out, rep.has_value());
    if (!rep) return;
    put_record(out, rep->box_min);
    put_record(out, rep->box_max);
    put_u8(out, true);  // The box is valid.
    put_u32(out, rep->mostly_two_sided);
    put_count(out, rep->card_list.size());
    for (const Card& card : rep->card_list) {
        put_record(out, card.box);
        put_u8(out, card.direction);
    }
}

void put_material(Bytes& out, const StaticMaterialEntry& entry) {
    put_record(out, entry.material);
    put_record(out, entry.slot_name);
    put_u32(out, entry.initialized);
    put_u32(out, entry.override_densities);
    put_record(out, entry.local_uv_densities);
    put_record(out, entry.overlay_material);
}

}  // namespace

Result<MeshTail> parse_mesh_tail(ByteView bytes, size_t lod_count) {
    Cursor cursor{bytes};
    MeshTail tail;
    MARL_TRY(const auto inline_lods, cursor.read_u8("LOD en ligne"));
    // The card block stores no count of its own, so `read_cards` relies on `lod_count` being
    // right.
    if (inline_lods != lod_count) return invalid(what, "{} LOD en ligne sur {}", inline_lods, lod_count);
    MARL_TRY(tail.nanite, cursor.read<decltype(tail.nanite)>("Nanite"));
    if (!nanite_is_empty(tail.nanite)) return invalid(what, "Nanite non vide");
    MARL_TRY(const bool has_proxy, read_flag(cursor, "bHasRayTracingProxy"));
    if (has_proxy) return invalid(what, "mandataire de lancer de rayons");

    MARL_TRY(read_cards(cursor, lod_count, tail));
    MARL_TRY(require_no_distance_field(cursor));
    MARL_TRY(tail.bounds, read_record<MeshBounds, double>(cursor, "Bounds"));
    MARL_TRY(tail.render_flags, cursor.read_u8("drapeaux de rendu"));
    MARL_TRY(read_screen_sizes(cursor, tail));

    MARL_TRY(cursor.skip(sizeof(StripFlags), "drapeaux"));
    MARL_TRY(const bool has_wind, read_flag(cursor, "bHasSpeedTreeWind"));
    if (has_wind) return invalid(what, "vent SpeedTree");
    MARL_TRY(read_materials(cursor, tail));
    // Leftover bytes mean that the layout differs from the one assumed above, so the tail is
    // refused rather than partly kept.
    if (cursor.remaining() != 0) return invalid(what, "{} octets après les matériaux", cursor.remaining());
    return tail;
}

size_t write_mesh_render_data(const MeshTail& tail, Bytes& out) {
    const size_t start = out.size();
    put_u8(out, static_cast<uint8_t>(tail.cards.size()));
    put_bytes(out, tail.nanite);
    put_u32(out, false);  // No ray-tracing proxy.
    // 5 is 1 + 4, so the `audio_visual_data` bit, 2, is clear and a reader goes on to the card
    // representations.
    put_record(out, StripFlags{cooked_strip});
    for (const auto& rep : tail.cards) put_card_rep(out, rep);
    // The second flag tells a reader that the bounds come next, with no distance field between.
    put_record(out, StripFlags{cooked_strip, StripFlags::distance_field});
    put_record(out, tail.bounds);
    put_u8(out, tail.render_flags);
    for (const float screen_size : tail.screen_sizes) {
        put_u32(out, true);  // Cooked.
        put_f32(out, screen_size);
    }
    put_record(out, StripFlags{cooked_strip});
    put_u32(out, false);  // No wind.
    put_count(out, tail.static_materials.size());
    for (const StaticMaterialEntry& entry : tail.static_materials) put_material(out, entry);
    // Counted from the start of `out`, not of the tail: a tail appended at 1000 gives 1007, past
    // the level count (1 byte), the strip flags (2) and the resource flags (4).
    return start + nanite_pages_at;
}

}  // namespace marl::uasset

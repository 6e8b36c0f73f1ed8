/*
 * Turns a finished placement of trees and ground cover into fixed-size binary records and a JSON
 * head, then wraps them for the page or for the cache file. The grass is packed before the head is
 * written, because the head lists the squares that packing finds. Those squares index one shared
 * grass buffer, in records and not in bytes. Reading a cache file goes the other way: the head's
 * counts say where the trees end and how the plants share out, and a file whose sizes disagree is
 * refused.
 */
#include "brix-app/rendu/vegetation.hpp"

#include <algorithm>
#include <map>

#include "brix-app/rendu/plant_models.hpp"
#include "marl-base/format.hpp"
#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "marl-base/rounding.hpp"

namespace brix::app {
namespace {

using stage::PlacedInstance;

constexpr std::string_view vegetation_magic = "BXV1";
constexpr std::string_view grass_magic = "BXH1";
constexpr std::string_view cache_magic = "BXVC";
// Four bytes of magic, eight of key and four of head length, which `preview_from_cache` loads at
// offsets 0, 4 and 12.
constexpr size_t cache_header_bytes = 16;

// Cached files keep the squares they were packed with, and neither their key nor their check
// includes this size: a new value needs a new `vegetation_format`.
constexpr double grass_square_m = 64;
constexpr size_t max_listed_absent_tops = 50'000;

// Copied out as raw memory, so the order and types of the fields are the byte format itself: 12 +
// 4 + 4 + 2 + 1 + 1 + 8 = 32 bytes, with the padding spelled out.
struct TreeRecord {
    Vec3f position;
    float height;
    float scale;
    uint16_t heading;
    uint8_t model;
    uint8_t padding = 0;
    Vec2f source;  ///< The top that the tree came from, by which edits name it.
};
static_assert(sizeof(TreeRecord) == 32);

struct GrassRecord {
    Vec3f position;
    float scale;
    uint16_t heading;
    uint8_t kind;
    int8_t tilt_east;
    int8_t tilt_north;
    std::array<uint8_t, 3> padding{};
};
static_assert(sizeof(GrassRecord) == 24);

/// In 65536ths of a turn, from the stage's own yaw.
uint16_t quantise_heading(const PlacedInstance& instance, double stage_yaw) {
    // A quarter turn gives 16384, and a quarter turn the other way 49152. Should rounding bring
    // the remainder up to a full turn, 65536 still fits the wider integer and the cast wraps it to
    // 0.
    return static_cast<uint16_t>(to_int<uint32_t>(rem_euclid(instance.yaw - stage_yaw, 2 * pi) / (2 * pi) * 65536));
}

// Maps -1..1 to -127..127, so 0.1 becomes 12.7 and then 13; the clamp keeps the result within the
// byte.
int8_t quantise_tilt(double component) { return round_to<int8_t>(clamp(component, -1, 1) * 127); }

Bytes pack_trees(const PreviewPlacement& placement) {
    std::vector<TreeRecord> records;
    for (const PlacedInstance& tree : placement.trees.instances) {
        // `model` keeps only eight bits of the mesh number, which must therefore stay below 256.
        records.push_back({.position = narrow(tree.position()),
                           .height = static_cast<float>(tree.height),
                           .scale = static_cast<float>(tree.scale),
                           .heading = quantise_heading(tree, placement.yaw),
                           .model = static_cast<uint8_t>(tree.mesh),
                           .source = narrow(placement.trees.candidates[tree.candidate].position)});
    }
    return to_bytes(raw_bytes(records));
}

void pack_grass(const PreviewPlacement& placement, VegetationPreview& preview) {
    // The ordered map yields the squares in increasing order, which the binary search in
    // `grass_payload` and the check in `read_cells` both rely on.
    std::map<GrassSquare, std::vector<GrassRecord>> squares;
    for (const PlacedInstance& plant : *placement.plants) {
        // Floored rather than truncated, so that squares on both sides of the origin stay apart: x
        // = 130 falls in square 2, x = -10 in square -1 and not in 0.
        const GrassSquare square{floor_to<int64_t>(plant.x / grass_square_m),
                                 floor_to<int64_t>(plant.y / grass_square_m)};
        squares[square].push_back({.position = narrow(plant.position()),
                                   .scale = static_cast<float>(plant.scale),
                                   .heading = quantise_heading(plant, placement.yaw),
                                   .kind = static_cast<uint8_t>(plant.mesh),
                                   .tilt_east = quantise_tilt(plant.up.x),
                                   .tilt_north = quantise_tilt(plant.up.y)});
    }
    preview.grass.reserve(placement.plants->size() * sizeof(GrassRecord));
    for (const auto& [square, records] : squares) {
        // Squares of 3 and then 2 plants get the ranges 0 to 3 and 3 to 5.
        const size_t start = preview.grass.size() / sizeof(GrassRecord);
        preview.cells.push_back({square, start, start + records.size()});
        put_bytes(preview.grass, raw_bytes(records));
    }
}

Json absent_tops_json(const stage::TreePlacement& trees) {
    std::vector<Vec2> absent = absent_tops(trees);
    // Bounds the size of the head; the minimum keeps a shorter list from being filled up with
    // made-up points.
    absent.resize(std::min(absent.size(), max_listed_absent_tops));
    return Json::array_of(absent, [](Vec2 top) { return Json::array({rounded(top.x, 100), rounded(top.y, 100)}); });
}

Json head_json(const PreviewPlacement& placement, const VegetationPreview& preview) {
    const auto cell_json = [](const GrassCell& cell) {
        // Only the count is sent: a reader finds each start by adding up the counts before it, as
        // `read_cells` does.
        return Json::array({cell.square.i, cell.square.j, cell.end - cell.start});
    };
    const auto fade_json = [](const stage::GroundCoverMesh& mesh) {
        return Json::array({mesh.cull.start / stage::cm_per_m, mesh.cull.end / stage::cm_per_m});
    };
    const stage::TreePlacement& trees = placement.trees;
    // `preview_from_cache` reads "format", "arbres", "herbe" and "cases" back, so their names and
    // meaning must change on both sides at once. The key goes as hexadecimal text because a reader
    // that holds numbers as doubles cannot keep all 64 bits.
    return Json::object({
        {"format", vegetation_format},
        {"cle", format("{:016x}", preview.key)},
        {"jeu", placement.host_available},
        {"arbres", trees.instances.size()},
        {"sommets", trees.candidates.size()},
        {"degages", Json::array({trees.clearance.rotated, trees.clearance.moved, trees.clearance.removed})},
        {"absents", absent_tops_json(trees)},
        {"herbe", placement.plants->size()},
        {"case", grass_square_m},
        {"cases", Json::array_of(preview.cells, cell_json)},
        {"modeles", Json::array_of(std::span(plant_model_paths).first(tree_model_count))},
        {"plantes", Json::array_of(std::span(plant_model_paths).subspan(tree_model_count))},
        {"effacement", Json::array_of(stage::GROUND_COVER_MESHES, fade_json)},
        {"ms", Json::object({{"preparation", placement.preparation_ms},
                             {"arbres", placement.trees_ms},
                             {"herbe", placement.ground_cover_ms}})},
        {"retouches", Json::object({{"arbres_sans_effet", trees.edits_without_effect},
                                    {"plantes_enlevees", placement.plants_removed},
                                    {"relief", placement.relief_edited}})},
    });
}

void put_head_and_trees(Bytes& out, const VegetationPreview& preview) {
    put_count(out, preview.head.size());
    put_bytes(out, as_bytes(preview.head));
    put_bytes(out, preview.trees);
}

/// None unless the squares increase and share out exactly `plant_count` plants.
std::optional<std::vector<GrassCell>> read_cells(const Json& list, uint64_t plant_count) {
    std::vector<GrassCell> cells;
    size_t start = 0;
    for (const Json& item : list.items()) {
        const auto i = item[0].as_i64();
        const auto j = item[1].as_i64();
        const auto count = item[2].as_u64();
        // Comparing with what is left, not with a sum, cannot overflow, and it keeps `start` from
        // passing `plant_count`. With 5 plants and 3 shared out, a count of 3 exceeds the 2 left
        // and is refused.
        if (!i || !j || !count || *count > plant_count - start) return std::nullopt;
        const GrassSquare square{*i, *j};
        // Strictly increasing, so a square listed twice is refused too.
        if (!cells.empty() && square <= cells.back().square) return std::nullopt;
        cells.push_back({square, start, start + *count});
        start += *count;
    }
    // With no plants the sum is right before any item is read, so only the type tells an empty
    // list from something that is no list.
    if (!list.is_array() || start != plant_count) return std::nullopt;
    return cells;
}

}  // namespace

VegetationPreview compute_vegetation(uint64_t key, const PreviewPlacement& placement) {
    VegetationPreview preview{.key = key, .trees = pack_trees(placement)};
    pack_grass(placement, preview);
    preview.head = head_json(placement, preview).text();
    return preview;
}

Bytes vegetation_payload(const VegetationPreview& preview) {
    Bytes payload = to_bytes(as_bytes(vegetation_magic));
    put_head_and_trees(payload, preview);
    return payload;
}

Bytes grass_payload(const VegetationPreview& preview, GrassSquare square) {
    const auto found = std::ranges::lower_bound(preview.cells, square, {}, &GrassCell::square);
    // A square without plants is no error: its empty range gives a payload with a count of 0 and
    // no records.
    const GrassCell cell = found != preview.cells.end() && found->square == square ? *found : GrassCell{square};
    const size_t count = cell.end - cell.start;
    Bytes payload = to_bytes(as_bytes(grass_magic));
    put_count(payload, count);
    put_u64(payload, preview.key);
    put_bytes(payload, ByteView(preview.grass).subspan(cell.start * sizeof(GrassRecord), count * sizeof(GrassRecord)));
    return payload;
}

Bytes vegetation_cache_file(const VegetationPreview& preview) {
    Bytes file = to_bytes(as_bytes(cache_magic));
    put_u64(file, preview.key);
    put_head_and_trees(file, preview);
    put_bytes(file, preview.grass);
    return file;
}

std::optional<VegetationPreview> preview_from_cache(ByteView file, uint64_t key) {
    // The size is tested first, so that the loads at fixed offsets stay within the file.
    if (file.size() < cache_header_bytes || !as_text(file).starts_with(cache_magic)) return std::nullopt;
    const auto head_size = load<uint32_t>(&file[12]);
    if (load<uint64_t>(&file[4]) != key || !fits_in(cache_header_bytes, head_size, file.size())) return std::nullopt;
    const std::string_view head_text = as_text(file.subspan(cache_header_bytes, head_size));
    const ByteView records = file.subspan(cache_header_bytes + head_size);

    // A head that does not parse, or lacks a count, ends up with UINT64_MAX, which the comparison
    // with the size below refuses.
    const Json head = parse_json(head_text).value_or(Json());
    const uint64_t tree_count = head["arbres"].as_u64().value_or(UINT64_MAX);
    const uint64_t plant_count = head["herbe"].as_u64().value_or(UINT64_MAX);
    // A record takes more than one byte, so no valid count exceeds the size in bytes, and the
    // bound keeps the products below from overflowing.
    if (head["format"].as_string() != vegetation_format || std::max(tree_count, plant_count) > records.size()) {
        return std::nullopt;
    }
    const size_t tree_bytes = tree_count * sizeof(TreeRecord);
    auto cells = read_cells(head["cases"], plant_count);
    // The sizes must match exactly: 2 trees and 3 plants need 64 + 72 = 136 bytes, and a file cut
    // short or with bytes to spare is refused.
    if (!cells || tree_bytes + plant_count * sizeof(GrassRecord) != records.size()) return std::nullopt;
    return VegetationPreview{key, std::string(head_text), to_bytes(records.first(tree_bytes)),
                             to_bytes(records.subspan(tree_bytes)), *std::move(cells)};
}

}  // namespace brix::app

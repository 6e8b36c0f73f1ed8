/*
 * Converts one static mesh of the game into a binary file and a JSON description with offsets into
 * it. The package is opened and its mesh read, the materials are dressed into slots, and the
 * levels of detail are then packed with the slots deciding which sections are kept. Positions go
 * from the engine's centimetres to the page's metres on the way. The screen sizes are searched for
 * in the bytes after the mesh data.
 */
#include "brix-app/rendu/jeu/plant_mesh.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/number.hpp"
#include "marl-base/out.hpp"

namespace brix::app {
namespace {

using uasset::MeshLod;
using uasset::MeshSection;

constexpr size_t max_lod_vertices = 400'000;
constexpr float min_screen_size = 0.001f;
constexpr float max_screen_size = 16;

// Loaded straight from the file's bytes, so the order and the four-byte size of the fields are
// part of the format: eight entries take 64 bytes.
struct StoredScreenSize {
    uint32_t flag;
    float value;
};
using StoredScreenSizes = std::array<StoredScreenSize, 8>;

/// Metres, on the page's axes.
struct PlantBounds {
    static constexpr float far_away = std::numeric_limits<float>::max();

    // The box starts inside out, so the first point sets both corners. `max` is derived from `min`
    // and must be declared after it.
    Vec3f min{far_away, far_away, far_away};
    Vec3f max = -min;
    // Stays 1 for a mesh without levels of detail.
    float radius = 1;
};

// Swaps y and z, since up is z in the engine and y on the page. The point (100, 0, 250) in
// centimetres becomes (1, 2.5, 0) in metres.
Vec3f page_direction(Vec3f engine) { return {engine.x, engine.z, engine.y}; }
Vec3f page_point(Vec3f engine_cm) { return page_direction(engine_cm) / 100; }

Json point_json(Vec3f point) { return Json::array_of(std::array{point.x, point.y, point.z}, widen_through_text); }

size_t slot_of(const MeshSection& section) {
    // An index that is negative as a signed number, such as -1, counts as slot 0.
    return static_cast<size_t>(std::max(static_cast<int32_t>(section.material_index), 0));
}

// Measures the first level of detail only. The radius is taken from the centre of the box and not
// from the origin, so it needs a second pass once the box is known.
PlantBounds bounds_of(std::span<const MeshLod> lods) {
    PlantBounds bounds;
    if (lods.empty()) return bounds;
    for (const Vec3f position : lods.front().positions) {
        const Vec3f point = page_point(position);
        for (size_t axis = 0; axis < 3; ++axis) {
            bounds.min[axis] = min_of(bounds.min[axis], point[axis]);
            bounds.max[axis] = max_of(bounds.max[axis], point[axis]);
        }
    }
    const Vec3f centre = (bounds.min + bounds.max) / 2;
    bounds.radius = 0;
    for (const Vec3f position : lods.front().positions) {
        bounds.radius = max_of(bounds.radius, length(page_point(position) - centre));
    }
    return bounds;
}

view::MeshSummary summarise(std::span<const MeshLod> lods, std::vector<std::string> materials,
                            const PlantBounds& bounds) {
    // Back to centimetres: the page's y is the engine's height.
    view::MeshSummary summary{std::move(materials), {}, 100.0 * bounds.min.y, 100.0 * bounds.max.y};
    for (const MeshLod& lod : lods) {
        auto& slots = summary.lod_slots.emplace_back();
        for (const MeshSection& section : lod.sections) slots.push_back(slot_of(section));
    }
    return summary;
}

// `put_vertices` relies on this: it reads the first set of texture coordinates, and the page finds
// each run from the vertex count alone, so the runs must be equally long.
bool has_usable_vertices(const MeshLod& lod) {
    const size_t count = lod.positions.size();
    return count <= max_lod_vertices && lod.normals.size() == count && !lod.uvs.empty() && lod.uvs[0].size() == count;
}

// Writes whole runs one after the other, not vertex by vertex: for 1000 vertices, 12,000 bytes of
// positions, 4000 of normals, then the texture coordinates.
void put_vertices(const MeshLod& lod, Bytes& file) {
    for (const Vec3f position : lod.positions) {
        for (size_t axis = 0; axis < 3; ++axis) put_f32(file, page_point(position)[axis]);
    }
    for (const Vec3f normal : lod.normals) {
        for (size_t axis = 0; axis < 3; ++axis) {
            // Scales to a signed byte: 1 becomes 127 and -1 becomes -127, stored as 129. The clamp
            // keeps a normal that is slightly too long within range.
            put_u8(file, static_cast<uint8_t>(round_to<int8_t>(clamp(page_direction(normal)[axis], -1, 1) * 127)));
        }
        // Fills each normal up to four bytes.
        put_u8(file, 0);
    }
    put_bytes(file, raw_bytes(lod.uvs[0]));
}

bool are_screen_sizes(const StoredScreenSizes& sizes, size_t lod_count) {
    float previous = max_screen_size;
    size_t used = 0;
    for (const auto [flag, value] : sizes) {
        // Sizes may not grow from one entry to the next, and after a zero only zeros pass. So 1,
        // 0.5, 0.2 and then zeros is accepted, but 1, 0, 0.2 is not. NaN fails every comparison
        // and is rejected too.
        if (flag > 1 || !(value == 0 || (value >= min_screen_size && value <= previous))) return false;
        if (value > 0) ++used;
        previous = value;
    }
    // Without the lower limit, a block of zeros would pass for a list of sizes.
    return used >= 1 && used <= lod_count;
}

}  // namespace

Json pack_plant_lods(std::span<const MeshLod> lods, std::span<const PlantSlot> slots, Bytes& file) {
    const auto slot = [&](const MeshSection& section) {
        // A section that points past the known slots is kept, without a picture and not as
        // foliage.
        return slot_of(section) < slots.size() ? slots[slot_of(section)] : PlantSlot{};
    };
    Json entries = Json::array();
    for (size_t number = 0; number < lods.size(); ++number) {
        const MeshLod& lod = lods[number];
        std::vector<MeshSection> kept = lod.sections;
        std::erase_if(kept, [&](const MeshSection& section) { return slot(section).is_impostor; });
        // A level may be left out here, so "lod" keeps its number in the mesh, which can differ
        // from its place in the list.
        if (kept.empty() || !has_usable_vertices(lod)) continue;

        const size_t offset = file.size();
        put_vertices(lod, file);
        Json sections = Json::array();
        size_t written = 0;
        for (const MeshSection& section : kept) {
            const size_t count = size_t{3} * section.num_triangles;
            // Checked before the subspan, which must lie within the indices. A section that does
            // not fit is left out, and the others stay contiguous.
            if (!fits_in(section.first_index, count, lod.indices.size())) continue;
            put_bytes(file, raw_bytes(std::span(lod.indices).subspan(section.first_index, count)));
            // "debut" and "n" count indices, not bytes, from the start of this level's own run:
            // after a section of 100 triangles the next one starts at 300. "off" is a byte offset
            // into the file.
            sections.push(Json::object({{"debut", written},
                                        {"n", count},
                                        {"tex", slot(section).picture},
                                        {"feuille", slot(section).is_foliage}}));
            written += count;
        }
        entries.push(Json::object(
            {{"lod", number}, {"off", offset}, {"v", lod.positions.size()}, {"i", written}, {"sections", sections}}));
    }
    return entries;
}

// The position of the sizes in the tail is not known, so every byte offset is tried and the first
// plausible block wins. An empty list means that none was found, or that the tail is shorter than
// a block. At most eight sizes are returned.
std::vector<float> find_screen_sizes(ByteView tail, size_t lod_count) {
    const size_t count = clamp(lod_count, 1, std::tuple_size_v<StoredScreenSizes>);
    for (size_t at = 0; at + sizeof(StoredScreenSizes) <= tail.size(); ++at) {
        const auto stored = load<StoredScreenSizes>(&tail[at]);
        if (!are_screen_sizes(stored, count)) continue;
        std::vector<float> sizes;
        for (const auto& size : std::span(stored).first(count)) sizes.push_back(size.value);
        return sizes;
    }
    return {};
}

view::ViewResult<PlantModel> convert_plant_mesh(view::GameAssets& game, view::KitPictures& kit,
                                                const PlantSource& source) {
    const std::string package = view::package_of(source.path);
    MARL_TRY(const auto asset, view::open_game_asset(game, package));
    const auto exports = asset.exports_of_class("StaticMesh");
    if (exports.empty()) return refuse("{} : pas de StaticMesh", package);
    MARL_TRY(const auto props, view::read_export_properties(game, asset, exports.front()));
    MARL_TRY(const auto mesh, view::about(package, uasset::read_static_mesh(props.trailing)));

    const auto materials = slot_materials(props.properties, source.material);
    std::vector<PlantSlot> slots;
    // One slot for each material, in the same order, because the sections find their slot by
    // index.
    for (const std::string& material : materials) slots.push_back(dress_slot(game, kit, material));
    const auto describe = [&](const std::string& path) { return material_json(view::material_parameters(game, path)); };

    const PlantBounds bounds = bounds_of(mesh.lods);
    // Without levels of detail there is nothing to search, and the tail's offset is not asked for.
    const ByteView tail = mesh.lods.empty() ? ByteView() : ByteView(props.trailing).subspan(mesh.tail_offset());
    PlantModel model;
    // Building the description also fills `mesh_file`, through `pack_plant_lods`, and adds the
    // impostor's atlases to the kit.
    model.description = Json::object({
        {"chemin", source.path},
        {"sorte", source.kind},
        {"boite", Json::array({point_json(bounds.min), point_json(bounds.max)})},
        {"rayon", widen_through_text(bounds.radius)},
        {"ecrans", Json::array_of(find_screen_sizes(tail, mesh.lods.size()), widen_through_text)},
        {"lods", pack_plant_lods(mesh.lods, slots, model.mesh_file)},
        {"imposteur", impostor_json(game, kit, summarise(mesh.lods, materials, bounds))},
        {"rvt", std::ranges::any_of(materials, [](const std::string& path) { return path.contains("_RVT_"); })},
        {"matieres", Json::array_of(materials, describe)},
    });
    return model;
}

}  // namespace brix::app

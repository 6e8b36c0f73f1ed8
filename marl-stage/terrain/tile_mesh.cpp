/*
 * Writes the package of one tile's mesh from a template: a renamed copy gets the tile's materials,
 * geometry and bounds, and loses its collision. `write_tile_meshes` runs the steps in a fixed
 * order, since the bulk data entries hold offsets that are known only once both exports have their
 * final contents and the package is saved. A template whose layout differs from what the steps
 * check for is refused instead of patched.
 */
#include "marl-stage/terrain/tile_mesh.hpp"

#include <algorithm>

#include "marl-base/out.hpp"
#include "marl-base/text.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/packages/rename.hpp"
#include "marl-uasset/asset/static_mesh_write.hpp"

namespace marl::stage {
namespace {

using uasset::MeshBounds;
using uasset::MeshLod;
using uasset::MeshTail;

constexpr PackageTemplate model{"tuiles", template_tile_mesh};
constexpr std::string_view number_suffix = "_0";
constexpr std::string_view template_name_mark = "Track0501";
constexpr std::string_view missing_exports = "un StaticMesh et un BodySetup attendus";

// One threshold for each of the three levels of `build_lods`; the remaining five entries are 0.
constexpr std::array<float, 8> lod_screen_sizes{2.0f, 0.75f, 0.5625f};
constexpr Vec3 card_box_margin_cm{1, 1, 1};
constexpr Vec3 card_margin_cm{1, 1, 11};
constexpr uint8_t card_facing_up = 5;

// `path` must end in `_0`: a name such as `Tile_0` is stored as `Tile` and a number, so only the
// stem is renamed. The template's own path has to end the same way, as its stripped form is used
// unchecked.
Result<Bytes> copy_template(ByteView template_bytes, std::string_view path) {
    // Names hold their number apart, so the suffix is no part of what is renamed.
    const auto stem = strip_suffix(path, number_suffix);
    if (!stem) return invalid(model.what, "{} ne finit pas par _0", path);
    const auto table = RenameTable::for_package(*strip_suffix(model.path, number_suffix), *stem);
    MARL_TRY(RenamedPackage copy, rename_package(template_bytes, table));
    // A stage's id may itself hold the mark.
    const auto is_leftover = [&](const std::string& name) {
        return name.contains(template_name_mark) && !stem->ends_with(name);
    };
    // A name that still holds the mark would tie the copy to the template, so it counts as a
    // failure.
    if (std::ranges::any_of(copy.names, is_leftover)) return invalid(model.what, "{} : nom du modèle resté", path);
    return std::move(copy.bytes);
}

/// The lighting captures a tile from above only.
uasset::CardRep top_card(const MeshBounds& bounds) {
    // The first nine numbers are the card's axes, here those of the mesh itself. A half height of
    // 300 cm gives a box of 301 and a card of 311; the margins also keep a perfectly flat tile
    // from having no thickness.
    const Vec3f origin = narrow(bounds.origin);
    const Vec3f extent = narrow(bounds.box_extent + card_margin_cm);
    const Vec3 box = bounds.box_extent + card_box_margin_cm;
    return {.box_min = bounds.origin - box,
            .box_max = bounds.origin + box,
            .card_list = {{{1, 0, 0, 0, 1, 0, 0, 0, 1, origin.x, origin.y, origin.z, extent.x, extent.y, extent.z},
                           card_facing_up}}};
}

Json material_value(const uasset::Float4& densities, std::string_view slot_name, std::string_view material) {
    const Json channels =
        Json::object({{"bInitialized", true},
                      {"bOverrideDensities", false},
                      {"LocalUVDensities", Json::array_of(densities, [](float value) { return double{value}; })}});
    return Json::object({{"MaterialInterface", material},
                         {"MaterialSlotName", slot_name},
                         {"ImportedMaterialSlotName", slot_name},
                         {"UVChannelData", channels},
                         {"OverlayMaterialInterface", nullptr}});
}

/// The mesh holds its list of materials twice: as a property, and in its native data.
Result<> set_materials(OpenExport& mesh, MeshTail& tail, const Tile& tile, std::span<const size_t> imports) {
    if (tail.static_materials.empty()) return invalid(model.what, "modèle sans matériau");
    // The first entry serves as the pattern for every slot. It is copied explicitly because
    // `assign` must not be given a reference into the vector that it overwrites.
    tail.static_materials.assign(material_slot_count, uasset::StaticMaterialEntry(tail.static_materials.front()));
    Json values;
    // Slots that the tile doesn't use are listed too, because the sections refer to materials by
    // slot number. `imports` needs one entry a slot, in slot order.
    for (size_t slot = 0; slot < material_slot_count; ++slot) {
        uasset::StaticMaterialEntry& entry = tail.static_materials[slot];
        entry.material = uasset::package_index_of_import(imports[slot]);
        entry.slot_name = mesh.asset.name_map.intern(material_slot_names[slot]);
        for (size_t channel = 0; channel < entry.local_uv_densities.size(); ++channel) {
            const float density = tile.uv_densities[slot][channel];
            // 0 stands for an unused slot or a channel without area; the template's density then
            // stays.
            if (density > 0) entry.local_uv_densities[channel] = density;
        }
        // Built from the finished entry, so the property and the native list hold the same
        // densities.
        values.push(material_value(entry.local_uv_densities, material_slot_names[slot],
                                   mesh.asset.import_paths[imports[slot]]));
    }
    mesh.props.properties.set("StaticMaterials", std::move(values));
    mesh.props.properties.set("LightmapUVDensity", double{tile.uv_densities[0][0]});
    return {};
}

void set_bounds(Json& properties, MeshTail& tail, std::span<const MeshLod> lods) {
    // The full level's bounds hold for all levels, as the coarser ones only reuse its vertices.
    const MeshBounds bounds = uasset::compute_mesh_bounds(lods.front().positions);
    tail.bounds = bounds;
    tail.cards.assign(lods.size(), top_card(bounds));
    tail.screen_sizes = lod_screen_sizes;
    properties.set("ExtendedBounds", Json::object({{"Origin", uasset::vector_to_json(bounds.origin)},
                                                   {"BoxExtent", uasset::vector_to_json(bounds.box_extent)},
                                                   {"SphereRadius", bounds.sphere_radius}}));
}

/// Returns where, in the new native data, the bulk data map must anchor the Nanite pages.
Result<size_t> replace_geometry(OpenExport& mesh, const Tile& tile, std::span<MeshLod> lods,
                                std::span<const size_t> imports) {
    Bytes& native = mesh.props.trailing;
    MARL_TRY(auto cooked, uasset::read_static_mesh(native));
    if (cooked.lods.empty()) return invalid(model.what, "modèle sans LOD");
    // Parsed before `native` is cut below, since the tail lies in the part that is dropped.
    MARL_TRY(MeshTail tail,
             uasset::parse_mesh_tail(ByteView(native).subspan(cooked.tail_offset()), cooked.lods.size()));
    // Comes before the buffers are built, which need the new bounds in `tail`.
    set_bounds(mesh.props.properties, tail, lods);
    MARL_TRY(set_materials(mesh, tail, tile, imports));

    MeshLod& settings = cooked.lods.front();
    // The template's sections don't correspond to the tile's, so only the first one's flags are
    // carried over.
    if (settings.section_flags.size() > 1) settings.section_flags.resize(1);
    // Keeps the native data up to the count of levels; the new count, levels and tail are then
    // appended in that order.
    native.resize(cooked.lod_count_offset);
    put_count(native, lods.size());
    for (MeshLod& lod : lods) {
        uasset::copy_buffer_settings(settings, lod);
        MARL_TRY(uasset::build_lod_buffers(lod, tail.bounds, native));
    }
    return uasset::write_mesh_render_data(tail, native);
}

/// The car drives on the level's baked collision. Returns the new size of the export.
Result<size_t> drop_collision(uasset::Asset& asset, const uasset::Schema& schema, size_t body) {
    constexpr size_t cooked_flag_at = 20;
    constexpr size_t format_count_at = 28;
    constexpr size_t bulk_index_at = 40;
    MARL_TRY(const auto props, asset.read_properties(schema, body));
    const Bytes& native = props.trailing;
    // The length is tested first, so the three loads stay within the data. Together they check for
    // cooked data with a single format that uses the first bulk data entry.
    if (native.size() < bulk_index_at + sizeof(uint32_t) || load<uint32_t>(&native[cooked_flag_at]) != 1 ||
        load<uint32_t>(&native[format_count_at]) != 1 || load<uint32_t>(&native[bulk_index_at]) != 0) {
        return model.refuse("BodySetup inattendu");
    }
    MARL_TRY(const ByteView old_data, asset.export_data(body));
    // Keeps the properties and the first 28 native bytes, then writes a count of 0 formats in
    // place of all that followed. With 500 bytes, 120 of them native, 380 + 28 = 408 are kept
    // before the count.
    Bytes data = to_bytes(old_data.first(old_data.size() - native.size() + format_count_at));
    put_count(data, 0);
    // Read before the move, which leaves `data` without its contents.
    const size_t size = data.size();
    asset.set_export_data(body, std::move(data));
    return size;
}

/// Both entries are of empty inline data, whose offsets count from the start of its export.
Result<> move_bulk_entries(Bytes& package, size_t collision_at, size_t nanite_pages_at) {
    // The order is relied on: entry 0 belongs to the collision, entry 1 to the Nanite pages. The
    // new values reach the package only through `write_into`.
    MARL_TRY(auto places, read_bulk_places(package));
    if (places.size() != 2) return model.refuse("{} entrées de bulk data, 2 attendues", places.size());
    places[0].offset = collision_at;
    places[0].size = 0;
    places[1].offset = nanite_pages_at;
    for (const BulkPlace& place : places) place.write_into(package);
    return {};
}

}  // namespace

// `lods` is taken by value because `replace_geometry` writes the template's buffer settings into
// it.
Result<Bytes> write_tile_meshes(const TemplateSource& source, ByteView template_bytes, std::string_view path,
                                const Tile& tile, std::vector<MeshLod> lods, const TileMaterials& materials) {
    MARL_TRY(const Bytes copy, copy_template(template_bytes, path));
    MARL_TRY(auto imported, import_materials(source.game, copy, materials));
    MARL_TRY(OpenExport mesh,
             open_single_export(source, model, std::move(imported.bytes), "StaticMesh", missing_exports));
    // Exactly one is required, since only that one has its collision dropped.
    const std::vector<size_t> bodies = mesh.asset.exports_of_class("BodySetup");
    if (bodies.size() != 1) return model.refuse("{}", missing_exports);

    MARL_TRY(const size_t nanite_anchor, replace_geometry(mesh, tile, lods, imported.indexes));
    MARL_TRY(const size_t body_size, drop_collision(mesh.asset, source.schema, bodies.front()));
    MARL_TRY(Bytes bytes, mesh.save(source.schema));

    MARL_TRY(const ByteView mesh_data, mesh.asset.export_data(mesh.index));
    // Taken after saving, when the export holds the new properties. The anchor counts from the
    // native data, so the size of the properties is added: for 9000 bytes, 8600 of them native, an
    // anchor of 8500 gives 400 + 8500 + 4 = 8904.
    const size_t properties_size = mesh_data.size() - mesh.props.trailing.size();
    MARL_TRY(move_bulk_entries(bytes, body_size, properties_size + nanite_anchor + sizeof(uint32_t)));
    return add_import_dependencies(bytes, mesh.index, imported.indexes);
}

}  // namespace marl::stage

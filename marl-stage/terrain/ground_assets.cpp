/*
 * Writes the ground's packages: photo textures, a flat normal map, the masks, materials and mesh
 * of each tile, and one streamed virtual texture. prepare_ground_photo comes first and makes the
 * photo that write_ground_assets consumes. The main tiles are written before the rings, and both
 * go through add_tiles, where bake_tile computes what needs no game data and add_tile turns it
 * into packages. A GroundPass carries the game source, the writer and the context through these
 * calls.
 */
#include "marl-stage/terrain/ground_assets.hpp"

#include <algorithm>
#include <future>

#include "marl-base/math.hpp"
#include "marl-base/pipeline.hpp"
#include "marl-stage/corridor/box.hpp"
#include "marl-stage/packages/content.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/terrain/ground_materials.hpp"
#include "marl-stage/terrain/ground_textures.hpp"
#include "marl-stage/terrain/masks.hpp"
#include "marl-stage/terrain/photo_render.hpp"
#include "marl-stage/terrain/pixel.hpp"
#include "marl-stage/terrain/road_erasure.hpp"
#include "marl-stage/terrain/tile_lods.hpp"
#include "marl-stage/terrain/tile_mesh.hpp"

namespace marl::stage {
namespace {

using enum MaterialSlot;

// Added above and below each vertex, so the ground's box reaches 10 m past its lowest and highest
// points.
constexpr double box_headroom_cm = 1000;
constexpr double terrain_slope_step_m = 1.0;
constexpr size_t max_tiles_in_memory = 32;

// Sides in texels. A main tile with any road on it gets masks four times finer each way than an
// open one.
constexpr size_t road_mask_size = 1024;
constexpr size_t open_mask_size = 256;
constexpr size_t ring_mask_size = 512;
constexpr size_t flat_normal_size = 128;

/// By slot. The three of the carriageway are used as they are; the others are the parents of each tile's own.
constexpr std::array<std::string_view, material_slot_count> host_materials = {
    "/Game/Environments/WalesS4HafrenSouth/TerrainMaterialInstances/MI_Terrain9MatBlend1024",
    "/Game/Environments/WalesS4HafrenSouth/GravelMaterialInstances/MI_HafrenSouthGravelRoadside1024",
    "/Game/Environments/WalesS4HafrenSouth/GravelMaterial/MI_WalesS4HafrenSouthGravelRoad1",
    "/Game/Environments/AlsaceS4Saverne/AsphaltMaterial/MI_SaverneAsphalt3",
    "/Game/Environments/AlsaceS4Saverne/AsphaltMaterial/MI_SaverneAsphalt3SideFirstChildInner",
    "/Game/Environments/AlsaceS4Saverne/AsphaltMaterialInstances/MI_SaverneAsphalt3Side1024Outer",
    "/Game/Props/WalesProps/WalRockfaces/MI_HafrenNorthRockface1Track0103",
    "/Game/Props/WalesProps/WalRockfaces/MI_HafrenNorthEmbankmentTrack0103",
};

bool is_carriageway(MaterialSlot slot) { return slot == Road || slot == Asphalt || slot == AsphaltInner; }

bool has_section(const Tile& tile, MaterialSlot slot) {
    // A section's material index is the number of its slot.
    return std::ranges::count(tile.geometry.sections, std::to_underlying(slot), &uasset::MeshSection::material_index) >
           0;
}

struct TileStyle {
    size_t mask_size = 0;
    /// By slot, the slot whose material it shows: a slot that draws nothing borrows one.
    std::array<MaterialSlot, material_slot_count> materials{};
};

// A borrowed slot must come before the one that borrows it, because add_tile_materials copies a
// material it has already set. AsphaltOuter, for one, falls back on Roadside.
TileStyle main_tile_style(const Tile& tile) {
    const auto has = [&](MaterialSlot slot) { return has_section(tile, slot); };
    const bool has_road = std::ranges::any_of(std::array{Roadside, Road, Asphalt, AsphaltInner, AsphaltOuter}, has);
    return {has_road ? road_mask_size : open_mask_size,
            {Terrain, Roadside, Road, Asphalt, AsphaltInner, has(AsphaltOuter) ? AsphaltOuter : Roadside,
             has(Rock) ? Rock : Terrain, has(Bank) ? Bank : Terrain}};
}

// Far tiles need two materials: slots 2 to 4 show Road and the rest Terrain. The parameter is
// there to match TileGroup::style_of.
TileStyle ring_tile_style(const Tile&) {
    return {ring_mask_size, {Terrain, Terrain, Road, Road, Road, Terrain, Terrain, Terrain}};
}

/// The main tiles, or those of one ring.
struct TileGroup {
    // Tiles and names pair up by index. Both are borrowed from the context or a ring.
    std::span<const Tile> tiles;
    std::span<const std::string> names;
    TileStyle (*style_of)(const Tile&);
    // None when the stage has no photo; its terrain materials are then written without photo
    // textures.
    std::optional<PhotoTextures> photo;
};

/// What takes time to make for a tile, and needs nothing of the game.
struct BakedTile {
    TileStyle style;
    // Kept as a Result so that a failure while baking travels on to add_tile, which reports it.
    Result<MaskPair<uasset::VtBuiltData>> masks;
    std::vector<uasset::MeshLod> lods;
};

struct GroundPass {
    const TemplateSource& source;
    iostore::ContainerWriter& writer;
    const GroundContext& ground;
    // Read once and used as the pattern for each tile's mesh.
    Bytes template_mesh;

    // One texture serves the whole stage: add_flat_normal writes it, and the materials of main and
    // ring tiles refer to it by this path.
    [[nodiscard]] std::string flat_normal_path() const {
        return format("{0}/{1}/Tiles/T_{1}TileFlat_N", stage_root, ground.id);
    }

    // Takes a Result so that a call that builds a package can be passed straight in; its error
    // comes back and nothing is written.
    [[nodiscard]] Result<> add(std::string_view path, const Result<Bytes>& package) const {
        if (!package) return Failure(package.error());
        return add_content_package(writer, path, ".uasset", *package);
    }

    [[nodiscard]] Result<> add(std::string_view path, const Result<TexturePackage>& texture) const {
        if (!texture) return Failure(texture.error());
        MARL_TRY(add_content_package(writer, path, ".uasset", texture->bytes));
        // The texel data goes in a chunk apart, under the same package's id, and is skipped if the
        // package itself could not be added.
        return writer.add_chunk({.id = iostore::package_id_from_name(path), .type = iostore::ChunkType::BulkData},
                                content_file_path(path, ".ubulk"), texture->bulk);
    }
};

GameBox ground_box(std::span<const Tile> tiles) {
    GameBox box = empty_box;
    const auto cover = [&](size_t axis, double low, double high) {
        box.min[axis] = min_of(box.min[axis], low);
        box.max[axis] = max_of(box.max[axis], high);
    };
    for (const Tile& tile : tiles) {
        const Vec2 key{static_cast<double>(tile.key.ix), static_cast<double>(tile.key.iy)};
        // Across the plan the box follows the tile grid, not the vertices: key 2 at a size of
        // 25,600 cm covers 51,200 to 76,800.
        for (const size_t axis : {0, 1}) cover(axis, key[axis] * tile.size, (key[axis] + 1) * tile.size);
        for (const Vec3f position : tile.geometry.positions) {
            // Vertex positions are relative to the tile's centre.
            const double z = tile.centre.z + position.z;
            cover(2, z - box_headroom_cm, z + box_headroom_cm);
        }
    }
    return box;
}

/// `ring_name` is empty for the main terrain.
Result<PhotoTextures> add_photo_textures(const GroundPass& pass, std::string_view ring_name, const GameRect& area,
                                         const OrthoPyramid& photo, const HeightSource& height, double slope_step_m) {
    // The ring's name keeps the paths apart: they end in Sat_B and Sat_N for the main terrain,
    // FarSat_B and FarSat_N for Far.
    const std::string stem = format("{0}/{1}/T_{1}{2}Sat", stage_root, pass.ground.id, ring_name);
    PhotoTextures paths{stem + "_B", stem + "_N"};
    const GamePlacement& placement = pass.ground.placement;

    // The colour is rendered and written before the normals are begun, so a failure here saves
    // that work.
    auto colour = render_colour_texture(photo, placement, area, colour_texture_template.size);
    MARL_TRY(pass.add(paths.colour,
                      write_ortho_texture(pass.source, colour_texture_template, paths.colour, std::move(colour))));
    auto normal = render_normal_texture(height, slope_step_m, placement, area, normal_texture_template.size);
    MARL_TRY(pass.add(paths.normal,
                      write_ortho_texture(pass.source, normal_texture_template, paths.normal, std::move(normal))));
    return paths;
}

Result<> add_flat_normal(const GroundPass& pass) {
    // Encodes a normal pointing straight out of the surface. BC5 stores two channels, so just the
    // two 128s reach the texture.
    const std::vector<uint32_t> texels(square(flat_normal_size), pack_rgba(128, 128, 255, 255));
    MARL_TRY(auto built, uasset::write_vt_built_data(raw_bytes(texels), flat_normal_size, uasset::BlockFormat::Bc5));
    const std::string path = pass.flat_normal_path();
    return pass.add(path,
                    write_ground_texture(pass.source, normal_placeholder, path, std::move(built), flat_normal_size));
}

BakedTile bake_tile(const GroundContext& ground, const Tile& tile, const TileStyle& style) {
    return {style, build_masks({ground.axis, ground.placement, ground.route}, {tile.key, tile.size, style.mask_size}),
            build_lods(tile.geometry)};
}

Result<TileMaterials> add_tile_materials(const GroundPass& pass, const GroundAssetPaths& paths, const TileStyle& style,
                                         const std::optional<PhotoTextures>& photo, double tile_size_m) {
    TileMaterials materials;
    for (size_t slot = 0; slot < material_slot_count; ++slot) {
        const MaterialSlot shown = style.materials[slot];
        // Slot 5 showing slot 1 takes the path already stored for slot 1, and no new package is
        // written.
        if (std::to_underlying(shown) < slot) {
            materials[slot] = materials[std::to_underlying(shown)];
        } else if (is_carriageway(shown)) {
            // The path of the game's own material, so the tile adds no package for it.
            materials[slot] = host_materials[slot];
        } else {
            // Sets the slot's path and keeps a reference to it. The package is written under that
            // same path, which the mesh will name.
            const std::string& path = materials[slot] = paths.material(material_slot_names[slot]);
            // The photo goes to the slot that shows Terrain; the tile's other materials get the
            // masks and the flat normal alone.
            const GroundTextures textures{paths.masks(), pass.flat_normal_path(),
                                          shown == Terrain ? photo : std::nullopt};
            MARL_TRY(
                pass.add(path, write_ground_materials(pass.source, host_materials[slot], path, textures, tile_size_m)));
        }
    }
    return materials;
}

Result<> add_tile(const GroundPass& pass, const TileGroup& group, size_t index, BakedTile baked) {
    const Tile& tile = group.tiles[index];
    const std::string& name = group.names[index];
    const GroundAssetPaths paths = ground_asset_paths(name);

    // Taken first, so a tile whose masks failed leaves no package behind.
    MARL_TRY(auto masks, std::move(baked.masks));
    for (size_t i = 0; i < masks.size(); ++i) {
        const std::string path = paths.masks()[i];
        MARL_TRY(pass.add(path, write_ground_texture(pass.source, mask_placeholder, path, std::move(masks[i]),
                                                     baked.style.mask_size)));
    }
    // The materials come before the mesh, which needs their paths. Tile sizes are in centimetres
    // and the materials take metres.
    MARL_TRY(const auto materials, add_tile_materials(pass, paths, baked.style, group.photo, tile.size / cm_per_m));
    return pass.add(name,
                    write_tile_meshes(pass.source, pass.template_mesh, name, tile, std::move(baked.lods), materials));
}

Result<> add_tiles(const GroundPass& pass, const TileGroup& group) {
    // The smaller count keeps the index valid in both spans. The source and the writer are used by
    // the second function alone; the first works on the context and its tile.
    return run_pipeline(
        std::min(group.tiles.size(), group.names.size()), max_tiles_in_memory,
        [&](size_t i) { return bake_tile(pass.ground, group.tiles[i], group.style_of(group.tiles[i])); },
        [&](size_t i, BakedTile baked) { return add_tile(pass, group, i, std::move(baked)); });
}

Result<> add_main_terrain(const GroundPass& pass, const std::optional<OrthoPyramid>& photo) {
    const GroundContext& ground = pass.ground;
    TileGroup group{ground.tiles, ground.tile_names, main_tile_style, std::nullopt};
    if (photo) {
        // The normals come from the same height grid as the stage's terrain, with slopes taken
        // over 1 m.
        const auto height = [&](double x, double y) { return height_at(ground.heights, x, y); };
        MARL_TRY(group.photo,
                 add_photo_textures(pass, "", ground.terrain_bounds, *photo, height, terrain_slope_step_m));
    }
    // Needed with or without a photo, since the tiles' own materials name it either way.
    MARL_TRY(add_flat_normal(pass));
    return add_tiles(pass, group);
}

/// A ring's photo is corrected as the main one is, so that the two meet without a seam.
Result<PhotoTextures> add_ring_photo(const GroundPass& pass, const FarRing& ring, const ColourCorrection& correction) {
    // These are the raster's own heights, without far_land_height. The sink is constant and
    // changes no slope, and the curvature would add about 0.0016 at 10 km.
    const auto height = [&](double x, double y) { return ring.terrain->sample(x, y); };
    return add_photo_textures(pass, ring.name, ring.bounds, build_ortho_pyramid(*ring.ortho, correction), height,
                              ring.terrain->step);
}

Result<std::string> add_virtual_texture(const GroundPass& pass, std::future<uasset::StreamedVt> built) {
    std::string path = format("{0}/{1}/SVT_{1}", stage_root, pass.ground.id);
    // get() waits for the rendering thread and rethrows what it threw.
    MARL_TRY(pass.add(path, write_virtual_texture(pass.source, path, built.get())));
    return path;
}

}  // namespace

std::optional<GroundPhoto> prepare_ground_photo(const Route& route, const Axis& axis) {
    if (!route.ortho) return std::nullopt;
    ByteGrid erased = erase_road_from_photo(*route.ortho, axis);
    // Both corrections are fitted to the photo with the road already erased, and before the photo
    // is moved into the pyramid. The pyramid carries the first, for the tiles; the second is kept
    // beside it for the virtual texture.
    const ColourCorrection correction = fit_colour_correction(erased, route.vegetation, photo_targets);
    const ColourCorrection virtual_texture_correction =
        fit_colour_correction(erased, route.vegetation, virtual_texture_targets);
    return GroundPhoto{build_ortho_pyramid(std::move(erased), correction), virtual_texture_correction};
}

Result<GroundAssets> write_ground_assets(const TemplateSource& source, iostore::ContainerWriter& writer,
                                         const GroundContext& ground, std::optional<GroundPhoto> prepared) {
    GroundAssets assets{ground_box(ground.tiles), std::nullopt};
    // Without tiles nothing is written, and the box returned is the empty one.
    if (ground.tiles.empty()) return assets;
    MARL_TRY(Bytes template_mesh, read_needed_package(source.game, template_tile_mesh, "sol"));
    const GroundPass pass{source, writer, ground, std::move(template_mesh)};

    std::optional<OrthoPyramid> photo;
    ColourCorrection virtual_texture_correction;
    if (prepared) {
        photo = std::move(prepared->pyramid);
        virtual_texture_correction = prepared->virtual_texture_correction;
        prepared.reset();
    }

    // Has to come before begin_virtual_texture, which changes the correction that the main photo
    // textures are rendered with.
    MARL_TRY(add_main_terrain(pass, photo));

    // The streaming virtual texture reads nothing that the tiles make. It is made on a thread of its own beside the
    // last ring's tiles, whose pipeline's end would leave cores idle, so that its work takes them as they free up. It
    // is not begun before, as it holds about 190 MB until it is written: beside the main tiles or a ring's photo, the
    // step would hold more than it does at its peak.
    std::future<uasset::StreamedVt> virtual_texture;
    // Does nothing without a photo or when already begun, so it can be called twice. The thread
    // reads photo and assets.box by reference, so neither may change until the result is fetched.
    // If a later step fails, the future is destroyed before them, being declared after them, and
    // its destructor waits for the thread.
    const auto begin_virtual_texture = [&] {
        if (!photo || virtual_texture.valid()) return;
        photo->correction = virtual_texture_correction;
        virtual_texture = std::async(std::launch::async, [&] {
            return render_virtual_texture(*photo, ground.placement, {assets.box.min.xy(), assets.box.max.xy()});
        });
    };
    // Copied before begin_virtual_texture overwrites the photo's correction, so the rings keep
    // matching the main terrain.
    const ColourCorrection ring_correction = photo ? photo->correction : ColourCorrection{};
    std::vector<const FarRing*> rings;
    for (const FarRing& ring : ground.rings) {
        // Empty rings are dropped here, so that the last one in the list is sure to have tiles for
        // the virtual texture to be made beside.
        if (!ring.tiles.empty()) rings.push_back(&ring);
    }
    for (size_t i = 0; i < rings.size(); ++i) {
        const FarRing& ring = *rings[i];
        if (!photo) return invalid("sol", "anneau {} sans la photo du terrain fin", ring.name);
        MARL_TRY(PhotoTextures textures, add_ring_photo(pass, ring, ring_correction));
        // The last ring's photo textures are written by now, and its tiles come next.
        if (i + 1 == rings.size()) begin_virtual_texture();
        MARL_TRY(add_tiles(pass, {ring.tiles, ring.names, ring_tile_style, std::move(textures)}));
    }
    // For a stage without rings; otherwise the texture has been begun in the loop and this call
    // changes nothing.
    begin_virtual_texture();
    // Not valid when there was no photo, and svt_path then stays empty.
    if (virtual_texture.valid()) {
        MARL_TRY(assets.svt_path, add_virtual_texture(pass, std::move(virtual_texture)));
    }
    return assets;
}

}  // namespace marl::stage

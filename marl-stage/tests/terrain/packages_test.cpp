/*
 * Writes a stage's ground packages from small hand-made tiles and a test host game, then reads
 * them back to see what they hold. Ground supplies the input, and Mounted opens a finished
 * container by names relative to the stage's folder. Later tests take the mesh, component and menu
 * writers in turn. Host packages serve as templates, so expected values mix a tile's own figures
 * with what the template brings. The last test alters one template at a time and expects the
 * writer that uses it to refuse it by name.
 */
#include <gmock/gmock.h>

#include "marl-base/parallel.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/terrain/ground_assets.hpp"
#include "marl-stage/terrain/ground_materials.hpp"
#include "marl-stage/terrain/ground_textures.hpp"
#include "marl-stage/terrain/menu_textures.hpp"
#include "marl-stage/terrain/tile_components.hpp"
#include "marl-stage/terrain/tile_lods.hpp"
#include "marl-stage/terrain/tile_mesh.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "marl-uasset/asset/static_mesh_tail.hpp"
#include "standin/cook/export_writer.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace testing;
using namespace marl::test;
using enum MaterialSlot;

const std::string folder = "/Game/BRIX/Stages/Col/";
const std::string wales = "/Game/Environments/WalesS4HafrenSouth/";
const std::string terrain_material = wales + "TerrainMaterialInstances/MI_Terrain9MatBlend1024";

/// A square of 100 m for each slot, each 1 m above the one before.
Tile tile_of(TileKey key, std::initializer_list<MaterialSlot> slots, double size_cm = 20000) {
    Tile tile{.size = size_cm, .key = key, .centre = {0, 0, 5000}};
    uasset::MeshLod& lod = tile.geometry;
    for (const MaterialSlot slot : slots) {
        const auto first = static_cast<uint32_t>(lod.positions.size());
        // A square has 4 vertices and 6 indices, so the third one, whose first vertex is 8, starts
        // at index 12. The last two numbers are its lowest and highest vertex.
        lod.sections.push_back({std::to_underlying(slot), first / 4 * 6, 2, first, first + 3});
        for (const int corner : {0, 1, 2, 3}) {
            const int column = corner % 2;
            const int row = corner / 2;
            lod.positions.push_back({column * 1e4f, row * 1e4f, 25.0f * first});
        }
        for (const uint32_t corner : {0, 2, 1, 1, 2, 3}) lod.indices.push_back(first + corner);
        tile.uv_densities[std::to_underlying(slot)] = {250, 0, 30, 0};
    }
    // These arrays need one entry per vertex, so they are sized once all the squares are in.
    lod.normals.assign(lod.positions.size(), {0, 0, 1});
    lod.tangents.assign(lod.positions.size(), {1, 0, 0, 1});
    lod.uvs.assign(5, std::vector<Vec2f>(lod.positions.size()));
    return tile;
}

/// Two main tiles, and whatever a test adds.
struct Ground {
    // Members are initialised in this order, and the axis needs the finished route. Giving the
    // route a photo later leaves the axis as it is.
    Route route = standin::straight_route(100);
    Axis axis = Axis::build(route);
    std::vector<Tile> tiles{tile_of({-1, 0}, {Terrain}), tile_of({0, 2}, {Terrain, AsphaltOuter, Bank})};
    // Names go with tiles by position, so a test that replaces a tile keeps its name.
    std::vector<std::string> names{stage_tile_mesh_path("Col", 0), stage_tile_mesh_path("Col", 1)};
    std::vector<FarRing> rings;
    GroundAssets assets;

    Result<> write(HostGame& game, iostore::ContainerWriter& writer) {
        // The area that the two main tiles cover at 20000 cm a side: keys -1 and 0 span x from
        // -20000 to 20000, and keys 0 and 2 span y from 0 to 60000.
        const GameRect bounds{{-20000, 0}, {20000, 60000}};
        // The result is kept in `assets`, so a test can look at the paths and the box after the
        // container is written.
        MARL_TRY(assets, write_ground_assets({game.index, game.schema}, writer,
                                             {"Col", route, axis, {}, tiles, names, {}, rings, bounds},
                                             prepare_ground_photo(route, axis)));
        return {};
    }

    // Writes the whole container into memory, for tests that compare its bytes or want the error
    // alone.
    Result<Bytes> bytes(HostGame& game) {
        Bytes data;
        iostore::ContainerWriter writer("ground", iostore::game_mount_point, iostore::sink_into(data));
        MARL_TRY(write(game, writer));
        return data;
    }

    // The ring holds the addresses of the photo and of this route's terrain. The photo must
    // therefore outlive the ring, and a Ground that has rings must stay where it is.
    void add_ring(const ByteGrid& photo) {
        rings.push_back({{tile_of({3, 3}, {Terrain}, 160000)},
                         {folder + "Tiles/SM_ColFar00_0"},
                         "Far",
                         &*route.terrain,
                         &photo,
                         {{-9e5, -9e5}, {9e5, 9e5}}});
    }
};

/// Reads back the packages of the stage "Col".
struct Mounted : MountedContainer {
    using MountedContainer::MountedContainer;

    uasset::Asset open(const std::string& name) const {
        return must(uasset::Asset::open(index, host_game().schema, must(index.read_package(folder + name))));
    }

    // Finds the export that bears the package's own name, the one that other packages refer to.
    uasset::ExportProps main_export(const std::string& name) const {
        const uasset::Asset asset = open(name);
        return must(asset.read_properties(host_game().schema, must(asset.find_export(standin::asset(folder + name)))));
    }

    // The names come in slot order, so an entry's position tells which slot it fills.
    std::vector<std::string> materials_of(const std::string& mesh) const {
        const Json slots = main_export(mesh).properties["StaticMaterials"];
        std::vector<std::string> names;
        for (const Json& slot : slots.items())
            names.emplace_back(uasset::short_name(*slot["MaterialInterface"].as_string()));
        return names;
    }

    // Flattens a material into one line: its second scalar, then each texture parameter with the
    // short name of its texture. Tests can then compare the beginning, the end or all of it.
    std::string parameters_of(const std::string& material) const {
        const Json properties = main_export(material).properties;
        std::string text = properties["ScalarParameterValues"][1]["ParameterValue"].text();
        for (const Json& parameter : properties["TextureParameterValues"].items()) {
            text += format(", {} {}", *parameter["ParameterInfo"]["Name"].as_string(),
                           uasset::short_name(*parameter["ParameterValue"].as_string()));
        }
        return text;
    }
};

// Three bytes of colour for each of 8 by 8 cells, all of them the same grey.
const ByteGrid small_photo{.cells = Bytes(3 * 64, 90), .step = 4, .nx = 8, .ny = 8};

TEST(GroundAssets, EachTileGetsItsMasksAndTheMaterialsThatItDraws) {
    Ground ground;
    ground.route.ortho = small_photo;
    ground.add_ring(small_photo);
    const Mounted built([&](auto& writer) { return ground.write(host_game(), writer); });
    // The squares lie between 0 and 200 cm above a centre at 5000, and the box leaves 1000 more
    // below and above: 4000 to 6200. Sideways it follows the bounds of the main tiles and not the
    // much wider ring.
    EXPECT_THAT(ground.assets.box, FieldsAre(Vec3{-20000, 0, 4000}, Vec3{20000, 60000, 6200}));
    EXPECT_EQ(ground.assets.svt_path, folder + "SVT_Col");

    const std::string road = "MI_WalesS4HafrenSouthGravelRoad1";
    const std::string asphalt = "MI_SaverneAsphalt3";
    // This tile draws terrain alone. Its undrawn outer asphalt slot falls back to the roadside
    // material and the last two slots to the terrain one, so no slot is left without a material.
    EXPECT_THAT(
        built.materials_of("Tiles/SM_ColTile000_0"),
        ElementsAre("MI_ColTile000_Terrain", "MI_ColTile000_Roadside", road, asphalt, asphalt + "SideFirstChildInner",
                    "MI_ColTile000_Roadside", "MI_ColTile000_Terrain", "MI_ColTile000_Terrain"));
    // This tile draws the outer asphalt and the bank, so the same slots now get materials of their
    // own.
    EXPECT_THAT(
        built.materials_of("Tiles/SM_ColTile001_0"),
        ElementsAre(_, _, _, _, _, "MI_ColTile001_AsphaltOuter", "MI_ColTile001_Terrain", "MI_ColTile001_Bank"));
    const std::string distant = "MI_ColFar00_Terrain";
    // A ring's tile makes do with a single material of its own. The three road slots, which it
    // does not draw, all take the host's gravel.
    EXPECT_THAT(built.materials_of("Tiles/SM_ColFar00_0"),
                ElementsAre(distant, distant, road, road, road, distant, distant, distant));

    // The leading 200.0 is the tile's side in metres, from 20000 cm. A ring's tile of 160000 cm
    // gives 1600.0 below.
    EXPECT_EQ(built.parameters_of("Tiles/MI_ColTile001_Bank"),
              "200.0, Normal (T2d) T_ColTileFlat_N, MasksB (T2d) T_ColTile001_M2, Puddles (T2d) VT_Placeholder_M, "
              "MasksA (T2d) T_ColTile001_M1");
    EXPECT_THAT(built.parameters_of("Tiles/MI_ColTile000_Terrain"),
                EndsWith("_M1, Texture T_ColSat_B, NormalMap T_ColSat_N"));
    EXPECT_THAT(built.parameters_of("Tiles/" + distant),
                AllOf(StartsWith("1600.0"), EndsWith("T_ColFarSat_B, NormalMap T_ColFarSat_N")));
    const auto child = built.main_export("Tiles/" + distant);
    EXPECT_EQ(child.properties["Parent"], standin::asset(terrain_material));
    // Without a static permutation of its own, the instance draws with its parent's compiled
    // shaders, so none have to be written.
    EXPECT_FALSE(child.properties.contains("bHasStaticPermutationResource"));
    EXPECT_THAT(child.trailing, SizeIs(18));
    // The texture must also be listed as a dependency, so that it is loaded before the material
    // that uses it.
    EXPECT_THAT(dependencies_of(built.open("Tiles/" + distant), distant), Contains(EndsWith(".T_ColFarSat_N")));

    for (const auto& [name, size] :
         {std::pair{"Tile000_M1", 256}, {"Tile001_M2", 1024}, {"Far00_M1", 512}, {"TileFlat_N", 128}}) {
        EXPECT_EQ(built.main_export(format("Tiles/T_Col{}", name)).properties["ImportedSize"]["Y"], size) << name;
    }
    // The identifier is the package id followed by the same id rotated by a number of bits that
    // differs between these three textures. It follows from the name alone, so a rebuild gives the
    // same one.
    for (const auto& [name, bits] : {std::pair{"Tiles/T_ColTile000_M1", 29}, {"SVT_Col", 31}, {"T_ColSat_N", 37}}) {
        const uint64_t id = iostore::package_id_from_name(folder + name);
        EXPECT_EQ(built.main_export(name).properties["LightingGuid"],
                  format("{:016X}{:016X}", id, std::rotl(id, bits)));
    }
}

TEST(GroundAssets, AreTheSameOnAnyNumberOfThreadsAndNeedAPhotoOnlyForRings) {
    Ground ground;
    ground.tiles.back() = tile_of({0, 0}, {Terrain, Rock});
    // With a photo and rings, the streaming virtual texture is made beside the last ring's tiles.
    Ground photographed;
    photographed.route.ortho = small_photo;
    photographed.add_ring(small_photo);
    photographed.add_ring(small_photo);
    // Both rings came out of add_ring with the same names. The second needs its own, or the two
    // would write packages of the same path.
    photographed.rings.back().name = "Horizon";
    photographed.rings.back().names = {folder + "Tiles/SM_ColHorizon00_0"};
    for (Ground* built : {&ground, &photographed}) {
        set_worker_count(1);
        // The bytes made by one worker are the reference that five workers must repeat exactly,
        // whatever order they finish in.
        const Bytes alone = must(built->bytes(host_game()));
        set_worker_count(5);
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both containers on a
        // mismatch.
        EXPECT_TRUE(must(built->bytes(host_game())) == alone);
        set_worker_count(0);
    }
    EXPECT_EQ(ground.assets.svt_path, std::nullopt);
    EXPECT_EQ(photographed.assets.svt_path, folder + "SVT_Col");

    // This ground's route has no photo of the fine terrain, so a ring is refused even though the
    // ring brings a photo itself.
    ground.add_ring(small_photo);
    EXPECT_EQ(error_of(ground.bytes(host_game())), "sol invalide : anneau Far sans la photo du terrain fin");
    // With no main tiles nothing is written at all. The ring is still there, yet its missing photo
    // is no longer an error.
    ground.tiles.clear();
    EXPECT_THAT(must(ground.bytes(host_game())), IsEmpty());
}

// Fills each slot with the same host material, since these tests look at the mesh and not at what
// covers it. The result is the package's bytes, or the writer's error.
Result<Bytes> write_mesh(HostGame& game, const std::string& path, const Tile& tile = tile_of({}, {Terrain})) {
    TileMaterials materials;
    materials.fill(terrain_material);
    return write_tile_meshes({game.index, game.schema}, must(game.index.read_package(template_tile_mesh)), path, tile,
                             build_lods(tile.geometry), materials);
}

TEST(TileMesh, HoldsTheTileAtThreeLevelsAndNoCollision) {
    HostGame& game = host_game();
    const Tile tile = tile_of({}, {Terrain, Rock});
    // The stage's id may be anything, even a piece of the template's name.
    const uasset::Asset asset = game.open(must(write_mesh(game, "/Game/BRIX/Stages/Track0501/SM_Track0501_0", tile)));
    const size_t index = must(asset.find_export(".SM_Track0501_0"));
    const auto mesh = must(asset.read_properties(game.schema, index));
    const auto cooked = must(uasset::read_static_mesh(mesh.trailing));
    ASSERT_THAT(cooked.lods, SizeIs(3));
    // The finest level must keep the tile's vertices exactly, and the coarsest must still draw
    // both squares.
    EXPECT_EQ(cooked.lods[0].positions, tile.geometry.positions);
    EXPECT_EQ(cooked.lods[2].sections, tile.geometry.sections);

    const auto tail = must(uasset::parse_mesh_tail(ByteView(mesh.trailing).subspan(cooked.tail_offset()), 3));
    // Half the size of the geometry in centimetres: one square's 10000 sideways, and 100 between
    // the two squares in height.
    EXPECT_EQ(mesh.properties["ExtendedBounds"]["BoxExtent"], json(R"({"X": 5000.0, "Y": 5000.0, "Z": 50.0})"));
    EXPECT_EQ(tail.cards[2]->box_min, (Vec3{-1, -1, -1}));
    EXPECT_EQ(tail.cards[2]->card_list.at(0).box.back(), 61);
    // The 250 and 30 are the densities that tile_of gives a drawn slot. The 0 it sets between them
    // is written as 100.
    EXPECT_THAT(tail.static_materials.at(6).local_uv_densities, ElementsAre(250, 100, 30, 0));
    EXPECT_EQ(iostore::name_text(asset.package.names, tail.static_materials.at(7).slot_name), "Bank");

    const size_t body = must(asset.find_export("BodySetup_0"));
    EXPECT_THAT(must(asset.read_properties(game.schema, body)).trailing, SizeIs(32));
    // The trailing data ends the export, so the export's size less the trailing size is where that
    // data starts. Adding the tail's offset gives the tail's place within the export.
    const size_t tail_at = must(asset.export_data(index)).size() - mesh.trailing.size() + cooked.tail_offset();
    EXPECT_THAT(
        must(read_bulk_places(asset.bytes)),
        ElementsAre(FieldsAre(must(asset.export_data(body)).size(), 0, _, _), FieldsAre(tail_at + 11, _, _, _)));

    EXPECT_EQ(error_of(write_mesh(game, "/Game/SM_Tile")), "tuiles invalide : /Game/SM_Tile ne finit pas par _0");
}

TEST(TileComponents, AreVisibleCopiesListedOnTheTerrainActor) {
    HostGame& game = host_game();
    const std::string actor = "SM_WalesS4HafrenSouthTerrain0001";
    standin::Package level = game.package(HOST_LEVEL.level);
    standin::Export& original = export_named(level, actor + ".StaticMeshComponent0");
    // The host's component is hidden here, so a copy that kept all its properties would be hidden
    // too.
    original.properties.set("bVisible", false);
    // Reads `level` anew at each call, so the changes made to it further down reach the next one.
    const auto with_tiles = [&]() -> Result<uasset::Asset> {
        Bytes bytes = cooked(level);
        // The imports go into the raw bytes first, and the asset is opened from the result. The
        // components then point at the imports through what this call returned.
        MARL_TRY(const auto added, add_tile_mesh_imports(bytes, std::array{folder + "SM_A_0", folder + "SM_B_0"}));
        uasset::Asset asset = game.open(bytes);
        MARL_TRY(add_tile_components(asset, game.schema, added, std::array{Vec3{}, Vec3{1, 2, 3}}));
        // Written out and opened again, so that the checks see what the bytes hold and not the
        // state in memory.
        return game.open(must(asset.to_bytes()));
    };

    const uasset::Asset asset = must(with_tiles());
    const Json second = game.properties(asset, actor + ".BrixTile_1");
    EXPECT_THAT(*second["StaticMesh"].as_string(), StartsWith(folder + "SM_B_0."));
    EXPECT_EQ(second["RelativeLocation"]["Z"], 3.0);
    EXPECT_EQ(second["CreationMethod"], "Instance");
    EXPECT_EQ(second["BodyInstance"]["CollisionProfileName"], "NoCollision");
    EXPECT_FALSE(second.contains("bVisible") || second.contains("OverrideMaterials"));
    EXPECT_THAT(game.properties(asset, actor)["InstanceComponents"].text(), EndsWith(actor + ".BrixTile_1\"]"));

    // Other native data in the component means that it is no longer the template the writer knows,
    // so copying stops at the first tile.
    original.native = standin::native_words({0, 0, 2, 0});
    EXPECT_THAT(error_of(with_tiles()), EndsWith(".BrixTile_0 : modèle inattendu"));
    // Under the longer name the component can no longer be found, which must be reported by the
    // name that was looked for.
    original.name += "1";
    export_named(level, actor).properties = Json::object();
    EXPECT_EQ(error_of(with_tiles()), "tuiles invalide : " + actor + ".StaticMeshComponent0 absent du niveau");
}

TEST(TileComponents, ShowEveryTileOfABuiltStageAndWaitForItsMesh) {
    HostGame& game = host_game();
    const Route route = standin::straight_route(720);
    StageReport report;
    // Mounted runs this while it is being constructed, so the report is filled by the time it is
    // read below.
    const Mounted built([&](auto& writer) -> Result<> {
        MARL_TRY(report, build_stage({game.index, game.schema, "Col", route, {}}, writer));
        return {};
    });
    const uasset::Asset level = built.open("Col");
    // With a single tile the numbering of components and meshes would go untested.
    ASSERT_GT(report.main_tiles.tiles, 1);
    for (size_t i = 0; i < report.main_tiles.tiles; ++i) {
        const std::string component = format(".BrixTile_{}", i);
        // Component i must show mesh i. A shift between the two lists would draw tiles at the
        // places of others.
        const std::string mesh = standin::asset(stage_tile_mesh_path("Col", i));
        EXPECT_EQ(game.properties(level, component)["StaticMesh"], mesh);
        EXPECT_THAT(dependencies_of(level, component), Contains(mesh));
    }
}

Result<> write_menu(HostGame& game, iostore::ContainerWriter& writer) {
    MARL_TRY(write_menu_images({game.index, game.schema}, "Col", Ground().axis, std::array{10.0, 90.0}, writer));
    return {};
}

TEST(MenuTextures, ReplaceTheHostsPixels) {
    const Mounted built([&](auto& writer) { return write_menu(host_game(), writer); });
    EXPECT_EQ(menu_texture_paths("Col")[1], folder + "UI/T_ColMapVariant.T_ColMapVariant");
    // The two maps must differ, or one image could have been written for both.
    EXPECT_NE(built.main_export("UI/T_ColMap").trailing, built.main_export("UI/T_ColMapVariant").trailing);
    // Red 220, green 26, blue 22 and full opacity, in the order in which the texture stores its
    // channels. Finding these four bytes shows that the elevation image holds uncompressed pixels
    // in the colour that was drawn.
    constexpr uint8_t red_as_bgra[] = {22, 26, 220, 255};
    EXPECT_TRUE(as_text(built.main_export("UI/T_ColElevation").trailing).contains(as_text(red_as_bgra)));
}

/// Changes a byte of the native data of the package's last export; a negative position counts from the end.
auto flip(int position) {
    // The position is captured by value, because the returned function runs long after flip has
    // ended.
    return [position](standin::Package& package) {
        standin::Export& last = package.exports.back();
        // Takes a copy of the present writer before replacing it, so the new one produces the same
        // data and then changes a single bit. The length stays as it was, and a refusal comes from
        // the content alone.
        last.native = [position, write = last.native](standin::ExportWriter& out) {
            // The output may already hold other bytes, so the start of the native data is noted
            // before it is written.
            const size_t start = out.bytes.size();
            write(out);
            // A negative position wraps round in the unsigned sum and comes out right: with 100
            // bytes in all, -9 gives byte 91.
            out.bytes[(position < 0 ? out.bytes.size() : start) + position] ^= 1;
        };
    };
}

TEST(Templates, AreRefusedByNameWhenAnUpdateOfTheGameChangesThem) {
    using Write = std::function<std::string(HostGame&)>;
    const std::string path = folder + "New_0";
    // Each of these functions runs one writer on valid input and returns its error text, so that
    // the altered template is the sole reason to fail.
    const Write mask = [&](HostGame& game) {
        return error_of(write_ground_texture({game.index, game.schema}, mask_placeholder, folder + "T", {}, 128));
    };
    const Write material = [&](HostGame& game) {
        const GroundTextures textures{{folder + "A", folder + "B"}, folder + "N"};
        return error_of(
            write_ground_materials({game.index, game.schema}, terrain_material, folder + "MI", textures, 200));
    };
    const Write mesh = [&](HostGame& game) { return error_of(write_mesh(game, path)); };
    // A side of 256 halves down to 1 in 9 mips. Bc1 takes half a byte per pixel, so mip 0 has
    // 32768 bytes and mip 1 has 8192.
    const TextureTemplate floor{"/Game/Garage/T_Floor", uasset::BlockFormat::Bc1, 256, 2};
    const Write photo = [&](HostGame& game) {
        return error_of(
            write_ortho_texture({game.index, game.schema}, floor, folder + "T", {256, Bytes(4 * 256 * 256)}));
    };
    const std::string svt_path = wales + "VirtualTextures/SVT_WalesS4HafrenSouth";
    const Write svt = [&](HostGame& game) {
        // The header and the chunk lists are built from the same layout that the writer expects,
        // so a difference can only come from the host's package.
        const uasset::VtLayout layout = uasset::ground_colour_layout();
        const size_t chunks = layout.chunk_sizes.size();
        const Bytes header = write_vt_header(layout, {}, std::vector<uasset::VtChunkHash>(chunks));
        return error_of(
            write_virtual_texture({game.index, game.schema}, folder + "T", {header, {}, std::vector<size_t>(chunks)}));
    };
    const std::string map_path = "/Game/Data/UITextures/Tracks/Tracks/Wales/T_HafrenSouthS4Base";
    const Write menu = [&](HostGame& game) {
        Bytes data;
        iostore::ContainerWriter writer("menu", iostore::game_mount_point, iostore::sink_into(data));
        return error_of(write_menu(game, writer));
    };

    struct Case {
        Write write;
        std::string_view path;
        std::function<void(standin::Package&)> alter;
        std::string_view message;
    };
    // The expected text shows the altered value itself where it can: adding one to the size of
    // bulk entry 1 turns 8192 into 8193, and the entry starts at 32768, right after mip 0.
    const Case cases[] = {
        {mask, mask_placeholder, [](auto& p) { p.path += "2"; }, "paquet invalide : "},
        {mask, mask_placeholder, [](auto& p) { p.exports[0].type = "VirtualTexture2D"; }, "un Texture2D attendu"},
        {mask, mask_placeholder, flip(24), "queue inattendue"},
        {mask, mask_placeholder, [](auto& p) { p.bulk_map[0].flags = 0x48; }, "1 entrées de bulk, drapeaux 0x48"},
        {material, terrain_material, flip(13), "queue inattendue"},
        {material, terrain_material, [](auto& p) { p.exports[0].properties.remove("TextureParameterValues"); },
         "paramètre MasksA (T2d) absent"},
        {mesh, template_tile_mesh, [](auto& p) { p.exports[0].native = {}; }, "BodySetup inattendu"},
        {mesh, template_tile_mesh, [](auto& p) { p.bulk_map.pop_back(); }, "1 entrées de bulk data, 2 attendues"},
        {photo, floor.path, flip(66), "format absent"},
        {photo, floor.path, flip(76), "9 mips attendus"},
        {photo, floor.path, flip(84), "mip 0, côtés inattendus"},
        {photo, floor.path, [](auto& p) { ++p.bulk_map[1].size; }, "entrée de bulk 1 (32768, 8193)"},
        {svt, svt_path, flip(-1), "queue inattendue"},
        {svt, svt_path, flip(-9), "disposition différente de la nôtre"},
        {svt, svt_path, flip(48), "disposition différente de la nôtre"},
        {svt, svt_path, flip(-30), "entrée de bulk 0 (0, 142737412, 0x10501)"},
        {menu, map_path, flip(76), "un mip dans le paquet attendu"},
        {menu, map_path, flip(-16), "côtés inattendus"},
    };
    for (const Case& each : cases) {
        standin::Game game;
        // A new game for each case, with the template first, so that one alteration cannot leak
        // into the next case or into the shared host game.
        game.add(host_game().package(each.path));
        each.alter(game.packages[0]);
        // The terrain material comes along unaltered, unless it is the template under test. A
        // second, intact copy would then stand beside the altered one.
        if (each.path != terrain_material) game.add(host_game().package(terrain_material));
        // Built after the alteration, so the writers read the changed package.
        HostGame altered(std::move(game));
        EXPECT_THAT(each.write(altered), HasSubstr(format(" invalide : {} : {}", each.path, each.message)));
    }
}

}  // namespace
}  // namespace marl::stage

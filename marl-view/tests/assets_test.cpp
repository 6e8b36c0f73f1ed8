/*
 * Checks the asset readers and the picture writers on a small game that the fixture builds in
 * memory and writes to a temporary folder. A test adds its packages to `game` and only then calls
 * open(), since that call writes the game out and reads it back as GameAssets. The last test needs
 * no game and works on pixels alone.
 */
#include <gmock/gmock.h>

#include "marl-base/file.hpp"
#include "marl-view/assets/impostor.hpp"
#include "marl-view/assets/materials.hpp"
#include "marl-view/assets/textures.hpp"
#include "marl-view/pictures/adjust.hpp"
#include "marl-view/pictures/picture_files.hpp"
#include "standin/game/game.hpp"
#include "standin/game/material.hpp"
#include "standin/game/texture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::view {
namespace {

using namespace test;
using namespace testing;
using standin::material_package;

// Both colours of the checkers are the same, so every level shows the one colour. Red is the
// lowest byte and alpha the highest: 0xFF0000FF is opaque red.
standin::Package flat_texture(std::string path, uint32_t colour, bool srgb = true) {
    return standin::texture_package(std::move(path), {.format = uasset::BlockFormat::Bc1,
                                                      .width = 32,
                                                      .height = 16,
                                                      .pattern = standin::checkers(colour, colour),
                                                      .streamed_mips = 1,
                                                      .properties = Json::object({{"SRGB", srgb}})});
}

class Assets : public Test {
protected:
    Assets() {
        game.add(standin::simple_asset("/Game/M_Impostor", "Material"));
        game.add(flat_texture("/Game/T_Red", 0xFF0000FF));
    }

    GameAssets open() {
        const auto installed = must(standin::write_game(game, folder.path()));
        return must(GameAssets::open(installed.paks, installed.usmap));
    }

    TempFolder folder;
    standin::Game game;
};

TEST_F(Assets, AnInstanceOverridesItsParents) {
    game.add(material_package("/Game/MI_Parent", {"/Game/M_Impostor",
                                                  {{"A", "/Game/T_Red"}, {"B", "/Game/T_Red"}},
                                                  {{"Size", 1}, {"Depth", 3}},
                                                  {{"Tint", {0.5, 0.25, 0}}}}));
    // The child sets B to no texture and Size to 2, and leaves A, Depth and Tint to its parent.
    game.add(material_package("/Game/MI_Child", {"/Game/MI_Parent", {{"B", ""}}, {{"Size", 2}}}));
    GameAssets assets = open();

    const MaterialParameters& material = material_parameters(assets, "/Game/MI_Child.MI_Child");
    EXPECT_THAT(material.chain, ElementsAre("/Game/MI_Child", "/Game/MI_Parent", "/Game/M_Impostor"));
    // The child is visited first, so its Size comes first and stays 2 against the parent's 1;
    // Depth follows from the parent.
    EXPECT_THAT(material.scalars.entries, ElementsAre(Pair("Size", 2), Pair("Depth", 3)));
    EXPECT_THAT(material.textures.entries, ElementsAre(Pair("B", ""), Pair("A", "/Game/T_Red.T_Red")));
    // The reader takes a missing channel as 0, so the alpha of 1 is one that material_package
    // wrote.
    EXPECT_EQ(material.vectors.find("Tint"), (LinearColour{0.5, 0.25, 0, 1}));
    EXPECT_THAT(material.notes, IsEmpty());
}

TEST_F(Assets, ABrokenChainOfParentsEndsWithANote) {
    // Each instance has the next one as its parent, and std::min makes MI13 its own. That is 14
    // packages, one more than a chain may hold.
    for (int i = 0; i < 14; ++i) {
        game.add(material_package(format("/Game/MI{}", i), {format("/Game/MI{}", std::min(i + 1, 13))}));
    }
    GameAssets assets = open();
    const auto notes = [&](std::string_view path) { return material_parameters(assets, path).notes; };
    // MI0 to MI12 fill the chain, so the walk stops at MI13 for its length, before the loop is
    // reached.
    EXPECT_THAT(notes("/Game/MI0"), ElementsAre("chaîne de parents trop longue ou en boucle à /Game/MI13"));
    EXPECT_THAT(material_parameters(assets, "/Game/MI0").chain, SizeIs(13));
    // From MI12 it is the loop that ends the walk: MI12 and MI13 are recorded, then MI13 comes up
    // again.
    EXPECT_THAT(material_parameters(assets, "/Game/MI12").chain, SizeIs(2));
    EXPECT_THAT(notes("/Game/T_Red"), ElementsAre("/Game/T_Red : ni matériau ni instance"));
    EXPECT_THAT(notes("/Script/?12"), ElementsAre("parent introuvable : /Script/?12"));
    EXPECT_THAT(notes("/Game/MI_Gone"), ElementsAre(StartsWith("/Game/MI_Gone : ")));
}

TEST_F(Assets, ATextureIsReadOnceForEachSize) {
    GameAssets assets = open();
    const auto texture = must(resolve_texture(assets, "/Game/T_Red", 512));
    EXPECT_EQ(texture->picture.pixel(31, 15), 0xFF0000FF);
    // This compares pointers: the object path must give the very same texture, not an equal one
    // read again.
    EXPECT_EQ(must(resolve_texture(assets, "/Game/T_Red.T_Red", 512)), texture);
    // The sides go 32, 16, 8, so level 2 is the first that fits.
    EXPECT_EQ(must(resolve_texture(assets, "/Game/T_Red", 8))->level, 2);
    EXPECT_EQ(error_of(resolve_texture(assets, "/Game/M_Impostor", 8)), "/Game/M_Impostor : pas de Texture2D");
}

TEST_F(Assets, ReadsTheVirtualTexturesThatAStageWrites) {
    // The shift binds before the `|`, so x lands in red and y in green; a side of 256 lets each
    // fit its byte.
    const auto picture = standin::paint(256, [](size_t x, size_t y) { return static_cast<uint32_t>(x | y << 8); });
    game.add(standin::virtual_texture_package(
        "/Game/VT", "Texture2D", 256,
        must(uasset::write_vt_built_data(picture.pixels, 256, uasset::BlockFormat::Bc5))));
    GameAssets assets = open();
    const auto texture = must(resolve_texture(assets, "/Game/VT", 512));
    EXPECT_TRUE(texture->is_virtual);
    // x and y differ at each point, so swapped axes or channels would show.
    for (const auto& [x, y] : {std::pair{3U, 250U}, {127U, 128U}, {200U, 9U}}) {
        // Block compression is lossy, hence the tolerance of 1.
        EXPECT_NEAR(texture->picture.at(x, y)[0], x, 1);
        EXPECT_NEAR(texture->picture.at(x, y)[1], y, 1);
        // BC5 stores two channels only; blue and alpha, the upper 16 bits, must both come out as
        // 255.
        EXPECT_EQ(texture->picture.pixel(x, y) >> 16, 0xFFFF);
    }
}

TEST_F(Assets, AnUnreadableUbulkIsNotReplacedByAnOlderOne) {
    // The patch holds the same package in blue, so the colour tells which container was read.
    game.patches.push_back(flat_texture("/Game/T_Red", 0xFFFF0000));
    GameAssets assets = open();
    EXPECT_EQ(must(resolve_texture(assets, "/Game/T_Red", 512))->picture.pixel(0, 0), 0xFFFF0000);

    iostore::Toc& patch = assets.index.containers.back().toc;
    // One changed bit in the hash of the patch's bulk chunk makes reading it fail, while the red
    // version in the older container is left as it was.
    patch.meta_hashes[patch.find_first(iostore::ChunkType::BulkData).value()][0] ^= 1;
    // The side differs from the 512 above to get past the cache, which would return the blue
    // picture already read.
    EXPECT_EQ(error_of(resolve_texture(assets, "/Game/T_Red", 1024)), "/Game/T_Red : mip dans un .ubulk absent");
}

TEST_F(Assets, FindsTheImpostorThatHasALevelToItself) {
    game.add(material_package("/Game/MI_NoMask", {"/Game/M_Impostor", {{"BaseColor", "/Game/T_Red"}}}));
    game.add(material_package("/Game/MI_Plain", {"/Game/MI_NoMask", {{"OpacityMask", "/Game/T_Red"}, {"Normal", ""}}}));
    // Each value lies outside its range: 100 is above 64, 0 is below 0.1, and 5e4 is above 20000.
    game.add(material_package(
        "/Game/MI_Wild",
        {"/Game/MI_Plain", {}, {{"FramesXY", 100}, {"Frame UV Scale", 0}, {"Default Mesh Size", 5e4}}}));
    GameAssets assets = open();
    // Slot 0 has level 0 to itself, but T_Red is no material and its chain does not end in
    // M_Impostor, so the search goes on to slot 1. That slot shares level 2 and is alone in level
    // 3.
    const auto find = [&](std::string material, std::vector<std::vector<size_t>> lods = {{0}, {}, {0, 1}, {1, 1}}) {
        return find_impostor_material(assets, {{"/Game/T_Red", material}, lods, -50, 600});
    };

    const ImpostorMaterial plain = must(find("/Game/MI_Plain")).value();
    // MI_Plain sets no scalars: 8 frames is the default, and the size is the mesh's height, 600 -
    // (-50) = 650.
    EXPECT_EQ(std::tuple(plain.slot, plain.lod, plain.frames, plain.mesh_size), std::tuple(1, 3, 8, 650));
    EXPECT_EQ(plain.pivot, (Vec3{0, 0, 300}));
    EXPECT_EQ(plain.normal, nullptr);
    const ImpostorMaterial wild = must(find("/Game/MI_Wild")).value();
    EXPECT_EQ(std::tuple(wild.frames, wild.frame_uv_scale, wild.mesh_size), std::tuple(64, 0.1, 20000));
    EXPECT_EQ(error_of(find("/Game/MI_NoMask")), "pas d'OpacityMask");
    // Without a level of its own the slot is no candidate, which gives an empty result and not an
    // error.
    EXPECT_FALSE(must(find("/Game/MI_Plain", {{0, 1}})));
}

TEST_F(Assets, AKitConvertsEachTextureAndMaskOnce) {
    game.add(flat_texture("/Game/T_Black", 0xFF000000));
    GameAssets assets = open();
    KitPictures kit{folder.path()};
    // The second turn must get the same answers without adding a picture or an error.
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(texture_picture_png(kit, assets, {"/Game/T_Red", "/Game/T_Red", 512}), 0);
        // The failure sits between two successes to show that it uses up no number: the next
        // picture is still 1.
        EXPECT_EQ(texture_picture_png(kit, assets, {"/Game/T_Red", "/Game/T_Gone", 512}), std::nullopt);
        EXPECT_EQ(texture_picture_png(kit, assets, {"/Game/T_Red", "/Game/T_Black", 512}), 1);
    }
    // The black mask sets every alpha to 0, so no pixel counts and the second mean is black
    // although the texture is red.
    EXPECT_EQ(Json(kit.pictures).text(), R"([{"fichier":"t0.png","srvb":true,"moyenne":[1.0,0.0,0.0]},)"
                                         R"({"fichier":"t1.png","srvb":true,"moyenne":[0.0,0.0,0.0]}])");
    EXPECT_THAT(kit.errors, ElementsAre(StartsWith("/Game/T_Gone : ")));
}

TEST_F(Assets, LinearColoursBecomeSrgbButDataDoesNot) {
    // 0x42 is 66, and the textures are marked as linear.
    for (const char* path : {"/Game/T_Colour", "/Game/T_Data"}) game.add(flat_texture(path, 0xFF424242, false));
    GameAssets assets = open();
    KitPictures kit{folder.path()};
    std::ignore = texture_picture_png(kit, assets, {.texture = "/Game/T_Colour", .max_side = 512});
    std::ignore = texture_picture_png(kit, assets, {.texture = "/Game/T_Data", .max_side = 512, .is_data = true});
    // 66 encodes to 139 as a colour and stays 66 as data; the tolerance leaves room for block
    // compression.
    EXPECT_NEAR(*kit.pictures.at(0)["moyenne"][0].as_f64() * 255, 139, 1.5);
    EXPECT_NEAR(*kit.pictures.at(1)["moyenne"][0].as_f64() * 255, 66, 1.5);

    EXPECT_NEAR(must(texture_picture_jpeg(assets, "/Game/T_Colour", folder / "a.jpg"))[0] * 255, 139, 1.5);
    EXPECT_NEAR(must(decode_jpeg(must(read_file(folder / "a.jpg")), 32, 16)).pixels[0], 139, 2);
}

TEST(Pictures, AMaskIsStretchedAndAPictureHalved) {
    RgbaPicture mask(2, 1);
    *mask.at(1, 0) = 200;
    RgbaPicture picture(4, 3);
    apply_mask(picture, mask);
    // The bottom row shows that the mask's single row covers the full height. The alphas are 0,
    // 0.25 * 200 = 50, 0.75 * 200 = 150 and 200, the outer two held at the mask's edge pixels.
    EXPECT_THAT(std::span(picture.at(0, 2), 16), ElementsAre(0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 150, 0, 0, 0, 200));
    // One halving gives 2 x 1 and drops the third row; the height of 1 then stops it, although the
    // width is still above 1.
    shrink_to_fit(picture, 1);
    // The alphas are (0 + 50 + 0 + 50 + 2) / 4 = 25 and (150 + 200 + 150 + 200 + 2) / 4 = 175,
    // both rounded down.
    EXPECT_THAT(picture.pixels, ElementsAre(0, 0, 0, 25, 0, 0, 0, 175));
}

}  // namespace
}  // namespace marl::view

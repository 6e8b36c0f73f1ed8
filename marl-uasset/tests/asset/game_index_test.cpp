/*
 * Tests how a GameIndex is built from a folder of containers and how it turns object references
 * into paths. One group writes small containers that all claim package 7, so the content read back
 * tells which container won. Another damages or removes files and checks that the load fails with
 * the right file named. The rest resolves references that are unknown, become known later, or loop
 * back on themselves.
 */
#include "marl-uasset/asset/game_index.hpp"

#include <gmock/gmock.h>

#include "marl-iostore/container_set.hpp"
#include "marl-uasset/tests/asset/garage.hpp"

namespace marl::uasset {
namespace {

using test::error_of;
using test::must;

/// A container whose package 7 holds the container's own name.
void write_named_container(const Path& folder, std::string_view name) {
    must(iostore::write_container_set(folder, name, "../", [&](iostore::ContainerWriter& writer) -> Result<> {
        MARL_TRY(writer.add_package(7, format("../{}.uasset", name), as_bytes(name), {}));
        // Two more chunks share the id 7 and differ by index or type, so reading the package must
        // pick the right chunk and not just the first with that id.
        MARL_TRY(writer.add_chunk({.id = 7, .index = 1, .type = iostore::ChunkType::ExportBundleData}, {}, {}));
        return writer.add_chunk({.id = 7, .type = iostore::ChunkType::BulkData}, {}, as_bytes("bulk"));
    }));
}

TEST(GameIndex, TheLastContainerInByteOrderHoldsAPackage) {
    const test::TempFolder paks;
    // Byte order gives "Z", "pak10", "pak2": capitals sort before small letters, and '1' before
    // '2'. So pak2 wins, though 10 is the larger number.
    for (const char* name : {"pak2", "pak10", "Z"}) write_named_container(paks.path(), name);
    // None of these may be opened: a half without its partner, an extension in capitals, or a pair
    // with no name before the dot. Opening the junk would make the load fail.
    for (const char* ignored : {"y.utoc", "zz.UTOC", "zz.ucas", ".utoc", ".ucas"}) paks.write(ignored, "junk");
    // The load does not go into subfolders, hence three containers and not four.
    must(create_folders(paks / "~mods"));
    write_named_container(paks / "~mods", "mod");

    GameIndex game = must(GameIndex::load(paks.path()));
    EXPECT_EQ(game.containers.size(), 3);
    EXPECT_EQ(as_text(must(game.read_package(7))), "pak2");
    EXPECT_EQ(game.package_path(7), "../pak2.uasset");

    // The returned value is the index of the new container. Being added last, it takes over
    // package 7 from pak2.
    EXPECT_EQ(game.add_container(must(iostore::Container::open(paks / "~mods/mod.utoc"))), 3);
    EXPECT_EQ(as_text(must(game.read_package(7))), "mod");
    EXPECT_EQ(error_of(game.read_package(0x1234)),
              format("paquet invalide : 0000000000001234 absent des conteneurs de {}", path_text(paks.path())));
    EXPECT_EQ(game.package_path(0x1234), std::nullopt);
}

TEST(GameIndex, AFolderOrContainerThatCannotBeReadFailsTheLoad) {
    const test::TempFolder paks;
    // A folder without containers is not an error; it gives an empty index.
    EXPECT_TRUE(must(GameIndex::load(paks.path())).packages.empty());
    EXPECT_THAT(error_of(GameIndex::load(paks / "missing")), testing::StartsWith("lecture impossible : "));
    const Path damaged = paks.write("pakchunk9.utoc", std::string(1000, 'x'));
    paks.write("pakchunk9.ucas", "");
    EXPECT_THAT(error_of(GameIndex::load(paks.path())),
                testing::StartsWith("conteneur invalide : " + path_text(damaged) + " : "));
    // The damaged container has to go first, or the load would still fail on it rather than on the
    // global one.
    must(remove_file(damaged));
    // This helper writes no ScriptObjects chunk, which a container named global must have.
    write_named_container(paks.path(), "global");
    EXPECT_EQ(error_of(GameIndex::load(paks.path())),
              format("global.utoc invalide : {} : pas de morceau ScriptObjects", path_text(paks / "global.utoc")));
}

/// A game that keeps one half of its global container fails to load on the half that is missing, and names it; whole,
/// with script objects that do not read, it names the file that holds them.
TEST(GameIndex, NamesTheGlobalFileThatFailsTheLoad) {
    const std::pair<const char*, const char*> cases[] = {
        {"global.utoc", "global.utoc"},
        {"global.ucas", "global.ucas"},
        {"", "global.ucas"},
    };
    for (const auto& [gone, named] : cases) {
        const test::TempFolder paks;
        must(iostore::write_container_set(paks.path(), "global", "../", [](iostore::ContainerWriter& writer) {
            return writer.add_chunk({.type = iostore::ChunkType::ScriptObjects}, {}, as_bytes("objets"));
        }));
        // An ordinary container stands beside the global one, so the folder is a game in each
        // case.
        write_named_container(paks.path(), "pakchunk0");
        if (*gone) must(remove_file(paks / gone));
        const std::string error = error_of(GameIndex::load(paks.path()));
        EXPECT_THAT(error, testing::HasSubstr(path_text(paks / named) + " : ")) << gone;
        const std::string folder = path_text(paks.path());
        // The first and last places where the folder occurs are the same only if the message names
        // it once.
        EXPECT_EQ(error.find(folder), error.rfind(folder)) << "named twice: " << error;
    }
}

TEST(GameIndex, MarksWhatItCannotResolve) {
    const Garage garage;
    // The first hash is that of SM_Car, an export of the installed mesh; 0xAB matches nothing. The
    // cases combine a known or unknown package with a known or unknown hash, and (5, 2) is out of
    // range in both lists.
    const ZenPackage package{.imported_public_export_hashes = {iostore::package_id_from_name("SM_Car"), 0xAB},
                             .imported_package_names = {Garage::car_mesh, "/Game/Gone"}};
    const std::pair<ObjectIndex, const char*> cases[] = {
        {{}, ""},
        {ObjectIndex::of_package(0, 0), "/Game/Garage/SM_Car.SM_Car"},
        {ObjectIndex::of_package(0, 1), "/Game/Garage/SM_Car.?00000000000000ab"},
        {ObjectIndex::of_package(1, 1), "/Game/Gone.?00000000000000ab"},
        {ObjectIndex::of_package(5, 2), "<paquet 5>.?"},
        {ObjectIndex::of_script(1234), "/Script/?Script(1234)"},
    };
    for (const auto& [reference, path] : cases) EXPECT_EQ(garage.game.resolve_import(package, reference), path);
}

TEST(GameIndex, APackageThatWasMissingIsFoundOnceItsContainerIsAdded) {
    const Garage garage;
    const ZenPackage table = must(parse_zen_package(must(garage.game.read_package(Garage::cars))));
    // Starts with no containers, so the package name is known from the table but the object in it
    // is not. The same index must resolve it once the containers are added, so the earlier failure
    // must not stick.
    GameIndex game;
    EXPECT_THAT(game.resolve_import(table, table.import_map.back()), testing::HasSubstr("SM_Car.?"));
    for (const auto& container : garage.game.containers) game.add_container(container);
    EXPECT_EQ(object_short_name(game, table, table.import_map.back()), "SM_Car");
}

TEST(ObjectPaths, OnlyTheFirstSubobjectFollowsAColonAndLoopsEnd) {
    // The exports are listed out of order: d lies in c, c in b, and b directly in the package.
    // Export 3 is its own outer.
    const ZenPackage package{.name = "a",
                             .export_map = {{.name = "d", .outer = ObjectIndex::of_export(2)},
                                            {.name = "b"},
                                            {.name = "c", .outer = ObjectIndex::of_export(1)},
                                            {.name = "x", .outer = ObjectIndex::of_export(3)}}};
    EXPECT_EQ(export_path(package, 0), "a.b:c.d");
    // Index 4 is one past the last export and gives the package name alone.
    EXPECT_EQ(export_path(package, 4), "a");
    // The walk up the outers is cut off, so a loop yields a long path instead of never ending. The
    // script object below loops as well and is cut at 16.
    EXPECT_EQ(std::ranges::count(export_path(package, 3), 'x'), 65);

    GameIndex game;
    const ObjectIndex loop = ObjectIndex::of_script(1);
    game.script_objects[loop.encode()] = {"x", loop};
    EXPECT_EQ(std::ranges::count(game.resolve_import(package, loop), 'x'), 16);
}

}  // namespace
}  // namespace marl::uasset

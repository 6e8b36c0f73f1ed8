/*
 * Checks the copying of the host level's packages under a stage's names. `RenameTable` decides
 * which names change, `rename_package` and `copy_package_renamed` apply it to one cooked package,
 * and `clone_level` does so for the level, its baked data and the cells that are kept. The hashes
 * and package ids that derive from names have to be made anew with them, or references between the
 * copies would find nothing. The tests compare a copy with a package cooked under the new names,
 * damage single fields to see the refusals, and read a written container back.
 */
#include "marl-stage/packages/clone.hpp"

#include <gmock/gmock.h>

#include "marl-iostore/container_set.hpp"
#include "marl-stage/packages/content.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;
using namespace testing;
using iostore::package_id_from_name;

TEST(RenameTable, RenamesTheLevelWithItsCellsAndNothingThatOnlyLooksLikeIt) {
    // The extra pair lies under the level's own path, so its lookup also shows that the exact pair
    // wins over the renaming of the level. Its short name is renamed along with the path.
    CloneSpec spec = host_clone_spec("Col");
    spec.extra_pairs = {{"/Game/Levels/WalesS4HafrenSouth/DT_Old", "/Game/DT_New"}};
    const auto table = RenameTable::for_stage(spec);
    const std::pair<const char*, const char*> cases[] = {
        {"/Game/Levels/WalesS4HafrenSouth", "/Game/BRIX/Stages/Col/Col"},
        {"/Game/Levels/WalesS4HafrenSouth/_Generated_/ABC", "/Game/BRIX/Stages/Col/Col/_Generated_/ABC"},
        {"WalesS4HafrenSouth", "Col"},
        {"DA_WalesS4HafrenSouthBakedData", "DA_ColBakedData"},
        {"/Game/Levels/WalesS4HafrenSouth/DT_Old", "/Game/DT_New"},
        {"DT_Old", "DT_New"},
        {"/Game/Levels/WalesS4HafrenSouthX", "-"},
        {"/game/levels/waless4hafrensouth", "-"},
        {"SM_WalesS4HafrenSouthTrack0501_Terrain_0", "-"},
    };
    // A dash stands for a name that the table leaves alone. A longer word, another case and a mesh
    // name that merely contains the level's name all stay as they are.
    for (const auto& [name, renamed] : cases) EXPECT_EQ(table.lookup(name).value_or("-"), renamed) << name;
}

TEST(ContentFile, SplitsAtTheFirstDotUnderTheGamesMount) {
    // A name with two dots shows which one counts: the package ends at the first, and the rest is
    // extension. A path without a dot, or outside the game's content folder, gives nothing.
    const auto file = split_mount_path("../../../marl/Content/A.B.uasset");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->package, "/Game/A");
    EXPECT_EQ(file->extension, ".B.uasset");
    EXPECT_FALSE(split_mount_path("../../../marl/Content/Levels/X"));
    EXPECT_FALSE(split_mount_path("../../../Engine/Content/X.umap"));
}

/// A package with a numbered public subobject, which uses `used`.
standin::Package sample(const std::string& name, const std::string& used) {
    // The subobject is added before the object that owns it, so it is export 0 and its owner is
    // export 1. The refusal tests rely on these indices.
    standin::Package package{.path = "/Game/Things/" + name};
    package.add({.name = name + ":" + name + "_2", .type = "Object", .flags = uasset::object_flag_public});
    package.add({name, "Actor", Json::object({{"RootComponent", used}})});
    return package;
}

RenameTable sample_renames() {
    // The new name is longer than the old one, so whatever follows the names in the package has to
    // move. The import's new name ends in a number, which must not be lost when its hash is made.
    auto table = RenameTable::for_package("/Game/Things/Old", "/Game/Things/MuchLonger");
    table.exact.push_back({"/Game/Used", "/Game/Elsewhere/Other_3"});
    return table;
}

TEST(RenamedCopy, IsThePackageThatWouldHaveBeenCookedUnderTheNewNames) {
    // The reference is cooked from scratch with the new names, so equal bytes mean that the
    // hashes, the imports and the offsets after them agree with a real cook.
    const auto copy = must(rename_package(cooked(sample("Old", "/Game/Used.Used")), sample_renames()));
    // The padding of the bulk data map, which comes before, is carried over.
    const auto from_the_hashes_on = [](const Bytes& bytes) {
        return to_bytes(ByteView(bytes).subspan(must(uasset::parse_zen_package(bytes)).public_export_hashes_offset));
    };
    EXPECT_EQ(from_the_hashes_on(copy.bytes),
              from_the_hashes_on(cooked(sample("MuchLonger", "/Game/Elsewhere/Other_3.Other_3"))));
    // A number at the end of a name is kept apart from its text, so `MuchLonger` and
    // `MuchLonger_2` share one entry. Two names are changed, while two exports get a new hash.
    EXPECT_THAT(must(uasset::parse_zen_package(copy.bytes)).names,
                ElementsAre("/Game/Things/MuchLonger", "MuchLonger"));
    EXPECT_EQ(copy.renamed_names, 2);
    EXPECT_EQ(copy.rehashed_exports, 2);
}

TEST(RenamedCopy, RefusesHashesThatItCannotMakeAnew) {
    const auto error_with = [](size_t field, uint64_t value) {
        Bytes bytes = cooked(sample("Old", "/Game/Used.Used"));
        // Overwrites one 64-bit field in the entry of export 0, the subobject.
        store<uint64_t>(&bytes[export_entry_offset(must(uasset::parse_zen_package(bytes)), 0) + field], value);
        return error_of(copy_package_renamed(bytes, sample_renames()));
    };
    // A stored hash is first compared with the one that the old name gives. If they differ, the
    // rule for making it is not the expected one, and a new hash could not be relied on.
    EXPECT_EQ(error_with(uasset::export_entry::public_export_hash_at, 7),
              "clone invalide : /Game/Things/Old : hachage public de Old/Old_2 inattendu");
    // With two exports the valid indices are 0 and 1, so an owner of 2 lies past the table.
    EXPECT_EQ(error_with(uasset::export_entry::outer_at, 2), "clone invalide : table des exports tronquée");
    // Export 0 becomes its own owner. The path built from owners then repeats without end, and the
    // copy must stop with an error and not loop.
    EXPECT_THAT(error_with(uasset::export_entry::outer_at, 0), HasSubstr("hachage public de Old_2/Old_2/"));
    // The import's hash comes from the object's path inside its package. The table knows the new
    // name of the main object but not that of a part of it.
    EXPECT_EQ(error_of(copy_package_renamed(cooked(sample("Old", "/Game/Used.Used:Part")), sample_renames())),
              "clone invalide : /Game/Things/MuchLonger : import de /Game/Used qui n'est pas son export principal");
}

TEST(Imports, AreCheckedAgainstTheGameUnlessTheyAreTheStagesOwn) {
    const auto import = [](const std::string& path) {
        return error_of(
            import_materials(host_game().index, cooked(sample("Old", "/Game/Used.Used")), std::array{path}));
    };
    // A path in the stage's own folder may name a package that is still to be written, so it is
    // not looked up.
    EXPECT_EQ(import("/Game/BRIX/Stages/Col/MI_ToCome"), "(no error)");
    EXPECT_THAT(import("/Game/MI_Lost"), StartsWith("matériaux invalide : /Game/MI_Lost : paquet invalide"));
    // The package exists here, but it has no public export with the package's own short name,
    // which is the object that such an import means.
    EXPECT_THAT(import(host_cell_path(HOST_LEVEL.game_cell)),
                EndsWith("n'a pas d'export public 22VG0QIP9ATUQI633K86KWPFP"));
}

TEST(Imports, DependenciesAddedTogetherEqualThoseAddedOneByOne) {
    const Bytes level = must(host_game().index.read_package(HOST_LEVEL.level));
    const size_t last = must(uasset::parse_zen_package(level)).export_map.size() - 1;
    // The uses are out of export order, name export 3 three times and repeat {3, 5}. The last
    // export is there because nothing follows its dependencies. The level must have at least five
    // exports.
    const std::vector<ImportUse> uses{{last, 0}, {3, 5}, {0, 1}, {3, 2}, {4, 5}, {3, 5}};
    Bytes one_by_one = level;
    for (const ImportUse& use : uses) {
        // An import is written as a negative number, one below its negated index, because 0 means
        // no object: import 0 becomes -1 and import 5 becomes -6.
        const uasset::Dependency dependency{uasset::DependencyKind::CreateBeforeSerialize,
                                            -static_cast<int32_t>(use.import_index) - 1};
        one_by_one = must(uasset::add_dependencies(one_by_one, use.export_index, std::array{dependency}));
    }
    EXPECT_EQ(must(add_import_dependencies(level, uses)), one_by_one);
    // Six uses add five entries, since the repeated one is not written twice.
    EXPECT_EQ(one_by_one.size(), level.size() + 5 * sizeof(int32_t));
}

Result<std::vector<ClonedPackage>> clone_into(const TempFolder& folder, const HostGame& game) {
    std::vector<ClonedPackage> packages;
    // One cell is enough here and keeps the container small. The bytes of the copies pass through
    // `unchanged` as they are.
    const auto keep_cell = [](std::string_view cell) { return cell == HOST_LEVEL.game_cell; };
    const auto unchanged = [](std::string_view, Bytes bytes) { return bytes; };
    MARL_TRY(iostore::write_container_set(
        folder.path(), "clone", iostore::game_mount_point, [&](iostore::ContainerWriter& writer) -> Result<> {
            // The list is handed out through the captured variable, because the callback can
            // return no more than success or an error. An error goes through `write_container_set`
            // to the caller.
            MARL_TRY(packages, clone_level(game.index, host_clone_spec("Col"), keep_cell, unchanged, writer));
            return {};
        }));
    return packages;
}

TEST(LevelClone, TakesThePatchedPackageOnceWithItsBulkDataAndShaderMaps) {
    const TempFolder folder;
    const auto packages = must(clone_into(folder, host_game()));
    EXPECT_THAT(packages,
                ElementsAre(Field(&ClonedPackage::new_path, "/Game/BRIX/Stages/Col/DA_ColBakedData"),
                            Field(&ClonedPackage::new_path, "/Game/BRIX/Stages/Col/Col"),
                            Field(&ClonedPackage::new_path, EndsWith("Col/_Generated_/22VG0QIP9ATUQI633K86KWPFP"))));
    EXPECT_THAT(packages[1].leftover_names, Contains("SM_WalesS4HafrenSouthTerrain0001"));

    const auto patched = host_game().package(HOST_LEVEL.baked_data);
    // The sum has room for a single reading of the package: had an older copy been read beside the
    // patched one, the count would be higher.
    EXPECT_EQ(packages[0].bytes_read, cooked(patched).size() + patched.bulk.size());
    const auto container = must(iostore::Container::open(folder / "clone.utoc"));
    const size_t bulk = must(container.find_file("Content/BRIX/Stages/Col/DA_ColBakedData.ubulk"));
    const uint64_t baked_id = package_id_from_name(packages[0].new_path);
    // The bulk data is found by the id of its package, so its chunk must carry the id of the new
    // name.
    EXPECT_EQ(container.toc.chunk_ids[bulk], (iostore::ChunkId{.id = baked_id, .type = iostore::ChunkType::BulkData}));

    const auto header = must(iostore::parse_container_header(
        must(container.read_chunk(container.toc.find_first(iostore::ChunkType::ContainerHeader).value()))));
    std::map<uint64_t, iostore::StoreEntry> entries;
    for (const auto& package : header.packages) entries[package.id] = package.entry;
    EXPECT_EQ(entries[baked_id].shader_map_hashes, patched.shader_map_hashes);
    // The level must import the copy of the baked data, by the id of its new path.
    EXPECT_THAT(entries[package_id_from_name(packages[1].new_path)].imported_packages, Contains(baked_id));
}

TEST(LevelClone, NamesThePackageThatTheGameLacks) {
    standin::Game game;
    // The level is there but what it needs is not, so the error has to name the missing package
    // and the folder searched.
    game.add(host_game().package(HOST_LEVEL.level));
    const HostGame lacking(game);
    EXPECT_EQ(error_of(clone_into(TempFolder(), lacking)),
              format("clone invalide : {} absent des conteneurs de {}", HOST_LEVEL.baked_data,
                     path_text(lacking.installed.paks)));
}

}  // namespace
}  // namespace marl::stage

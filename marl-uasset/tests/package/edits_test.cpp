/*
 * Checks the functions that rewrite a cooked package: names, export data, imports, dependencies
 * and copied exports. The fixture serialises a sample description and parses the result; each edit
 * is then applied to the bytes by the code under test and to the description by hand, and the two
 * must agree byte for byte. Refusals are provoked through bad arguments or by overwriting header
 * fields in the bytes.
 */
#include <gmock/gmock.h>

#include "marl-uasset/package/zen_add.hpp"
#include "marl-uasset/package/zen_write.hpp"
#include "marl-uasset/tests/package/sample_package.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {
namespace {

using test::error_of;
using test::must;
using testing::ElementsAre;
using testing::HasSubstr;
using Names = std::vector<std::string>;
using Indexes = std::vector<size_t>;
using enum DependencyKind;

/// Each test edits `bytes`, makes the same change to `expected`, and compares the two.
struct PackageEdit : testing::Test {
    // The order of these members matters, since each is built from the one before. Changing
    // `expected` in a test leaves `bytes` as they were.
    SamplePackage expected;
    Bytes bytes = expected.bytes();
    ZenPackage package = must(parse_zen_package(bytes));
};

TEST_F(PackageEdit, WritesNewNamesAndDataAndCopiesTheRest) {
    EXPECT_EQ(must(write_package(bytes, package, package.names, {})), bytes);

    expected.names.push_back("Forêt");
    expected.exports[2].data = "m";
    // The first replacement for an export wins, and one for an export that does not exist is
    // ignored. Export 2 comes first in the data, so its shorter content also moves the offsets of
    // the others.
    const std::vector<ExportReplacement> replacements{{2, {'m'}}, {2, {'x'}}, {9, {'y'}}};
    EXPECT_EQ(must(write_package_extending_names(bytes, package, expected.names, replacements)), expected.bytes());
}

TEST_F(PackageEdit, RenamesOneForOne) {
    expected.names[0] = "/G";
    EXPECT_EQ(must(write_package_renamed(bytes, package, expected.names)), expected.bytes());
    // A changed first name is a valid renaming, but not an extension, which must keep the old
    // names as they are.
    EXPECT_EQ(error_of(write_package_extending_names(bytes, package, expected.names, {})),
              "réécriture zen invalide : la nouvelle table des noms doit prolonger l'ancienne");

    expected.names[3] = "Rock";
    EXPECT_THAT(error_of(write_package_renamed(bytes, package, expected.names)),
                HasSubstr("deux noms deviendraient « Rock »"));
    expected.names.pop_back();
    EXPECT_THAT(error_of(write_package_renamed(bytes, package, expected.names)),
                HasSubstr("un renommage garde le nombre de noms"));
}

TEST_F(PackageEdit, RefusesAGapInTheData) {
    // Export 2 lies first and holds 9 bytes. With its size set to 8, the next export still starts
    // at 9 and leaves a gap of one byte.
    store<uint64_t>(&bytes[export_entry_offset(package, 2) + 8], 8);
    EXPECT_EQ(error_of(write_package(bytes, must(parse_zen_package(bytes)), package.names, {})),
              "réécriture zen invalide : exports non contigus (Stage à 9, attendu 8)");
}

TEST_F(PackageEdit, RefusesNamesThatRunIntoTheNextSection) {
    // The hashes start 83 bytes after the names end (8 + 3 + 8 + 64), so moving them back by 96
    // puts them inside the names. The parser accepts this; the writer does not.
    store<uint32_t>(&bytes[24], package.public_export_hashes_offset - 96);
    EXPECT_THAT(error_of(write_package(bytes, must(parse_zen_package(bytes)), package.names, {})),
                HasSubstr("en-tête zen invalide : noms jusqu'à"));
}

TEST_F(PackageEdit, AddsOnlyTheImportsThatAreMissing) {
    const std::vector<ImportRequest> requests{{"/Game/SM_Rock_2", 0xAAAA},
                                              {"/Game/SM_Rock_2", 0xBBBB},
                                              {"/Game/M_01", 0xAAAA},
                                              {"/Game/T_0", 0xCCCC},
                                              {"/Game/M_01", 0xAAAA}};
    const EditedPackage edited = must(add_imports(bytes, requests));
    // The first request is already import 1. A known package with a new hash adds an import, and
    // the repeated request gets index 4 again.
    EXPECT_THAT(edited.indexes, ElementsAre(1, 3, 4, 5, 4));

    expected.hashes = {0xAAAA, 0xBBBB, 0xCCCC};
    expected.imports.insert(expected.imports.end(),
                            {0x8000'0000'0000'0001, 0x8000'0001'0000'0000, 0x8000'0002'0000'0002});
    // A numeric suffix is stored as its value plus one, so T_0 becomes number 1. M_01 keeps its
    // suffix in the text, because the leading zero would be lost.
    expected.imported_packages = {{"/Game/SM_Rock", 3}, {"/Game/M_01", 0}, {"/Game/T", 1}};
    EXPECT_EQ(edited.bytes, expected.bytes());
    EXPECT_EQ(must(add_imports(edited.bytes, requests)).bytes, edited.bytes);
}

TEST_F(PackageEdit, ReplacesTheImportedPackageNames) {
    expected.imported_packages = {{"/Game/Cloned/SM_Rock", 8}};
    EXPECT_EQ(must(set_imported_package_names(bytes, Names{"/Game/Cloned/SM_Rock_7"})), expected.bytes());
}

TEST_F(PackageEdit, AddsDependenciesOncePerKind) {
    // Exports are numbered from 1 and imports from -1 downwards, so import 1 is -2 and the last
    // two entries are the same dependency. The first is already there; the same index under
    // another kind is new.
    const std::vector<Dependency> added{{CreateBeforeSerialize, 3},
                                        {SerializeBeforeSerialize, 3},
                                        {CreateBeforeCreate, package_index_of_import(1)},
                                        {CreateBeforeCreate, -2}};
    expected.exports[1].dependencies = {{{1, -2}, {-1}, {3}, {3}}};
    EXPECT_EQ(must(add_dependencies(bytes, 1, added)), expected.bytes());
    EXPECT_EQ(error_of(add_dependencies(bytes, 4, added)),
              "ajout zen invalide : 4 en-têtes de dépendances pour 4 exports");
}

TEST_F(PackageEdit, CopiesAnExportWithItsPlaceInTheLoadOrderAndItsDependants) {
    const EditedPackage edited = must(add_exports_by_copy(bytes, 2, Names{"Mesh_4", "Leaf"}, Indexes{1, 0}));
    EXPECT_THAT(edited.indexes, ElementsAre(4, 5));

    expected.names.push_back("Leaf");
    expected.exports.resize(6, SampleExport(expected.exports[2]));
    expected.exports[4].name = {3, 5};
    expected.exports[5].name = {5, 0};
    expected.exports[5].outer = 0;
    // Export 2 is written as 3 in the dependencies. Wherever another export waits for it, the
    // copies 5 and 6 are added behind it.
    expected.exports[0].dependencies = {{{}, {}, {2, 3, 5, 6}, {3, 5, 6}}};
    expected.exports[1].dependencies[2] = {3, 5, 6};
    expected.data_order = {2, 0, 1, 3, 4, 5};
    // In both the create and the serialise step, the copies come straight after their source.
    expected.bundle = {0, 0, 1, 0, 2, 0, 4, 0, 5, 0, 3, 0, 2, 1, 4, 1, 5, 1, 1, 1, 3, 1, 0, 1};
    EXPECT_EQ(edited.bytes, expected.bytes());
    EXPECT_EQ(must(add_exports_by_copy(bytes, 2, {})).bytes, bytes);
}

TEST_F(PackageEdit, RefusesCopiesThatCouldNotLoad) {
    const struct {
        size_t source;
        Names names;
        // Without a value the copies keep the outer of their source. A list that is given, even an
        // empty one, must hold one existing export per copy.
        std::optional<Indexes> outers;
        const char* error;
    } cases[] = {
        {4, {"A"}, {}, "nouvel export invalide : export 4 absent"},
        {0, {"A"}, {}, "Stage est public : copie non prise en charge"},
        {2, {"A"}, Indexes{}, "outers : un export existant par copie"},
        {2, {"A"}, Indexes{4}, "outers : un export existant par copie"},
        {1, {"Tree"}, {}, "Tree existe déjà"},
        {2, {"A", "A"}, {}, "A existe déjà"},
        {2, {"Rock_1"}, Indexes{0}, "Rock_1 existe déjà"},
        {2, {"A"}, Indexes{3}, "A : son outer n'est pas créé avant elle"},
        {2, {"A", "A", "Tree"}, Indexes{0, 1, 2}, "(no error)"},
    };
    for (const auto& [source, names, outers, error] : cases) {
        EXPECT_THAT(error_of(add_exports_by_copy(bytes, source, names, outers)), HasSubstr(error));
    }

    const auto copy_mesh = [](const Bytes& from) { return error_of(add_exports_by_copy(from, 2, Names{"A"})); };
    // Drops the last pair, which leaves seven commands for four exports.
    expected.bundle.resize(14);
    EXPECT_THAT(copy_mesh(expected.bytes()), HasSubstr("sections d'exports inattendues"));
    // A dependency header takes 20 bytes, so 40 is the first index of export 2. Its two entries
    // from 8 would end at 10, past the 9 in the table.
    store<int32_t>(&bytes[package.dependency_headers_offset + 40], 8);
    EXPECT_THAT(copy_mesh(bytes), HasSubstr("dépendances hors table"));
    store<int32_t>(&bytes[package.dependency_headers_offset + 40], -1);
    EXPECT_THAT(copy_mesh(bytes), HasSubstr("premier index négatif"));
}

}  // namespace
}  // namespace marl::uasset

/*
 * Checks the parser of cooked package headers against packages built by SamplePackage. Good
 * packages are compared field by field; damaged ones come from overwriting a single header or
 * table field and must give a precise error. The helpers that take a parsed package together with
 * its bytes, for dependencies, bulk data and changed exports, are tested on the same samples.
 */
#include "marl-uasset/package/zen.hpp"

#include <gmock/gmock.h>

#include "marl-uasset/tests/package/sample_package.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {
namespace {

using test::error_of;
using test::must;
using testing::ElementsAre;
using testing::HasSubstr;
using enum DependencyKind;

TEST(ObjectIndex, DecodesByTheTwoTopBits) {
    // The top bits 00 mean an export, 01 a script object, 10 an import from a package and 11
    // nothing. An export uses the low 32 bits alone, so the 5 above them is dropped, while a
    // script index keeps everything below the two top bits.
    EXPECT_EQ(to_string(ObjectIndex::decode(0x0000'0005'0000'0002)), "Export(2)");
    EXPECT_EQ(to_string(ObjectIndex::decode(0x4000'0001'0000'0000)), "Script(4294967296)");
    EXPECT_EQ(to_string(ObjectIndex::decode(0x8000'0003'0000'0007)), "Package { package: 3, hash: 7 }");
    // Null values compare equal whatever their lower bits hold.
    EXPECT_EQ(ObjectIndex::decode(0xC000'0000'0000'0000), ObjectIndex::decode(0xFFFF'FFFF'FFFF'FFFF));
    EXPECT_EQ(ObjectIndex::of_package(3, 7).encode(), 0x8000'0003'0000'0007);
}

TEST(ZenPackage, ParsesEverySection) {
    const Bytes bytes = SamplePackage().bytes();
    const ZenPackage package = must(parse_zen_package(bytes));
    // The sample sets a high bit in the name's index, which must be masked off before the lookup.
    EXPECT_EQ(package.name, "/Game/Maps/Stage");
    EXPECT_EQ(package.package_flags, 0x8000'2200U);
    EXPECT_EQ(package.cooked_header_size, 1234U);
    EXPECT_THAT(package.imported_package_names, ElementsAre("/Game/SM_Rock_2"));
    EXPECT_THAT(package.imported_public_export_hashes, ElementsAre(0xAAAA));
    // The script index 1234 is the 0x4D2 of the sample's first import.
    EXPECT_THAT(package.import_map,
                ElementsAre(ObjectIndex::of_script(1234), ObjectIndex::of_package(0, 0), ObjectIndex()));

    ASSERT_EQ(package.export_map.size(), 4U);
    const ExportEntry& rock = package.export_map[1];
    // The entry stores number 2, which is one more than the suffix shown.
    EXPECT_EQ(rock.name, "Rock_1");
    EXPECT_EQ(rock.outer.export_index(), 0U);
    EXPECT_EQ(rock.class_index, package.import_map[0]);
    EXPECT_EQ(rock.super_index, ObjectIndex());
    EXPECT_EQ(rock.template_index, package.import_map[1]);
    EXPECT_EQ(package.export_map[0].public_export_hash, 0x77U);
    EXPECT_EQ(as_text(must(export_bytes(package, bytes, 1))), "rock");
    EXPECT_EQ(error_of(export_bytes(package, bytes, 4)), "export invalide : 4");
}

TEST(ZenPackage, MayImportNoPackage) {
    const SamplePackage sample{.imported_packages = {}};
    EXPECT_TRUE(must(parse_zen_package(sample.bytes())).imported_package_names.empty());
}

TEST(ZenPackage, RefusesADamagedHeader) {
    const Bytes good = SamplePackage().bytes();
    const ZenPackage package = must(parse_zen_package(good));
    // Each value replaces 32 bits at its offset. -2 is refused as an offset, while -1 gets past
    // that check and then, read as unsigned, breaks the order of the sections. Tree is last in the
    // data with 4 bytes and 4 more behind it, so a size of 9 leaves the package; the next case
    // sets the upper half of its 64-bit offset. A header one byte short cuts off the last package
    // number.
    const struct {
        size_t at;
        size_t value;
        std::string error;
    } cases[] = {
        {0, 1, "non pris en charge : paquet zen versionné (le jeu cuit sans version)"},
        {4, good.size() + 1, format("header size invalide : {} > {}", good.size() + 1, good.size())},
        {32, 0xFFFF'FFFE, "section offset invalide : n°2 = -2"},
        {52, 0xFFFF'FFFF,
         format("sections dans le désordre : [{}, {}, {}, 18446744073709551615, ", package.public_export_hashes_offset,
                package.import_map_offset, package.export_map_offset)},
        {52, package.export_map_offset + 71, "export map invalide : 71 octets, pas un multiple de 72"},
        {28, package.import_map_offset + 1, "imported public export hashes invalide : 9 octets"},
        {export_entry_offset(package, 3) + 8, 9, "export invalide : Tree hors du paquet"},
        {export_entry_offset(package, 3) + 4, 0xFFFF'FFFF, "export invalide : Tree hors du paquet"},
        {4, package.header_size - 1, "fichier tronqué (imported package number"},
    };
    for (const auto& [at, value, error] : cases) {
        Bytes bytes = good;
        store<uint32_t>(&bytes[at], value);
        EXPECT_THAT(error_of(parse_zen_package(bytes)), HasSubstr(error));
    }
    // Three bytes do not even hold the first field.
    EXPECT_EQ(error_of(parse_zen_package(Bytes(3))),
              "fichier tronqué (has versioning info à l'octet 0 : 4 attendus, 3 restants)");
}

TEST(ZenPackage, ReadsDependenciesByKindWithTheirPlace) {
    Bytes bytes = SamplePackage().bytes();
    const ZenPackage package = must(parse_zen_package(bytes));
    std::vector<std::pair<DependencyKind, int>> found;
    for (const DependencyEntry& entry : must(read_dependency_bundles(package, bytes, 1))) {
        found.emplace_back(entry.kind, entry.index);
        // The offset of an entry counts from the start of the package, so a caller can patch the
        // index in place.
        EXPECT_EQ(load<int32_t>(&bytes[entry.offset]), entry.index);
    }
    EXPECT_THAT(found, ElementsAre(std::pair(CreateBeforeCreate, 1), std::pair(SerializeBeforeCreate, -1),
                                   std::pair(CreateBeforeSerialize, 3)));

    const auto refusal = [&](size_t index) { return error_of(read_dependency_bundles(package, bytes, index)); };
    store<int32_t>(&bytes[package.dependency_headers_offset], -1);
    // Header 1 follows 20 bytes after header 0. Three entries from index 7 would end at 10, past
    // the 9 in the table.
    store<int32_t>(&bytes[package.dependency_headers_offset + 20], 7);
    EXPECT_EQ(refusal(0), "dépendances invalide : premier index -1");
    EXPECT_EQ(refusal(1), "dépendances invalide : 7 + 3 > 9 entrées");
    // Only the header that is asked for is checked, so damage to its neighbours does not matter
    // here.
    EXPECT_EQ(refusal(2), "(no error)");
    EXPECT_EQ(refusal(4), "dépendances invalide : 4 en-têtes pour 4 exports");
}

TEST(ZenPackage, LocatesTheBulkDataMap) {
    const Bytes bytes = SamplePackage().bytes();
    const ZenPackage package = must(parse_zen_package(bytes));
    const BulkDataMap map = must(read_bulk_data_map(package, bytes));
    // Entries take 32 bytes, so the 64 bytes of the sample hold two.
    EXPECT_EQ(map.count, 2U);
    EXPECT_EQ(map.offset, package.public_export_hashes_offset - 64);

    // 40 is not a multiple of 32. The map starts at the same place as before, because its size
    // changes nothing in front of it.
    const Bytes odd = SamplePackage{.bulk_map_size = 40}.bytes();
    EXPECT_EQ(error_of(read_bulk_data_map(must(parse_zen_package(odd)), odd)),
              format("bulk data invalide : 40 octets à {}, empreintes à {}", map.offset, map.offset + 40));
}

TEST(ZenPackage, FindsTheExportsWhoseDataOrNameChanged) {
    SamplePackage sample;
    const Bytes old_bytes = sample.bytes();
    sample.exports[0].data = "a longer level";
    // Export 2 is called Mesh through this entry, so it changes by name alone.
    sample.names[3] = "Body";
    const Bytes new_bytes = sample.bytes();
    const ZenPackage before = must(parse_zen_package(old_bytes));
    const ZenPackage after = must(parse_zen_package(new_bytes));

    std::vector<size_t> changed;
    ExportRange range{0, 4};
    // Each call moves the range past the export it returns, so the loop ends when the range is
    // used up.
    while (const auto index = find_changed_export(range, {before, old_bytes}, {after, new_bytes})) {
        changed.push_back(*index);
    }
    // The longer level also shifts the data of exports 1 and 3, but a new offset with the same
    // content is no change.
    EXPECT_THAT(changed, ElementsAre(0, 2));
}

}  // namespace
}  // namespace marl::uasset

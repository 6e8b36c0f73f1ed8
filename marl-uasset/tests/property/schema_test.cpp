/*
 * Tests how a schema numbers property slots, how the unversioned header encodes the slots present,
 * and how .usmap files are read and written. The .usmap tests assemble files from hex fragments: a
 * start up to the compression byte, two sizes, then a body, which the versions share as far as
 * their layouts agree. Parsed schemas are mostly checked through slots_text, which flattens a
 * struct's slots into one comparable line.
 */
#include <gmock/gmock.h>
#include <zstd.h>

#include "marl-base/out.hpp"
#include "marl-base/text.hpp"
#include "marl-uasset/property/unversioned.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "marl-uasset/tests/property/sample_types.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {
namespace {

using test::error_of;
using test::must;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Gives "none" when the schema can't number the slots, which differs from the empty text of a
// struct with no slots. A space follows each slot, the last one included.
std::string slots_text(const Schema& schema, std::string_view name) {
    const auto slots = schema.slots(name);
    if (!slots) return "none";
    std::string text;
    for (const Slot& slot : *slots) text += format("{}{} ", slot.prop->name, slot.array_index);
    return text;
}

TEST(Schema, NumbersItsOwnSlotsBeforeItsParents) {
    Schema schema = SampleTypes::make_schema();
    EXPECT_EQ(slots_text(schema, "Car"), "Wheel0 Paints0 Paints1 Paints2 Loads0 Loads1 Skin0 Label0 At0 Id0 ");
    // Cutting Car from nine own slots to three drops Paints2 and what follows it, and Id moves
    // from slot 9 to slot 3.
    schema.structs["Car"].slot_count = 3;
    EXPECT_EQ(slots_text(schema, "Car"), "Wheel0 Paints0 Paints1 Id0 ");
    EXPECT_TRUE(schema.derives_from("Car", "Base"));
    // A name derives from itself even when the schema doesn't hold it.
    EXPECT_TRUE(schema.derives_from("Unknown", "Unknown"));
    EXPECT_FALSE(schema.derives_from("Base", "Car"));
}

TEST(Schema, HasNoSlotsForAHoleAMissingParentOrALoop) {
    Schema schema = SampleTypes::make_schema();
    // Wheel has two properties, so a count of three leaves slot 2 without one. Base then takes Car
    // as its parent, which closes a loop, and "car" fails because names are case-sensitive.
    schema.structs["Wheel"].slot_count = 3;
    schema.structs["Node"].super_name = "Unknown";
    schema.structs["Base"].super_name = "Car";
    for (const char* name : {"Wheel", "Node", "Car", "car"}) EXPECT_EQ(slots_text(schema, name), "none") << name;
    // The parent chain now loops through Car and Base, so this also checks that the walk ends.
    EXPECT_FALSE(schema.derives_from("Car", "Wheel"));
}

std::vector<PresentSlot> first_slots(size_t count, bool zero) {
    std::vector<PresentSlot> slots;
    for (size_t slot = 0; slot < count; ++slot) slots.push_back({slot, zero});
    return slots;
}

// A fragment is a little-endian 16-bit number: the low 7 bits count skipped slots, 0x80 says that
// the zero mask covers it, 0x100 marks the last one and the top 7 bits count present slots. For
// slots 0, 1 and 5, "0004" is two present slots and "0303" skips 2, 3 and 4, then takes one and
// ends.
TEST(UnversionedHeader, WritesAndReadsFragmentsAndTheZeroMask) {
    // Skips and runs stop at 127 per fragment, so slot 200 needs a skip of 127, then one of 73.
    // Mask bits come just from fragments flagged 0x80. The mask takes one byte up to 8 bits, two
    // up to 16, and whole 4-byte words beyond, so 33 bits take eight bytes.
    const struct {
        std::vector<PresentSlot> present;
        size_t slot_count;
        const char* hex;
    } cases[] = {
        {{}, 0, "0001"},
        {{}, 5, "0501"},
        {{}, 127, "7f01"},
        {{}, 400, "7f01"},
        {{{0}}, 200, "0003"},
        {{{0}, {1}, {5}}, 8, "0004 0303"},
        {{{0}, {1}, {5, true}}, 8, "0004 8303 01"},
        {{{0, true}, {2}, {4}, {5, true}}, 8, "8002 0102 8105 05"},
        {{{127}}, 0, "7f03"},
        {{{200}}, 0, "7f00 4903"},
        {{{0}, {255}}, 0, "0002 7f00 7f03"},
        {first_slots(130, false), 130, "00fe 0007"},
        {first_slots(9, true), 9, "8013 ff01"},
        {first_slots(17, true), 17, "8023 ffff0100"},
        {first_slots(33, true), 33, "8043 ffffffff 01000000"},
    };
    for (const auto& [present, slot_count, hex] : cases) {
        Bytes bytes;
        write_unversioned_header(bytes, present, slot_count);
        EXPECT_EQ(to_hex(bytes), to_hex(hex_bytes(hex)));
        Cursor cursor{bytes};
        EXPECT_EQ(must(read_unversioned_header(cursor)), present) << hex;
        EXPECT_EQ(cursor.remaining(), 0U) << hex;
        // Losing a single byte must give a truncation error, whether it belonged to a fragment or
        // to the mask.
        Cursor cut{ByteView(bytes).first(bytes.size() - 1)};
        EXPECT_THAT(error_of(read_unversioned_header(cut)), StartsWith("fichier tronqué"));
    }
}

/// `start` is the header up to the compression byte included.
Bytes usmap(std::string_view start, ByteView data, size_t size) {
    // The stored size is taken from data, but the decompressed size is the caller's, so that a
    // test can announce a wrong one.
    Bytes file = hex_bytes(start);
    put_count(file, data.size());
    put_count(file, size);
    put_bytes(file, data);
    return file;
}

Bytes usmap(std::string_view start, std::string_view body) {
    return usmap(start, hex_bytes(body), hex_bytes(body).size());
}

constexpr const char* plain_v4 = "c430 04 00000000 00";

// Names E, A, S, P; enum E { A }; struct S { P: Map<Name, Array<E>>[2] }
constexpr const char* struct_block = "01000000 02000000 ffffffff 0200 0100  0000 02 03000000 18 05 08 1a 00 00000000";
const std::string body_v0 = std::string("04000000 0145 0141 0153 0150  01000000 00000000 01 01000000") + struct_block;
// Name lengths take two bytes here against one in body_v0. The text ends after the enum's name
// because the entry count that follows is one byte in version 2 and two from version 3.
const std::string wide_names = "04000000 010045 010041 010053 010050  01000000 00000000";
// Version 4 puts an 8-byte value, 7 here, before the name of an enum entry.
const std::string body_v4 = wide_names + "0100 0700000000000000 01000000" + struct_block;

TEST(Usmap, ReadsEveryVersion) {
    // The final "00" is the compression byte, which has to close the start text.
    const std::string versioning = "0000000000000000 01000000" + std::string(48, 'f') + "00";
    const Bytes files[] = {
        usmap("c430 00 00", body_v0),
        usmap("c430 01 01000000" + versioning, body_v0),
        usmap("c430 02 00000000 00", wide_names + "01 01000000" + struct_block),
        usmap("c430 03 00000000 00", wide_names + "0100 01000000" + struct_block),
        usmap(plain_v4, body_v4),
        usmap("c430 05 01000000 ffffffffffffffffffff 02000000 4200" + versioning, body_v4),
    };
    // The index doubles as the expected version, so the files must stay in version order.
    for (size_t version = 0; version < std::size(files); ++version) {
        const Schema schema = must(read_schema(files[version]));
        EXPECT_EQ(schema.version, version);
        // Before version 4 an entry has no stored value and gets its position, 0.
        EXPECT_THAT(schema.enums.at("E"), ElementsAre(EnumEntry{version < 4 ? 0U : 7U, "A"}));
        EXPECT_EQ(slots_text(schema, "S"), "P0 P1 ");
        EXPECT_EQ(to_string(schema.structs.at("S").props[0].prop_type),
                  R"(Map(Simple(Name), Array(Enum { inner: Simple(Byte), name: Some("E") })))");
    }
}

TEST(Usmap, IsWrittenAsVersion4WithNamesInOrderOfFirstUse) {
    const Bytes file = usmap(plain_v4, body_v4);
    // Byte equality holds because body_v4 already lists E, A, S, P in the order in which the
    // writer meets them.
    EXPECT_EQ(write_usmap(must(read_schema(file))), file);
    EXPECT_EQ(write_usmap(Schema()), usmap(plain_v4, "00000000 00000000 00000000"));

    Schema schema = SampleTypes::make_schema();
    schema.structs["Node"].append("Rest", PropType::optional(PropType::set(PropType::structure({}))));
    // The entry count is a 16-bit field, so 70,000 entries are cut to 65,535 on writing. That is
    // why the enums are not compared whole below.
    schema.enums["EHuge"].resize(70'000);
    const Schema again = must(read_schema(write_usmap(schema)));
    EXPECT_TRUE(again.structs == schema.structs);
    EXPECT_EQ(again.enums.at("EHuge").size(), 65'535U);
}

TEST(Usmap, ChecksAZstdBodyAgainstItsAnnouncedSize) {
    Bytes body = hex_bytes(body_v4);
    // Zeros after the schema are ignored by the parser. They make the decompressed body far longer
    // than the sizes announced below.
    body.resize(300'000);
    Bytes packed(ZSTD_compressBound(body.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), body.data(), body.size(), 1));
    const auto read = [](ByteView data, size_t size) { return read_schema(usmap("c430 04 00000000 03", data, size)); };

    EXPECT_EQ(slots_text(must(read(packed, body.size())), "S"), "P0 P1 ");
    // Decompression stops one byte past the announced 90, so the message says 91 rather than
    // 300000.
    EXPECT_EQ(error_of(read(packed, 90)), "usmap invalide : 91 octets décompressés, 90 annoncés");
    // 0x10000000 is the largest size that may be announced; RefusesDamagedFiles shows one more
    // being refused at once.
    EXPECT_THAT(error_of(read(packed, 0x1000'0000)), HasSubstr("300000 octets décompressés, 268435456 annoncés"));
    EXPECT_THAT(error_of(read(as_bytes("not a frame"), 9)), StartsWith("usmap zstd invalide : "));
    // Without its last byte the zstd frame never ends, which is reported as a read failure and not
    // as a size mismatch.
    packed.pop_back();
    EXPECT_THAT(error_of(read(packed, body.size())), StartsWith("lecture impossible : "));
}

TEST(Usmap, RefusesDamagedFiles) {
    // Wraps type bytes in a body with no names, no enums and one unnamed struct holding one
    // unnamed property, so that what fails is the type.
    const auto with_type = [](const std::string& type) {
        return usmap(plain_v4, "00000000 00000000 01000000 ffffffff ffffffff 0100 0100 0000 01 ffffffff" + type);
    };
    // Sixteen nested arrays around a leaf are accepted, and a seventeenth is refused as too deep.
    const std::string sixteen_arrays = "08080808 08080808 08080808 08080808";
    const std::pair<Bytes, const char*> cases[] = {
        {hex_bytes("30c4"), "usmap invalide : ce n'est pas un .usmap"},
        {hex_bytes("c430"), "fichier tronqué (usmap version à l'octet 2 : 1 attendus, 0 restants)"},
        {hex_bytes("c430 06"), "non pris en charge : usmap version 6"},
        {usmap("c430 00 02", ""), "non pris en charge : compression 2 du .usmap"},
        {usmap(plain_v4, {}, 0x1000'0001), "usmap invalide : 268435457 octets annoncés"},
        {usmap(plain_v4, Bytes(100), 90), "usmap invalide : 100 octets décompressés, 90 annoncés"},
        {usmap(plain_v4, "0a000000 000000000000000000"), "usmap names invalide : 10"},
        {usmap(plain_v4, "00000000 01000000"), "fichier tronqué (usmap name ref à l'octet 8"},
        {usmap(plain_v4, "00000000 00000000 01000000"), "fichier tronqué (usmap name ref à l'octet 12"},
        {with_type("09 feffffff"), "usmap name ref invalide : -2"},
        {with_type("09 00000000"), "usmap name ref invalide : 0"},
        {with_type("1f"), "usmap type invalide : 0x1f"},
        {with_type(sixteen_arrays + "02"), "(no error)"},
        {with_type(sixteen_arrays + "08 02"), "usmap type invalide : imbrication trop profonde"},
    };
    // Matching is by prefix, and "(no error)" is what error_of gives for a success.
    for (const auto& [file, error] : cases) EXPECT_THAT(error_of(read_schema(file)), StartsWith(error));
}

TEST(Usmap, LoadsRealMappingsAndWritesThemBack) {
    for (const char* name : {"mappings/v0-plain.usmap", "mappings/v4-zstd.usmap"}) {
        const auto path = test::real_data(name);
        // The skip leaves the whole test, so a missing first file also skips the second.
        if (!path) GTEST_SKIP() << "no real data";
        const Schema schema = must(read_schema_file(*path));
        EXPECT_THAT(slots_text(schema, "StaticMesh"), HasSubstr("StaticMaterials0 "));
        EXPECT_TRUE(schema.derives_from("StaticMeshComponent", "SceneComponent"));
        const Schema again = must(read_schema(write_usmap(schema)));
        // Compares parsed content, not bytes, because the writer produces version 4 whatever
        // version was read.
        EXPECT_TRUE(again.structs == schema.structs && again.enums == schema.enums);
    }
}

}  // namespace
}  // namespace marl::uasset

/*
 * Tests the conversion of property values between package bytes and JSON, in both directions. The
 * fixture wraps PropReader and PropWriter around the sample schema, names, imports and exports,
 * and most tests are tables of a type, an input and an expected text. Valid values are read,
 * compared as exact JSON text, then written back to the same bytes. Other tests cover partial
 * reads, arrays kept as raw blobs, precise error messages and the nesting limit.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "marl-base/out.hpp"
#include "marl-base/text.hpp"
#include "marl-uasset/property/native.hpp"
#include "marl-uasset/tests/property/sample_types.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {
namespace {

using test::error_of;
using test::json;
using test::must;
using testing::HasSubstr;
using testing::StartsWith;
using enum PropKind;

PropType of(PropKind kind) { return PropType::simple(kind); }
PropType of(const char* name) { return PropType::structure(name); }
// The kind sets the stored width of a lone value. Inside a container the same enum is stored as an
// 8-byte name instead, as the Containers examples show.
PropType side(PropKind kind) { return PropType::enumeration(of(kind), "ESide"); }

// The fields change role with the test: the error tables put the expected message in text, and
// ValuesOfTheWrongShapeAreRefused puts JSON in hex.
struct Example {
    PropType type;
    const char* hex;
    const char* text;
};

// Inheriting SampleTypes gives each test its own schema and name table, so names added by a writer
// don't reach the next test.
struct Values : testing::Test, SampleTypes {
    Result<Json> read(const PropType& type, const Bytes& bytes, size_t element_limit = no_element_limit) {
        Cursor cursor{bytes};
        // Tracking makes the reader list under "$unmasked" the zeros that were stored in full,
        // which the writer needs to give back the same bytes.
        auto value = PropReader(context(element_limit), cursor, {.track_unmasked = true}).read_value(type);
        // A successful read must use up the input, so leftover bytes fail the test even if the
        // value looks right.
        EXPECT_TRUE(!value || cursor.remaining() == 0) << to_hex(bytes);
        return value;
    }

    Result<std::string> write(const PropType& type, const Json& value, std::span<const Bytes> blobs = {}) {
        Bytes out;
        // An error leaves here at once, and the bytes already put in out are dropped.
        MARL_TRY(writer(blobs).write_value(out, type, value));
        return to_hex(out);
    }

    /// The text also pins the order of keys and the kind of each number.
    void expect_both_ways(std::initializer_list<Example> examples) {
        for (const auto& [type, hex, text] : examples) {
            // Comparing text instead of Json values tells 1.0 from 1 and notices keys in another
            // order.
            EXPECT_EQ(must(read(type, hex_bytes(hex))).text(), text);
            EXPECT_EQ(must(write(type, json(text))), to_hex(hex_bytes(hex))) << text;
        }
    }
};

// A name is a table index and a number that is one more than its suffix, so index 1 with number 6
// is Left_5. A string length of -2 means two UTF-16 units, the terminator included. Object index
// -1 is the first import, 1 the first export and 0 is null.
TEST_F(Values, Leaves) {
    // An enum value with no entry stays a number, as 3 does. A signed byte is sign-extended before
    // the lookup, so fe becomes 2^64 - 2 and finds Far.
    expect_both_ways({
        {of(Byte), "ff", "255"},
        {of(Int8), "80", "-128"},
        {of(Int16), "0080", "-32768"},
        {of(UInt16), "ffff", "65535"},
        {of(Int), "feffffff", "-2"},
        {of(UInt32), "ffffffff", "4294967295"},
        {of(Int64), "0100000000000080", "-9223372036854775807"},
        {of(UInt64), "ffffffffffffffff", "18446744073709551615"},
        {of(Bool), "01", "true"},
        {of(Float), "cdcccc3d", "0.1"},
        {of(Float), "00000080", "-0.0"},
        {of(Double), "0000000000000080", "-0.0"},
        {of(Name), "01000000 06000000", R"("Left_5")"},
        {of(Str), "feffffff e900 0000", R"("é")"},
        {of(Object), "ffffffff", R"("/Script/Game.Wheel")"},
        {of(WeakObject), "01000000", R"("/Game/A.B")"},
        {of(Interface), "00000000", "null"},
        {of(LazyObject), "0102030405060708090a0b0c0d0e0f10", R"("04030201080706050C0B0A09100F0E0D")"},
        {of(SoftObject), "0200000000000000 0300000000000000 04000000432e4400", R"("/Game/A.B:C.D")"},
        {of(SoftObject), "0200000000000000 0000000000000000 020000004300", R"("/Game/A:C")"},
        {of(AssetObject), "0000000000000000 0000000000000000 00000000", "null"},
        {of(MulticastDelegate), "01000000 01000000 0300000000000000", R"([{"object":"/Game/A.B","function":"B"}])"},
        {of(FieldPath), "01000000 0300000000000000 00000000", R"({"path":["B"],"owner":null})"},
        {of(Text), "00000000 00 020000006e00 020000006b00 020000007400", R"({"text":"t","namespace":"n","key":"k"})"},
        {of(Text), "01000000 0b 0300000000000000 020000006b00", R"({"table":"B","key":"k","flags":1})"},
        {of(Text), "00000000 ff 01000000 020000007400", R"("t")"},
        {of(Text), "00000000 ff 00000000", "null"},
        {of(Text), "02000000 ff 00000000", R"({"invariant":null,"flags":2})"},
        {side(Byte), "04", R"("Right")"},
        {side(Byte), "03", "3"},
        {side(Int8), "fe", R"("Far")"},
        {side(UInt64), "feffffffffffffff", R"("Far")"},
        {side(UInt64), "0100000000000080", "9223372036854775809"},
    });
}

// Sets and maps start with a count of removed entries, then the count of real ones. A map keyed by
// names becomes a JSON object, but falls back to a list of key and value pairs when a key repeats,
// since an object would lose one of them.
TEST_F(Values, Containers) {
    expect_both_ways({
        {PropType::array(side(Byte)), "01000000 0100000000000000", R"(["Left"])"},
        {PropType::set(of(Byte)), "00000000 02000000 0102", "[1,2]"},
        {PropType::optional(PropType::optional(side(Byte))), "01000000 01000000 0100000000000000", R"("Left")"},
        {PropType::optional(of(Int)), "00000000", "null"},
        {PropType::map(of(Byte), of(Byte)), "00000000 00000000", "{}"},
        {PropType::map(of(Byte), of(Bool)), "00000000 01000000 0701", R"([{"key":7,"value":true}])"},
        {PropType::map(side(Byte), of(Byte)), "00000000 02000000 0300000000000000 01 0100000000000000 02",
         R"({"B":1,"Left":2})"},
        {PropType::map(of(Name), of(Byte)), "00000000 02000000 0300000000000000 01 0300000000000000 02",
         R"([{"key":"B","value":1},{"key":"B","value":2}])"},
    });
    // The two removed elements, 8 and 9, are read and discarded. This is checked for reading
    // alone, because the writer puts a removed count of zero and can't give these bytes back.
    EXPECT_EQ(must(read(PropType::set(of(Byte)), hex_bytes("02000000 0809 01000000 01"))), json("[1]"));
}

// Color is stored as B, G, R, A, so 10203040 gives R 48, or 0x30. In the last example index -1
// names Wheel, 3 is the byte size of the value, and header 0103 skips Speed and takes Spare.
TEST_F(Values, NativeStructs) {
    expect_both_ways({
        {of("Rotator"), "000000000000f03f 0000000000000040 0000000000000080", R"({"Pitch":1.0,"Yaw":2.0,"Roll":-0.0})"},
        {of("Vector2f"), "cdcccc3d 0000803f", R"({"X":0.1,"Y":1.0})"},
        {of("IntPoint"), "01000000 ffffffff", R"({"X":1,"Y":-1})"},
        {of("Box3f"), "0000803f 00000000 00000000 00000000 00000000 00000040 01",
         R"({"Min":{"X":1.0,"Y":0.0,"Z":0.0},"Max":{"X":0.0,"Y":0.0,"Z":2.0},"IsValid":true})"},
        {of("Color"), "10203040", R"({"R":48,"G":32,"B":16,"A":64})"},
        {of("DateTime"), "ffffffffffffffff", "-1"},
        {of("FrameNumber"), "feffffff", "-2"},
        {of("NavAgentSelector"), "ffffffff", "4294967295"},
        {of("RichCurveKey"), "010203 0000803f 00000040 00004040 00008040 0000a040 0000c040",
         R"({"InterpMode":1,"TangentMode":2,"TangentWeightMode":3,"Time":1.0,"Value":2.0,"ArriveTangent":3.0,)"
         R"("ArriveTangentWeight":4.0,"LeaveTangent":5.0,"LeaveTangentWeight":6.0})"},
        {of("TopLevelAssetPath"), "0200000000000000 0000000000000000", R"("/Game/A.None")"},
        {of("GameplayTagContainer"), "01000000 0300000000000000", R"(["B"])"},
        {of("InstancedStruct"), "00000000 00000000", "null"},
        {of("InstancedStruct"), "ffffffff 03000000 0103 01",
         R"({"struct":"/Script/Game.Wheel","value":{"Spare":true}})"},
    });
}

// Filling the struct with 01 bytes shows that its full size is read and written without loss, and
// keeps flags such as IsValid at a plain true. Equal bytes can't reveal swapped fields; the
// NativeStructs examples do that for the types they list.
TEST_F(Values, EveryFixedNativeStructTakesItsSize) {
    for (const auto name : split_words("Vector Vector3f Vector2D Vector2f Vector4 Vector4f Quat Quat4f Plane Plane4f "
                                       "Rotator Rotator3f IntPoint IntVector IntVector4 Box Box3f Box2D Color "
                                       "LinearColor Guid DateTime Timespan FrameNumber NavAgentSelector RichCurveKey "
                                       "SimpleCurveKey")) {
        const PropType type = PropType::structure(std::string(name));
        const Bytes ones(native_struct_size(name).value(), 1);
        EXPECT_EQ(must(write(type, must(read(type, ones)))), to_hex(ones)) << name;
    }
    // The first two are built from names and have no fixed size here, and the lookup is
    // case-sensitive.
    for (const char* name : {"TopLevelAssetPath", "GameplayTag", "vector"}) EXPECT_FALSE(native_struct_size(name));
}

// Car has ten slots, so "0a01" skips them all and gives an empty object. In "0002 0803", slot 0 is
// present, then eight are skipped to reach Id in slot 9. Slots named by the zero mask have no
// bytes of their own, yet appear as zero values, so that they stay distinct from absent ones.
TEST_F(Values, StructsKeepWhatWasStoredAndWhatWasMasked) {
    // In a fixed array, null fills the place of an absent element, so a real null object is listed
    // under "$nulls". In "8205 01 00000000", Paints[1] is a masked zero and Paints[2] a stored
    // one, which adds it to "$unmasked" too. A stored -0.0 isn't listed there, because it doesn't
    // count as zero.
    expect_both_ways({
        {of("Car"), "0a01", "{}"},
        {of("Car"), "0002 0803  0003 0000803f  07000000", R"({"Wheel":{"Speed":1.0},"Id":7})"},
        {of("Wheel"), "8005 03", R"({"Speed":0.0,"Spare":false})"},
        {of("Wheel"), "0005 00000080 00", R"({"Speed":-0.0,"Spare":false,"$unmasked":["Spare"]})"},
        {of("Car"), "0203 01000000", R"({"Paints":[null,"/Game/A.B"]})"},
        {of("Car"), "8205 01 00000000",
         R"({"Paints":[null,null,null],"$nulls":["Paints[1]","Paints[2]"],"$unmasked":["Paints[2]"]})"},
        {of("Car"), "8607 07", R"({"Skin":{},"Label":"","At":{"X":0.0,"Y":0.0,"Z":0.0}})"},
    });
    // The JSON gives Id first, but output follows slot order: skip seven for Label in slot 7, then
    // skip one for Id in slot 9.
    EXPECT_EQ(must(write(of("Car"), json(R"({"Id":1,"Label":"a"})"))),
              to_hex(hex_bytes("0702 0103 020000006100 01000000")));
}

TEST_F(Values, ANotANumberInAFixedArrayIsRefusedRatherThanDropped) {
    // Header 0503 selects slot 5, the second element of Loads. JSON has no NaN, so it reads as
    // null, which could be mistaken for an absent element and lost on writing.
    const Json car = must(read(of("Car"), hex_bytes("0503 0000c07f")));
    EXPECT_EQ(error_of(write(of("Car"), car)), "float invalide : valeur JSON inattendue : null (dans Car.Loads)");
}

TEST_F(Values, TheZeroOfEveryTypeIsMaskedAgain) {
    std::vector<PropType> types{side(Byte),
                                of("Box2D"),
                                of("Guid"),
                                of("InstancedStruct"),
                                of("SoftObjectPath"),
                                of("TopLevelAssetPath"),
                                of("GameplayTagContainer"),
                                PropType::array(of(Int)),
                                PropType::set(of(Int)),
                                PropType::optional(of(Int)),
                                PropType::map(of(Int), of(Int))};
    // Casting the counter relies on the kinds being numbered from 0 to prop_kind_count without
    // gaps.
    for (uint8_t kind = 0; kind < prop_kind_count; ++kind) types.push_back(of(static_cast<PropKind>(kind)));
    // The cursor is empty because a zero value is made from the type alone, with no bytes read.
    Cursor nothing;
    for (const PropType& type : types) {
        const Json zero = must(PropReader(context(), nothing).zero_value(type));
        // Text and a struct without a name are the two types whose zero is written out in full
        // instead of being masked.
        const bool never_masked = type == of(Text) || type == of(Struct);
        EXPECT_EQ(must(writer().is_zero(type, zero)), !never_masked) << to_string(type);
    }
}

TEST_F(Values, EverySingleKeepsItsBits) {
    // 0x15AE43FD, 7.038531e-26, is the single that a cast from the double of its shortest text gets wrong.
    std::vector<uint32_t> patterns{1, 0x007F'FFFF, 0x15AE'43FD, 0x4B7F'FFFF, 0x4B80'0001, 0x7F7F'FFFF, 0x8000'0000};
    // The counter is 64-bit because a 32-bit one could never exceed UINT32_MAX and the loop would
    // not end. The step samples about 43,000 patterns spread over the range.
    for (uint64_t bits = 0; bits <= UINT32_MAX; bits += 100'003) patterns.push_back(bits);
    for (const uint32_t bits : patterns) {
        const auto single = std::bit_cast<float>(bits);
        if (std::isfinite(single)) {
            // Bits are compared because -0.0 == 0.0 would hide a lost sign.
            ASSERT_EQ(std::bit_cast<uint32_t>(must(float_from_json(float_to_json(single)))), bits);
        }
    }
    // Infinity becomes null, while a number too large for a single, such as 1e300, comes back as
    // infinity. So infinity does not survive a trip through JSON.
    EXPECT_EQ(float_to_json(INFINITY), Json());
    EXPECT_EQ(must(float_from_json(1e300)), INFINITY);
}

// With a limit of 1 the reader keeps the true count and the first element, and still moves past
// the rest. In the object example the second index is 99, far beyond the one export, and gives no
// error because it isn't resolved.
TEST_F(Values, ALimitedReadCutsContainersThatThenCannotBeWritten) {
    const Example examples[] = {
        {PropType::array(of(Int16)), "03000000 0100 0200 0300", R"({"count":3,"first":[1]})"},
        {PropType::array(of(Object)), "02000000 00000000 63000000", R"({"count":2,"first":[null]})"},
        {PropType::set(of(Str)), "00000000 02000000 00000000 020000006100", R"({"count":2,"first":[""]})"},
        {PropType::map(of(Str), of(Byte)), "00000000 02000000 00000000 01 020000006100 02",
         R"({"count":2,"first":[{"key":"","value":1}]})"},
    };
    for (const auto& [type, hex, text] : examples) {
        EXPECT_EQ(must(read(type, hex_bytes(hex), 1)).text(), text);
        // Writing the cut form would lose elements, so the writer refuses it and asks for a full
        // read.
        EXPECT_THAT(error_of(write(type, json(text))), HasSubstr("à la lecture (relire avec --full)"));
    }
}

TEST_F(Values, LongArraysStayUndecoded) {
    const PropType type = PropType::array(of(Int16));
    const Bytes bytes = hex_bytes("01000000 0900  02000000 0100 0200");
    Cursor cursor{bytes};
    // An array of fixed-size elements becomes a blob once its count reaches the threshold of 2.
    // The first array has one element and is decoded; the second is kept as bytes.
    PropReader reader{context(), cursor, {.blob_threshold = 2}};
    EXPECT_EQ(must(reader.read_value(type)).text(), "[9]");
    // The JSON holds just an index into reader.blobs and an element count, so those blobs must be
    // handed to the writer along with it.
    const Json blob = must(reader.read_value(type));
    EXPECT_EQ(blob.text(), R"({"$blob":0,"n":2})");
    EXPECT_EQ(must(write(type, blob, reader.blobs)), "0200000001000200");

    // The blob holds two Int16, or 4 bytes, while two Int need 8. The size check stops a blob from
    // being written under another element type.
    EXPECT_EQ(error_of(write(PropType::array(of(Int)), blob, reader.blobs)),
              "tableau brut invalide : 4 octets pour 2 éléments de 4");
    // A raw value gives its count and bytes as they are, which lets it serve Car, whose elements
    // have no fixed size to check against.
    const Json raw = raw_value(reader.blobs, {0xAB}, 7);
    EXPECT_EQ(must(write(PropType::array(of("Car")), raw, reader.blobs)), "07000000ab");
}

// Full equality pins the place named in each message. In "0003 0203", Car's slot 0 opens Wheel,
// whose header skips two slots and asks for slot 2, but Wheel has slots 0 and 1. Package index -4
// is just past the three imports, and -2147483648 has no positive 32-bit counterpart. The array
// count is compared with the bytes left, so a huge one fails at once.
TEST_F(Values, BadBytesAreRefusedWithTheirPlace) {
    const Example examples[] = {
        {of("Car"), "0003 0203", "propriétés invalide : emplacement 2 hors de 2 (dans Car.Wheel)"},
        {of("Car"), "0103 fcffffff", "package index invalide : -4 (dans Car.Paints)"},
        {of("Car"), "0003 0003 00", "fichier tronqué (float à l'octet 4 : 4 attendus, 1 restants)"},
        {of(Object), "00000080", "package index invalide : -2147483648"},
        {of("Boat"), "0001", "non pris en charge : structure Boat absente du .usmap"},
        {PropType::structure({}), "", "struct invalide : structure sans nom"},
        {of(Array), "", "non pris en charge : propriété Array isolée"},
        {of(Name), "04000000 00000000", "fname invalide : index 4 hors de la table (4)"},
        {of(Text), "00000000 02", "non pris en charge : FText à historique 2"},
        {PropType::array(of(Int)), "ffffff7f", "array invalide : compteur 2147483647 plus grand que les données"},
        {of("InstancedStruct"), "ffffffff ffffffff", "InstancedStruct invalide : taille -1"},
        {of("InstancedStruct"), "ffffffff 04000000 0201 0000",
         "InstancedStruct invalide : 2 octets non lus dans Wheel"},
    };
    for (const auto& [type, hex, error] : examples) EXPECT_EQ(error_of(read(type, hex_bytes(hex))), error);
}

// A number is accepted for a lone enum, but not in a container, where the enum is stored as a
// name. Integers refuse 1.0 as well as values outside their kind's range.
TEST_F(Values, ValuesOfTheWrongShapeAreRefused) {
    const Example examples[] = {
        {of("Car"), R"({"Colour":1})", "propriétés invalide : Car n'a pas de champ Colour"},
        {of("Car"), R"({"Wheel":{"Speed":"x"}})",
         R"(float invalide : valeur JSON inattendue : "x" (dans Wheel.Speed) (dans Car.Wheel))"},
        {of("Car"), "[]", "structure invalide"},
        {of(Int8), "200", "entier invalide : 200 hors de Int8"},
        {of(UInt32), "-1", "entier invalide : -1 hors de UInt32"},
        {of(Int), "1.0", "entier invalide : valeur JSON inattendue : 1.0"},
        {of(Object), R"("/X.Y")", "non pris en charge : objet /X.Y absent des imports et exports du paquet"},
        {side(Byte), R"("Up")", "énumération invalide : Up inconnu dans ESide"},
        {PropType::array(side(Byte)), "[0]", "énumération invalide : valeur JSON inattendue : 0"},
        {PropType::array(of(Name)), R"({"$blob":0,"n":0})", "tableau brut d'éléments sans taille fixe invalide"},
        {PropType::array(of(Int)), R"({"$blob":0,"n":0})", "tableau brut absent invalide"},
        {PropType::array(of(Int)), R"({"$raw":0,"n":2147483648})", "tableau encodé invalide"},
        {PropType::map(of(Int), of(Int)), R"([{"key":1}])", R"(map invalide : valeur JSON inattendue : {"key":1})"},
        {of(Text), R"({"text":"t"})", "FText invalide : valeur JSON inattendue"},
        {of("Vector"), R"({"X":1,"Y":2})", R"(structure native invalide : valeur JSON inattendue : {"X":1,"Y":2})"},
        {of("Vector3f"), R"({"X":1,"Y":2})", "float invalide : valeur JSON inattendue : null"},
        {of("IntPoint"), R"({"X":1.5,"Y":2})", "structure native invalide"},
        {of("Color"), R"({"R":256,"G":0,"B":0,"A":0})", "Color invalide"},
        {of("Guid"), R"("G4030201080706050C0B0A09100F0E0D")", "Guid invalide"},
        {of("NavAgentSelector"), "-1", "nav agents invalide"},
        {of("TopLevelAssetPath"), R"("Actor")", "TopLevelAssetPath invalide"},
        {of("GameplayTagContainer"), R"(["a",3])", "GameplayTag invalide : valeur JSON inattendue : 3"},
        {of("InstancedStruct"), R"({"value":{}})", "InstancedStruct invalide"},
    };
    for (const auto& [type, text, error] : examples) EXPECT_THAT(error_of(write(type, json(text))), StartsWith(error));

    // The opening quote and 118 letters fill 119 bytes, and é would take bytes 120 and 121. The
    // quoted excerpt has to end before it, since half a character would make the message invalid
    // UTF-8.
    const std::string filler(118, 'a');
    EXPECT_EQ(error_of(write(of(Bool), filler + "é")), "bool invalide : valeur JSON inattendue : \"" + filler);
}

TEST_F(Values, StructsNestAtMost48Deep) {
    Json node = Json::object();
    // This is the header of a Node without Next: skip its single slot and end. The 47 passes below
    // each put "0003", Next present, in front, which makes 48 nodes in all.
    std::string hex = "0101";
    for (int depth = 1; depth < 48; ++depth) {
        node = Json::object({{"Next", node}});
        hex = "0003" + hex;
    }
    EXPECT_EQ(must(write(of("Node"), node)), hex);
    EXPECT_EQ(must(write(of("Node"), must(read(of("Node"), hex_bytes(hex))))), hex);
    // One more level must fail in both directions, so the writer can't produce a value that the
    // reader would refuse.
    EXPECT_THAT(error_of(write(of("Node"), Json::object({{"Next", node}}))), HasSubstr("imbrication trop profonde"));
    EXPECT_THAT(error_of(read(of("Node"), hex_bytes("0003" + hex))), HasSubstr("imbrication trop profonde"));
}

TEST_F(Values, InstancedStructsInsideEachOtherCountAsNesting) {
    constexpr size_t levels = 200'000;
    Bytes bytes;
    // Each level is 8 bytes, an import index and the size of what follows it. Index -3 is
    // InstancedStruct itself, and left counts down so that the outermost size covers the 199,999
    // levels inside it and the innermost is 0.
    for (size_t left = levels; left-- > 0;) {
        put_u32(bytes, -3);
        put_count(bytes, 8 * left);
    }
    // Without a limit that counts these levels, reading would recurse 200,000 deep and could
    // exhaust the stack.
    EXPECT_EQ(error_of(read(of("InstancedStruct"), bytes)), "propriétés invalide : imbrication trop profonde");

    Json value;
    // The passes check 0 to 48 levels around a null, and the last one leaves a value with 49,
    // which the writer must refuse.
    for (int depth = 0; depth < 49; ++depth) {
        EXPECT_EQ(must(read(of("InstancedStruct"), hex_bytes(must(write(of("InstancedStruct"), value))))), value);
        value = Json::object({{"struct", imports[2]}, {"value", value}});
    }
    EXPECT_EQ(error_of(write(of("InstancedStruct"), value)), "propriétés invalide : imbrication trop profonde");
}

// Extra keys such as W are ignored and integers mix with decimals, but the string "3" is not
// converted and gives no vector.
TEST(VectorValue, NeedsThreeNumbers) {
    EXPECT_EQ(vector_from_json(json(R"({"X":1,"Y":2.5,"Z":-3,"W":0})")), (Vec3{1, 2.5, -3}));
    EXPECT_FALSE(vector_from_json(json(R"({"X":1,"Y":2,"Z":"3"})")));
}

}  // namespace
}  // namespace marl::uasset

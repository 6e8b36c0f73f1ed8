/*
 * Tests the JSON dump of packages from the garage game: a placed Blueprint actor, table rows with
 * shortened arrays, and exports that can be read only in part. A failed export carries its error
 * or its unread bytes inside the result, and the dump goes on to the next one. The last test
 * covers the hex excerpts around a position.
 */
#include "marl-uasset/asset/dump.hpp"

#include <gmock/gmock.h>

#include <numeric>

#include "marl-uasset/tests/asset/garage.hpp"

namespace marl::uasset {
namespace {

using test::json;
using test::must;

Json dump(Garage& garage, std::string_view package, const DumpOptions& options = {}) {
    return must(dump_package(garage.game, garage.schema, must(garage.game.read_package(package)), options));
}

TEST(Dump, ShowsABlueprintActorWithItsLabel) {
    Garage garage;
    const Json level = dump(garage, Garage::level, {.export_filter = "Lift"});
    // The filter leaves a single export in the list, while imported_packages still covers the
    // package.
    EXPECT_EQ(level["imported_packages"], json(R"(["/Game/Garage/BP_Lift", "/Game/Garage/SM_Car"])"));
    EXPECT_EQ(level["exports"].text(), json(R"([{
        "name": "Lift_3",
        "path": "/Game/Garage/Garage.Garage:PersistentLevel.Lift_3",
        "class": "/Game/Garage/BP_Lift.BP_Lift_C",
        "outer": "/Game/Garage/Garage.Garage:PersistentLevel",
        "template": "/Game/Garage/BP_Lift.Default__BP_Lift_C",
        "flags": "0x8",
        "size": 72,
        "properties": {"Raised": true, "Stops": [{"Height": 180.5}], "Car": "/Game/Garage/SM_Car.SM_Car"},
        "actor_label": "Lift",
        "actor_guid": "3CDD85B47FC6F91C5BF5CA835072DF29"}])")
                                           .text());
}

TEST(Dump, ShowsRowsAndCutsTheirArrays) {
    // With a limit of 0 the elements disappear, but count still tells how many there were.
    Garage garage;
    EXPECT_EQ(dump(garage, Garage::cars, {.max_array = 0})["exports"][0]["rows"]["Wreck_1"],
              json(R"({"Power": 0, "Sponsors": {"count": 1, "first": []}})"));
}

TEST(Dump, ShowsWhatItCannotReadAndGoesOn) {
    standin::Package odd{.path = "/Game/Odd"};
    odd.add({"Table", "DataTable"});
    odd.add({.name = "Guid", .type = "Object", .native = standin::native_words({1, 0xA, 0xB, 0xC, 0xD})});
    odd.add({.name = "Short", .type = "Object", .native = standin::native_bytes({7, 8, 0xFE})});
    odd.add({.name = "Default", .type = "Object", .native = standin::native_words({1}), .flags = 0x10});
    odd.add({.name = "Actor", .type = "Actor", .native = standin::native_words({0, 1, 0, 1, 2, 3, 4, 0, 0, 0, 9})});
    odd.add({"Lost", "/Game/Gone.BP_Lift_C"});
    // The inner braces make the list of added packages, here just this one.
    Garage garage{{odd}};

    const Json exports = dump(garage, "/Game/Odd", {.hex = 4})["exports"];
    EXPECT_EQ(exports[0]["properties"], Json::object());
    EXPECT_EQ(exports[0]["error"], "DataTable invalide : RowStruct absent");
    EXPECT_EQ(exports[1]["object_guid"], "0000000A0000000B0000000C0000000D");
    // The hex option limits this excerpt to 4 bytes: two that come before the native data, then
    // its 7 and 8.
    EXPECT_EQ(exports[2]["hex"], "00 01 07 08");
    EXPECT_EQ(exports[2]["unread_hex"], "07 08 fe");
    EXPECT_EQ(exports[3]["unread_bytes"], 4);
    // The native data is 11 words, 44 bytes; one word is read and 40 bytes remain.
    EXPECT_EQ(exports[4]["unread_bytes"], 40);
    EXPECT_FALSE(exports[4].contains("actor_label"));
    EXPECT_THAT(std::string(exports[5]["error"].as_string().value()),
                testing::HasSubstr(" absente du .usmap ; schéma Blueprint : paquet invalide : "));
}

TEST(Dump, HexContextStaysInsideTheBytes) {
    Bytes bytes(30);
    // Each byte holds its own offset, so the expected strings show directly which range was cut.
    std::iota(bytes.begin(), bytes.end(), 0);
    // The window starts 8 bytes before the position and holds up to 24. At 3 it is clipped to
    // start at 0; at 35 it starts at 27 and finds only three bytes; at 99 it starts beyond the
    // end.
    EXPECT_EQ(hex_context(bytes, 3), "000102030405060708090a0b0c0d0e0f1011121314151617");
    // The short form starts 6 bytes before the position and holds 20: from 1 to 20 here.
    EXPECT_EQ(hex_context_short(bytes, 7), "0102030405060708090a0b0c0d0e0f1011121314");
    EXPECT_EQ(hex_context(bytes, 35), "1b1c1d");
    EXPECT_EQ(hex_context(bytes, 99), "");
}

}  // namespace
}  // namespace marl::uasset

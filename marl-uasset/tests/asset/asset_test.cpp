/*
 * Checks that a level can be opened, read, edited and written back, and that Blueprint classes can
 * be learned from their packages. The fixture cooks described packages into containers in a
 * temporary folder, loads a GameIndex from them and opens a level straight from its cooked bytes.
 * The schema starts without the Blueprint types, so reading an export of such a class depends on
 * what was installed. The last test repeats the round trip on real packages and is skipped when
 * there are none.
 */
#include "marl-uasset/asset/asset.hpp"

#include <gmock/gmock.h>

#include "marl-base/out.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-uasset/asset/blueprint.hpp"
#include "marl-uasset/package/zen_add.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/cook/blueprint.hpp"
#include "standin/cook/export_writer.hpp"
#include "standin/cook/script_objects.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {
namespace {

using test::error_of;
using test::json;
using test::must;
using testing::ElementsAre;
using testing::HasSubstr;

// The types under /Game are the ones a test has to learn from packages, since its schema starts
// from the native types. BP_Loop holds an array of itself so that learning it has no natural end,
// and Lights takes four slots so that the index of Lit shows whether fixed arrays are counted.
constexpr std::string_view type_list[] = {R"(
    module /Script/Engine
    class BlueprintGeneratedClass {}
    class UserDefinedStruct {}
    class UserDefinedEnum {}
    class World {}
    class Actor { Tag: Name  Hidden: Bool  Owner: Object  Heights: Array<Float> }

    module /Game/EState
    enum EState { Shut Open }
    module /Game/Hinge
    struct Hinge { Angle: Double }
    module /Game/BP_Base
    class BP_Base_C : Actor { Lights: Int[4]  Lit: Bool }
    module /Game/BP_Gate
    class BP_Gate_C : BP_Base_C {
        Hinges: Array<Hinge>  States: Map<Name, EState>  Keys: Set<Byte>  Skin: Optional<SoftObject>  Field: FieldPath
    }
    module /Game/BP_Loop
    struct BP_Loop { Again: Array<BP_Loop> }
)"};

// Writes the part that the test fields have in common; what a given class needs after it is left
// to the caller. Only the class name and array_dim vary, and array_dim is there for the case that
// declares 256.
void put_field_start(standin::ExportWriter& out, std::string_view class_name, int32_t array_dim = 1) {
    out.put_name(class_name);
    out.put_name("Field");
    put_u32(out.bytes, 0);
    put_u32(out.bytes, array_dim);
    put_bytes(out.bytes, Bytes(14));
    out.put_name("None");
    put_u8(out.bytes, 0);
}

/// A struct whose one field, and what follows it, is written by `field`.
standin::Package struct_with_field(std::string path, standin::NativeData field) {
    // The callback is captured by value so that the writer stays valid after this function has
    // returned.
    return standin::simple_asset(std::move(path), "UserDefinedStruct", Json::object(), [field](auto& out) {
        for (const uint32_t word : {0, 0, 0, 1}) put_u32(out.bytes, word);
        field(out);
        put_u64(out.bytes, 0);
    });
}

// GoogleTest builds a new fixture for each test, so structs learned by one test do not reach the
// next. types must stay declared before schema, whose initializer reads it.
struct AssetEditing : testing::Test {
    test::TempFolder folder;
    standin::Types types = must(standin::parse_types(type_list));
    Schema schema = standin::native_schema(types);

    // Writes two container sets into the same folder, script objects in "global" and packages in
    // "game", and loads the index only once both are complete.
    GameIndex install(const std::vector<standin::Package>& packages) {
        must(iostore::write_container_set(folder.path(), "global", "/", [&](auto& writer) {
            return writer.add_chunk({.type = iostore::ChunkType::ScriptObjects}, {}, cook_script_objects(types));
        }));
        must(iostore::write_container_set(folder.path(), "game", "/", [&](auto& writer) -> Result<> {
            for (const standin::Package& package : packages) {
                const auto cooked = must(cook(package, types));
                // The id is computed from the path, which lets a package be looked up later by its
                // name.
                must(writer.add_package(iostore::package_id_from_name(package.path), package.path, cooked.bytes, {}));
            }
            return {};
        }));
        return must(GameIndex::load(folder.path()));
    }

    // The level is not part of the installed game: its bytes go directly to Asset::open. Its
    // exports are numbered in the order added: 0 the World, 1 Road, 2 SideRoad, 3 Gate.
    Asset open_level(const GameIndex& game) {
        standin::Package level{.path = "/Game/Stage"};
        level.add({"Stage", "World"});
        // The native word 7 follows the properties of Road; a later test finds it again as the
        // trailing bytes 7, 0, 0, 0.
        level.add({"Stage:Road", "Actor", json(R"({"Hidden":false,"Heights":[1,2,3],"$unmasked":["Hidden"]})"),
                   standin::native_words({7})});
        level.add({"Stage:SideRoad", "Actor"});
        level.add({"Stage:Gate", "BP_Gate_C", json(R"({"Hinges":[{"Angle":1.5}],"Lights":[null,2],"Tag":"A"})")});
        return must(Asset::open(game, schema, must(cook(level, types)).bytes));
    }
};

TEST_F(AssetEditing, FindsExportsBySuffixOrClass) {
    const Asset asset = open_level(install({}));
    // The class name of the fourth export is left open because the package that defines it is not
    // installed.
    EXPECT_THAT(asset.class_names, ElementsAre("World", "Actor", "Actor", testing::_));
    EXPECT_THAT(asset.exports_of_class("Actor"), ElementsAre(1, 2));
    // The colon makes the suffix unique: "Stage:SideRoad" also ends in "Road", but not in ":Road".
    EXPECT_EQ(must(asset.find_export(":Road")), 1U);
    EXPECT_EQ(error_of(asset.find_export("Road")), "export invalide : 2 exports finissent par Road");
    EXPECT_EQ(error_of(asset.find_export("X")), "export invalide : aucun export ne finit par X dans /Game/Stage");
    // The level has four exports, so 4 is the first index out of range.
    EXPECT_EQ(error_of(asset.read_properties(schema, 4)), "export invalide : 4");
    // The Blueprint's package is not installed: only the reading of that export fails.
    EXPECT_THAT(error_of(asset.read_properties(schema, 3)), HasSubstr("absente du .usmap"));
}

TEST_F(AssetEditing, WritesEditsAndKeepsTheRest) {
    const GameIndex game = install(blueprint_packages(types));
    Asset asset = open_level(game);
    // Writing back what was just read must leave the package identical byte for byte, which the
    // next line compares.
    for (size_t i = 0; i < 4; ++i) must(asset.write_properties(schema, i, must(asset.read_properties(schema, i, 2))));
    EXPECT_EQ(must(asset.to_bytes()), asset.bytes);

    ExportProps road = must(asset.read_properties(schema, 1));
    road.properties.set("Tag", "Gravel_2");
    // An object can only be set to a path the package already knows, so the test takes one from
    // its own exports.
    road.properties.set("Owner", asset.export_paths[3]);
    must(asset.write_properties(schema, 1, road));
    EXPECT_EQ(must(asset.read_properties(schema, 1)).properties, road.properties);
    // Tag is a Name and refuses a number. The reopened asset below still reads as road, so the
    // refused write left nothing behind.
    EXPECT_THAT(error_of(asset.write_properties(schema, 1, {json(R"({"Tag":1})")})), HasSubstr("(dans Actor.Tag)"));

    // Opening the saved bytes anew checks what was really written, not what the edited asset keeps
    // in memory.
    const Asset again = must(Asset::open(game, schema, must(asset.to_bytes())));
    EXPECT_EQ(must(again.read_properties(schema, 1)).properties, road.properties);
    EXPECT_THAT(must(again.read_properties(schema, 1)).trailing, ElementsAre(7, 0, 0, 0));
    EXPECT_EQ(must(again.read_properties(schema, 3)).properties.text(),
              R"({"Hinges":[{"Angle":1.5}],"Lights":[null,2],"Tag":"A"})");
}

TEST_F(AssetEditing, LearnsABlueprintWithItsParentAndItsStructs) {
    const GameIndex game = install(blueprint_packages(types));
    must(ensure_class_schema(game, schema, "/Game/BP_Gate.BP_Gate_C"));
    for (const char* name : {"BP_Gate_C", "BP_Base_C", "Hinge"}) {
        // What was learned from cooked packages must equal the structs parsed from type_list, the
        // parent and the field's struct included, although only BP_Gate_C was asked for.
        EXPECT_TRUE(schema.structs.at(name) == types.schema.structs.at(name)) << name;
    }
    // Lights is Int[4] and fills slots 0 to 3, so the second property, Lit, starts at 4.
    EXPECT_EQ(schema.structs.at("BP_Base_C").props[1].index, 4);

    // A /Script class has no package to learn from: the call succeeds and the schema stays without
    // it.
    must(ensure_class_schema(game, schema, "/Script/Engine.Pawn"));
    EXPECT_FALSE(schema.find_struct("Pawn"));
}

TEST_F(AssetEditing, ABlueprintThatCannotBeReadAddsNothing) {
    // Builds a writer that puts one field start for each class name, then the words as raw bytes.
    // Everything is captured by copy because the writer outlives this call.
    const auto fields = [](std::vector<std::string_view> classes, std::vector<int32_t> words = {}) {
        return [=](standin::ExportWriter& out) {
            for (const auto class_name : classes) put_field_start(out, class_name);
            put_bytes(out.bytes, raw_bytes(words));
        };
    };
    // The malformed structs are installed beside the good Blueprints, so one game serves all the
    // cases.
    auto packages = blueprint_packages(types);
    packages.insert(packages.end(),
                    {
                        struct_with_field("/Game/Odd", fields({"VerseProperty"})),
                        struct_with_field("/Game/Hollow", fields({"MapProperty", "IntProperty", "None"})),
                        struct_with_field("/Game/Deep", fields(std::vector<std::string_view>(10, "ArrayProperty"))),
                        struct_with_field("/Game/Null", fields({"StructProperty"}, {0})),
                        struct_with_field("/Game/Script", fields({"ClassProperty"}, {0, 0, 5, 99})),
                        struct_with_field("/Game/Wide", [](auto& out) { put_field_start(out, "IntProperty", 256); }),
                    });
    const GameIndex game = install(packages);

    // Each path stops the reading at another point. Hollow, for example, gives its map one inner
    // type and then "None" where the second should be, Deep nests ten arrays, and the last path
    // has no object name after a dot.
    const std::pair<const char*, const char*> cases[] = {
        {"/Game/Odd.Odd", "non pris en charge : propriété Blueprint VerseProperty"},
        {"/Game/Hollow.Hollow", "FField invalide : type intérieur absent"},
        {"/Game/Deep.Deep", "FField invalide : imbrication trop profonde"},
        {"/Game/Null.Null", "StructProperty invalide : structure nulle"},
        {"/Game/Script.Script", "Blueprint invalide : définitions illisibles (bytecode 5/99)"},
        {"/Game/Wide.Wide", "FProperty invalide : ArrayDim 256"},
        {"/Game/BP_Loop.BP_Loop", "Blueprint invalide : parents trop profonds à /Game/BP_Loop.BP_Loop"},
        {"/Game/BP_Gate.Default__BP_Gate_C", "Blueprint invalide : Default__BP_Gate_C absent de /Game/BP_Gate"},
        {"/Game/Odd", "Blueprint invalide : chemin /Game/Odd"},
    };
    // Counted before the loop, so that a struct added by a reading that fails later would show in
    // the final comparison.
    const size_t known = schema.structs.size();
    for (const auto& [path, error] : cases) EXPECT_EQ(error_of(ensure_class_schema(game, schema, path)), error);
    EXPECT_EQ(schema.structs.size(), known);
}

TEST(RealPackages, AreWrittenBackIdenticalAndSurviveEdits) {
    const auto paks = test::real_data("meshes");
    if (!paks) GTEST_SKIP() << "no real data";
    const GameIndex game = must(GameIndex::load(*paks));
    Schema schema = must(read_schema_file(*test::real_data("mappings/v0-plain.usmap")));
    ASSERT_EQ(game.packages.size(), 4U);

    for (const auto& [id, location] : game.packages) {
        Asset asset = must(Asset::open(game, schema, must(game.read_package(id))));
        // Names the package in failure messages, since one loop body serves them all.
        SCOPED_TRACE(asset.package.name);
        must(read_bulk_data_map(asset.package, asset.bytes));
        for (size_t i = 0; i < asset.class_names.size(); ++i) {
            must(asset.write_properties(schema, i, must(asset.read_properties(schema, i))));
        }
        // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both packages.
        EXPECT_TRUE(must(asset.to_bytes()) == asset.bytes);
        // Setting the imported names that the package already has must not change a byte either.
        EXPECT_TRUE(must(set_imported_package_names(asset.bytes, asset.package.imported_package_names)) == asset.bytes);
    }
}

}  // namespace
}  // namespace marl::uasset

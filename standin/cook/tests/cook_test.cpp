/*
 * Tests the path from lists of types to a cooked package by reading the result back with the asset
 * library and comparing paths, properties, load order and dependencies. Two tests feed in small
 * mistakes and look for the part of the message that names the culprit. The last one compares a
 * cooked mesh with a real package and is skipped where that data is absent.
 */
#include <gmock/gmock.h>

#include "marl-uasset/asset/asset.hpp"
#include "standin/cook/script_objects.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace standin {
namespace {

using test::error_of;
using test::json;
using test::must;
using testing::ElementsAre;
using testing::HasSubstr;
using uasset::DependencyKind;
using uasset::ExportCommand;

// `Node` is split over both lists, and `EMode` and `Base` are used before they are declared. The
// text after "#" must be dropped, or `Mode` would have two types, `EMode` and `Int`.
constexpr std::string_view lists[] = {
    "module /Script/Test  class Node : Base { Links: Map<Name, Array<Object>> Mode: EMode } # Mode: Int",
    "module /Script/Other  enum EMode { Off On }  class Base { Pair: Object[2] }  class Node { Mode: EMode Size: Int }",
};

TEST(Types, DeclarationsAreMergedWhateverTheirOrder) {
    const Types types = must(parse_types(lists));
    std::vector<std::string> slots;
    for (const auto table = types.schema.slots("Node"); const auto& slot : table.value()) {
        slots.push_back(slot.prop->name + " " + to_string(slot.prop->prop_type));
    }
    // A struct's own slots come before its parent's, and `Pair`, with two elements, takes two
    // slots.
    EXPECT_THAT(slots, ElementsAre("Links Map(Simple(Name), Array(Simple(Object)))",
                                   "Mode Enum { inner: Simple(Byte), name: Some(\"EMode\") }", "Size Simple(Int)",
                                   "Pair Simple(Object)", "Pair Simple(Object)"));
    // Both lists declare `Node`, in different modules; the first one read decides its path.
    EXPECT_EQ(must(types.object_path("Node")), "/Script/Test.Node");
}

TEST(Types, MistakesAreNamed) {
    const std::pair<std::string_view, const char*> cases[] = {
        {"class A {}", "A is in no module"},
        {"module m class A { X: Vectr }", "Vectr is not declared"},
        {"module m class A : B {}", "B is not declared"},
        {"module m class A { X: Int } class A { X: Bool }", "A.X has two types"},
        {"module m class A {} enum A {}", "A is of two kinds"},
        {"module m class A { X Int }", "\":\" expected after \"X\""},
        {"module m class A {", "unfinished declaration"},
    };
    // The braces make a span of one list, so each mistake is parsed on its own.
    for (const auto& [list, error] : cases) EXPECT_THAT(error_of(parse_types({&list, 1})), HasSubstr(error));
}

TEST(Cook, ImportsLoadOrderAndDependenciesFollowFromTheExports) {
    const Types types = must(parse_types(lists));
    Package package{.path = "/Game/P"};
    // Covers an object in another package, a native object, a null, and an export of this package
    // that is only added afterwards.
    const Json child =
        json(R"({"Links": {"Near": ["/Game/Q_1.Q_1", "/Script/Test.Thing"]}, "Pair": [null, "/Game/P.P"]})");
    package.add({"P:Child", "Node", child});
    package.add({"P", "Base"});
    const CookedPackage cooked = must(cook(package, types));
    EXPECT_THAT(cooked.store_entry.imported_packages, ElementsAre(iostore::package_id_from_name("/Game/Q_1")));

    uasset::GameIndex game;
    const auto& scripts = cooked.script_imports;
    // `/Script/Test.Thing` is in neither list, so the table holds it only because the package's
    // script imports are passed in. Without it the path could not be read back.
    game.script_objects =
        must(uasset::read_script_objects(cook_script_objects(types, {scripts.begin(), scripts.end()})));
    uasset::Schema schema = types.schema;
    const auto read = must(uasset::Asset::open(game, schema, cooked.bytes));
    EXPECT_THAT(read.export_paths, ElementsAre("/Game/P.P:Child", "/Game/P.P"));
    EXPECT_THAT(read.class_names, ElementsAre("Node", "Base"));
    EXPECT_THAT(read.package.imported_package_names, ElementsAre("/Game/Q_1"));
    EXPECT_EQ(must(read.read_properties(schema, 0)).properties["Links"]["Near"][1], "/Script/Test.Thing");
    // `P:Child` has an outer, so by default it is not public and has no hash for other packages to
    // import it by.
    EXPECT_EQ(read.package.export_map[0].public_export_hash, 0);

    using Step = uasset::ExportBundleEntry;
    // `P` is export 1 but is created first, being the outer of `P:Child`. Serialization then
    // follows the order in which the exports were added.
    EXPECT_THAT(must(read_export_bundle(read.package, cooked.bytes)),
                ElementsAre(Step{1, ExportCommand::Create}, Step{0, ExportCommand::Create},
                            Step{0, ExportCommand::Serialize}, Step{1, ExportCommand::Serialize}));
    std::vector<std::pair<int32_t, DependencyKind>> waits;
    for (const auto& entry : must(read_dependency_bundles(read.package, cooked.bytes, 0))) {
        waits.emplace_back(entry.index, entry.kind);
    }
    // Positive indices are exports counted from 1, so 2 is `P`, at position 1 of the export map;
    // negative ones are imports, so -3 is the third. `P` appears twice: as the outer it must exist
    // before the child is created, and as a value of `Pair` before the child is serialized.
    EXPECT_THAT(waits, ElementsAre(std::pair{2, DependencyKind::CreateBeforeCreate},
                                   std::pair{-3, DependencyKind::CreateBeforeSerialize},
                                   std::pair{2, DependencyKind::CreateBeforeSerialize}));
}

TEST(Cook, MistakesAreNamed) {
    const Types types = must(parse_types(lists));
    // The third export names an outer, `A`, that the package does not contain. The fourth refers
    // to a package path with no object name after it.
    const std::pair<Export, const char*> cases[] = {
        {{"A", "Nod"}, "Nod is not declared"},
        {{"A", "Node", json(R"({"Sise": 1})")},
         "/Game/P.A invalide : propriétés invalide : Node n'a pas de champ Sise"},
        {{"A:B", "Node"}, "no export is /Game/P.A"},
        {{"A", "Base", json(R"({"Pair": ["/Game/Q"]})")}, "/Game/Q is no object"},
    };
    for (const auto& [described, error] : cases) {
        EXPECT_THAT(error_of(cook({.path = "/Game/P", .exports = {described}}, types)), HasSubstr(error));
    }
}

TEST(Cook, ObjectsAreIdentifiedAsTheEngineDoes) {
    if (!test::real_data("meshes")) GTEST_SKIP();
    const auto game = must(uasset::GameIndex::load(*test::real_data("meshes")));
    const std::string path = "/Game/LevelPrototyping/Meshes/SM_Ramp";
    const uasset::ZenPackage real = must(uasset::parse_zen_package(must(game.read_package(path))));

    // Native objects are identified by a hash of their path, so module and class must be spelt as
    // in the engine. No fields are needed, since the asset sets no properties.
    constexpr std::string_view list = "module /Script/Engine class StaticMesh {}";
    const Bytes bytes = must(cook(simple_asset(path, "StaticMesh"), must(parse_types({&list, 1})))).bytes;
    const uasset::ZenPackage ours = must(uasset::parse_zen_package(bytes));
    const auto identity = [](const uasset::ZenPackage& package) {
        // The cooked package has a single export, so its last is the mesh; the real package is
        // expected to hold its mesh last too.
        const uasset::ExportEntry& mesh = package.export_map.back();
        return std::tuple(package.package_flags, mesh.class_index.encode(), mesh.template_index.encode(),
                          mesh.public_export_hash, mesh.object_flags);
    };
    EXPECT_EQ(identity(ours), identity(real));
}

}  // namespace
}  // namespace standin

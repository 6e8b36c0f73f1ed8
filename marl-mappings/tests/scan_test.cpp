/*
 * Checks the scan that recovers a game's types from its executable. ReflectionWriter compiles
 * chosen structs, classes and enums into an image, and the scan must give back the same schema,
 * together with a report of what it dropped, replaced or could not name. The small tests start
 * from `engine()`, or leave it out to see the scan refuse. The last one sends the types of a real
 * game through the same round trip.
 */
#include "marl-mappings/scan.hpp"

#include <gmock/gmock.h>

#include "marl-mappings/compare.hpp"
#include "marl-mappings/records.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/executable/reflection.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::mappings {
namespace {

using namespace test;
using namespace testing;
using standin::ReflectionWriter;
using uasset::PropKind;
using uasset::PropType;
using uasset::StructSchema;

StructSchema with_fields(StructSchema type, PropKind kind, std::vector<std::string> names = {"Field"}) {
    for (const std::string& name : names) type.append(name, PropType::simple(kind));
    return type;
}

/// The least that passes for a game.
ReflectionWriter engine() {
    // The scan refuses an image without a Vector of doubles, an Actor whose parent is Object, or
    // large enough tables; the padding supplies the numbers.
    ReflectionWriter writer;
    writer.add_struct(with_fields({"Vector"}, PropKind::Double, {"X", "Y", "Z"}));
    writer.add_class({"Object"});
    writer.add_class({"Actor", "Object"});
    writer.add_padding();
    return writer;
}

TEST(Records, ThatBreakOneRuleAreNotRecognised) {
    ReflectionWriter writer;
    // None of the records added before "Variable" may be found. One bad field name rejects the
    // whole record: "1st" starts with a digit, and the valid "Good" beside it does not save the
    // struct.
    writer.add_decoys();
    writer.image.add_filler(1 << 20);
    writer.add_struct(with_fields({"BadField"}, PropKind::Int, {"Good", "1st"}));
    writer.add_class(with_fields({"BadField"}, PropKind::Int, {"With space"}));
    writer.add_struct({"Variable"}, standin::Section::Variables);
    const Bytes file = writer.image.to_file();
    const RecordTables tables = find_reflection_records(must(parse_pe_image(file)));
    EXPECT_THAT(tables.structs, ElementsAre(Field(&StructRecord::name, "Variable")));
    EXPECT_TRUE(tables.enums.empty() && tables.classes.empty());
}

TEST(Scan, ReportsWhatItLeavesOut) {
    ReflectionWriter writer = engine();
    // The first Guid has one field and the second none, so a slot count of 1 below proves that the
    // first was kept.
    writer.add_struct(with_fields({"Guid"}, PropKind::Int));
    writer.add_struct({"Guid"});
    // Foo comes as a struct and then as two classes: a class replaces a struct of its name, and
    // between classes the first stays, hence the parent Actor.
    writer.add_struct({"Foo"});
    writer.add_class({"Foo", "Actor"});
    writer.add_class({"Foo", "Object"});
    writer.add_struct({"Model"});
    writer.add_intrinsic_class("Model");
    // This kind is written with code 34, which the property conversion does not know, so both
    // types are left out whole.
    writer.add_struct(with_fields({"Old", "Unknown"}, PropKind::AssetObject));
    writer.add_class(with_fields({"Orphan", "Unknown"}, PropKind::AssetObject));
    const ReflectionScan scan = must(scan_game_exe(writer.image.to_file()));

    EXPECT_EQ(to_string(scan),
              "1004 classes, 1004 structures, 200 énumérations lues dans l'exe (0685a2c0)\n"
              "1 classes intrinsèques ajoutées, 10 parents intrinsèques nommés\n"
              "parents inconnus : 1 Orphan\n"
              "écartées : 2 Old : UnknownType(34), Orphan : UnknownType(34)\n"
              "doublons : 4 Guid (structure, gardée : Guid), Foo (classe, remplace la structure), "
              "Foo (classe en double, la première gardée), Model (classe intrinsèque, remplace la structure)\n"
              "références sans nom : 1");
    EXPECT_EQ(scan.schema.structs.at("Guid").slot_count, 1);
    EXPECT_EQ(scan.schema.structs.at("Foo").super_name, "Actor");
    EXPECT_EQ(scan.schema.structs.at("Model").super_name, "Object");
    EXPECT_FALSE(scan.schema.find_struct("Orphan") || scan.schema.find_struct("Field"));
}

TEST(Scan, NamesClassesAndTheirParentsAsTheEngineDoes) {
    ReflectionWriter writer = engine();
    writer.add_class({"Sibling", "ScriptStruct"});
    writer.add_class({"UserDefinedStruct", "ScriptStruct"});
    // Thing is the one class marked as deprecated, yet its child must name it plainly. The class
    // after it is not marked, so the prefix in its own name has to stay.
    writer.add_class({"Thing", "Object"}, /*deprecated=*/true);
    writer.add_class({"DEPRECATED_Kept", "Thing"});
    writer.add_class(with_fields({"Package", "Actor"}, PropKind::Int));
    // `auto` copies the map out, so it outlives the temporary scan.
    const auto types = must(scan_game_exe(writer.image.to_file())).schema.structs;
    EXPECT_EQ(types.at("Object").super_name, std::nullopt);
    EXPECT_EQ(types.at("Sibling").super_name, "ScriptStruct");
    EXPECT_EQ(types.at("PaddingClass0").super_name, "Interface");
    EXPECT_EQ(types.at("DEPRECATED_Kept").super_name, "Thing");
    EXPECT_EQ(types.at("Package").super_name, "Actor");
}

TEST(Scan, RefusesAnotherEngineAndSaysAllThatIsMissing) {
    ReflectionWriter writer;
    // Both records are well formed and counted as one class and one struct. What fails is the
    // float in place of double, the missing parent and the small tables, and the error must list
    // all three at once.
    writer.add_struct(with_fields({"Vector"}, PropKind::Float, {"X", "Y", "Z"}));
    writer.add_class({"Actor"});
    EXPECT_EQ(error_of(scan_game_exe(writer.image.to_file())),
              "non pris en charge : exe d'une forme inattendue (autre version d'Unreal que 5.6 ?) : introuvable : "
              "structure Vector (X, Y, Z en double), classe Actor (parent Object), "
              "tables de réflexion (1 classes, 1 structures, 0 énumérations)");
}

bool ends_with_maximum(std::span<const uasset::EnumEntry> entries) {
    // The size comes first because `back()` needs an entry; an enum whose one entry is its maximum
    // keeps it.
    return entries.size() > 1 && entries.back().name.ends_with("_MAX");
}

/// Compiles the types of a running game into an executable, less what the engine adds when it starts, and scans that.
uasset::Schema through_executable(const uasset::Schema& real, standin::EnumForm form) {
    ReflectionWriter writer;
    for (const auto& [name, type] : real.structs) {
        // These four are tested first: they derive from Object too and would otherwise be written
        // as ordinary classes.
        if (name == "Class" || name == "ScriptStruct" || name == "Enum" || name == "Interface") {
            writer.add_intrinsic_class(name);
        } else if (real.derives_from(name, "Object")) {
            writer.add_class(type);
        } else {
            writer.add_struct(type);
        }
    }
    for (const auto& [name, entries] : real.enums) {
        // The bool counts as 0 or 1: of three entries ending in a maximum, the first two are
        // written and the scan has to add the third again.
        writer.add_enum(name, std::span(entries).first(entries.size() - ends_with_maximum(entries)), form);
    }
    return must(scan_game_exe(writer.image.to_file())).schema;
}

TEST(Scan, GivesBackTheTypesOfARealGame) {
    const auto path = real_data("mappings/v0-plain.usmap");
    if (!path) GTEST_SKIP() << "no real data";
    const uasset::Schema real = must(uasset::read_schema_file(*path));
    const uasset::Schema scoped = through_executable(real, standin::EnumForm::Scoped);
    EXPECT_TRUE(scoped.structs == real.structs) << to_string(compare_schemas(scoped, real));

    // The name of an enum's maximum depends on its form, and whether it gets one on its package. The file tells
    // neither.
    const uasset::Schema plain = through_executable(real, standin::EnumForm::Plain);
    for (const auto& [name, entries] : real.enums) {
        if (ends_with_maximum(entries)) {
            // One of the two forms must match in full; a mix of both is not accepted.
            EXPECT_TRUE(scoped.enums.at(name) == entries || plain.enums.at(name) == entries) << name;
        } else {
            // The scan may add a maximum that the file does not list, so the scoped result can
            // hold more.
            EXPECT_THAT(scoped.enums.at(name), IsSupersetOf(entries)) << name;
        }
    }
}

}  // namespace
}  // namespace marl::mappings

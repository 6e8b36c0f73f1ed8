/*
 * Builds two small schemas whose types are spread over the lines of the comparison, then checks
 * the whole report as one text. A change of wording, order or count in the report therefore fails
 * here, and a new type in either schema alters the expected numbers.
 */
#include "marl-mappings/compare.hpp"

#include <gtest/gtest.h>

namespace marl::mappings {
namespace {

// A field is an array of a structure that bears the field's own name, so a change of case in the
// field also changes the type nested inside it.
uasset::StructSchema type_of(std::string name, std::vector<std::string> fields, std::string parent = "Object") {
    uasset::StructSchema type{std::move(name), std::move(parent)};
    for (const std::string& field : fields)
        type.append(field, uasset::PropType::array(uasset::PropType::structure(field)));
    return type;
}

TEST(Comparison, SortsEveryTypeIntoOneLine) {
    uasset::Schema ours, other;
    for (const auto& type : {type_of("Same", {"A"}), type_of("Case", {"Speed"}), type_of("Parent", {}),
                             type_of("Longer", {"A", "B"}), type_of("FooBar", {})}) {
        ours.add_struct(type);
    }
    // "Case" differs by a field's case and "Parent" by its parent's, which makes the two matches
    // up to case. "FOOBAR" and "FooBar" are not paired and count as absent on either side. Three
    // properties are compared: A of "Same", Speed, and A of "Longer", whose B has no counterpart.
    for (const auto& type :
         {type_of("Same", {"A"}), type_of("Case", {"speed"}), type_of("Parent", {}, "OBJECT"), type_of("Longer", {"A"}),
          type_of("FOOBAR", {}), type_of("Car_C", {}), type_of("PropertyBag_A1", {}),
          type_of("S_Lift", {"Speed_2_0123456789ABCDEF0123456789abcdef"})}) {
        other.add_struct(type);
    }
    ours.enums = {{"Same", {{0, "A"}}}, {"Case", {{0, "A"}}}, {"Value", {{0, "A"}}}};
    other.enums = {{"Same", {{0, "A"}}}, {"Case", {{0, "a"}}}, {"Value", {{1, "A"}}}, {"Native", {}}};
    // Seven of them, one more than the report lists before its ellipsis.
    for (int i = 0; i < 7; ++i) other.enums[format("E{}", i)] = {{0, "NewEnumerator0"}};

    EXPECT_EQ(to_string(compare_schemas(ours, other)),
              "structures et classes en commun : 4\n"
              "  identiques : 1\n"
              "  identiques à la casse d'un nom près : 2\n"
              "  différentes : 1 Longer\n"
              "propriétés comparées : 3 ; identiques : 2 ; casse seule : 1\n"
              "absentes du nôtre, autres : 1 FOOBAR\n"
              "absentes du nôtre, classes Blueprint (lues dans leurs paquets par marl-uasset) : 1 Car_C\n"
              "absentes du nôtre, sacs de propriétés créés en jeu : 1 PropertyBag_A1\n"
              "absentes du nôtre, structures Blueprint (UserDefinedStruct, lues dans leurs paquets) : 1 S_Lift\n"
              "absentes de l'autre : 1 FooBar\n"
              "énumérations en commun : 3\n"
              "  identiques : 1 ; casse seule : 1\n"
              "  différentes : 1 Value\n"
              "énumérations absentes du nôtre, autres : 1 Native\n"
              "énumérations absentes du nôtre, énumérations Blueprint (UserDefinedEnum) : 7 E0, E1, E2, E3, E4, E5, …\n"
              "énumérations absentes de l'autre : 0 ");
}

}  // namespace
}  // namespace marl::mappings

/*
 * Checks two results of `assemble_enums`: the maximum entry that closes an enum, and which enum is
 * kept when several share a name. The expected texts also fix the order of the entries.
 */
#include "marl-mappings/enums.hpp"

#include <gmock/gmock.h>

namespace marl::mappings {
namespace {

std::string text_of(const std::vector<uasset::EnumEntry>& entries) {
    std::string text;
    // Printed as signed, so that negative values read as such.
    for (const auto& [value, name] : entries) text += format("{}={} ", name, static_cast<int64_t>(value));
    return text;
}

TEST(Enums, GainTheMaximumThatTheEngineAdds) {
    // The maximum is one above the highest value: -2 gives -1, and INT64_MAX wraps to INT64_MIN.
    // For flags it is one above all the bits together: 1, 2 and 8 make 11, hence 12. Its name
    // takes the entries' common prefix, or the enum's name without one. An existing "Max", in
    // whatever case shown here, prevents a second.
    const std::tuple<bool, bool, std::vector<EnumRecord::Entry>, std::string> cases[] = {
        // Qualified, flags, entries.
        {false, false, {{"DT_Hidden", 0}, {"DT_Shown", 1}}, "DT_Hidden=0 DT_Shown=1 DT_MAX=2 "},
        {true, false, {{"E::A", -5}, {"E::B", -2}}, "A=-5 B=-2 E_MAX=-1 "},
        {true, false, {{"E::S_A", 0}, {"E::S_B", 1}}, "S_A=0 S_B=1 S_MAX=2 "},
        {false, true, {{"A", 1}, {"B", 2}, {"C", 8}}, "A=1 B=2 C=8 E_MAX=12 "},
        {false, false, {{"_A", 0}, {"_B", INT64_MAX}}, format("_A=0 _B={} E_MAX={} ", INT64_MAX, INT64_MIN)},
        {false, false, {}, "E_MAX=1 "},
        {true, false, {{"E::A", 0}, {"E::Max", 1}}, "A=0 Max=1 "},
        {false, false, {{"ABC_One", 0}, {"ABC_Max", 1}}, "ABC_One=0 ABC_Max=1 "},
    };
    for (const auto& [is_qualified, is_flags, entries, expected] : cases) {
        uasset::Schema schema;
        std::vector<std::string> duplicates;
        assemble_enums({{0, 0, "E", is_qualified, is_flags, entries}}, schema, duplicates);
        EXPECT_EQ(text_of(schema.enums["E"]), expected);
    }
}

TEST(Enums, AtTheLowerAddressComeFirstWithinAPackage) {
    uasset::Schema schema;
    std::vector<std::string> duplicates;
    // Listed from the highest address down, so that keeping the input order would fail. The
    // "Twice" at address 1 is kept, and "Second", which follows another enum with the prefix X in
    // its package, gets no maximum.
    assemble_enums({{.address = 3, .package_function = 1, .name = "Second", .entries = {{"X_B", 0}}},
                    {.address = 2, .package_function = 1, .name = "Twice", .entries = {{"X_A", 0}}},
                    {.address = 1, .package_function = 2, .name = "Twice", .entries = {{"X_C", 0}}}},
                   schema, duplicates);
    EXPECT_EQ(text_of(schema.enums["Twice"]), "X_C=0 X_MAX=1 ");
    EXPECT_EQ(text_of(schema.enums["Second"]), "X_B=0 ");
    EXPECT_THAT(duplicates, testing::ElementsAre("Twice (énumération)"));
}

}  // namespace
}  // namespace marl::mappings

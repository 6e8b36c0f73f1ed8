/*
 * Checks how a flat list of compiled properties becomes the numbered fields of a struct. The
 * helpers build a list, convert it against a tiny two-section image and print slots, types and the
 * count of unnamed references, or the error, so that a whole result is compared as one string.
 */
#include "marl-mappings/properties.hpp"

#include <gtest/gtest.h>

namespace marl::mappings {
namespace {

constexpr Address code = 0x1000;
constexpr Address data = 0x2000;

PropertyParams property(uint8_t kind_code, uint16_t array_dim = 1, Address type_function = 0) {
    return {"P", type_function, array_dim, kind_code};
}

/// The slot and the type of each property, or the error.
std::string converted(const PropertyList& list) {
    // The flag 0x20000000 marks .text as executable, which tells a type function from other data.
    const PeImage image{{{".text", code, 8, {}, 0x2000'0000}, {".rdata", data, 8}}};
    const RecordTables tables;
    PropertyContext context{image, tables};
    uasset::StructSchema owner;
    if (const auto done = convert_property_list(context, list, owner); !done) return done.error();
    std::string text;
    for (const auto& prop : owner.props) text += format("{} {}, ", prop.index, to_string(prop.prop_type));
    return text + format("{} slots, {} unnamed", owner.slot_count, context.unnamed_refs());
}

TEST(Properties, TakeTheirContentsFromJustBeforeThem) {
    // A fixed array of 4 takes slots 0 to 3, so the map comes at 4; its dimension of 0 still takes
    // one slot.
    EXPECT_EQ(converted({property(0x20), property(0x16, 4), property(0x11), property(0x14), property(0x17, 0),
                         property(0x0D), property(0x1C)}),
              "0 Array(Simple(Double)), 4 Map(Simple(Name), Simple(Object)), 5 Simple(SoftObject), "
              "6 Simple(MulticastDelegate), 7 slots, 0 unnamed");
    // The same byte code gives a plain byte when its address points to data, and an enum when it
    // points to code.
    EXPECT_EQ(converted({property(0, 1, data), property(0, 1, code), property(0x19)}),
              "0 Simple(Byte), 1 Enum { inner: Simple(Byte), name: None }, 2 Struct(None), 3 slots, 2 unnamed");
}

TEST(Properties, FailAsAWhole) {
    EXPECT_EQ(converted({property(0x22)}), "UnknownType(34)");
    EXPECT_EQ(converted({property(3, 256)}), R"x(Malformed("P : tableau fixe de 256"))x");
    EXPECT_EQ(converted({property(3), property(0x17)}), R"x(Malformed("conteneur sans propriété intérieure"))x");

    // One integer inside eight arrays is the deepest nesting accepted; a ninth array fails.
    PropertyList nested(9, property(0x16));
    nested.front() = property(3);
    EXPECT_TRUE(converted(nested).ends_with(" 1 slots, 0 unnamed"));
    nested.push_back(property(0x16));
    EXPECT_EQ(converted(nested), R"x(Malformed("conteneurs imbriqués trop profondément"))x");

    // 257 × 255 = 65535 slots still fit; one more does not.
    PropertyList wide(257, property(3, 255));
    EXPECT_TRUE(converted(wide).ends_with(" 65535 slots, 0 unnamed"));
    wide.push_back(property(3));
    EXPECT_EQ(converted(wide), R"x(Malformed("trop d'emplacements"))x");
}

}  // namespace
}  // namespace marl::mappings

/*
 * Builds the small schema that the property tests share and turns spaced hex text into the bytes
 * they compare against.
 */
#include "marl-uasset/tests/property/sample_types.hpp"

#include "marl-base/text.hpp"

namespace marl::uasset {

Schema SampleTypes::make_schema() {
    StructSchema base{.name = "Base"};
    base.append("Id", PropType::simple(PropKind::Int));
    StructSchema wheel{.name = "Wheel"};
    wheel.append("Speed", PropType::simple(PropKind::Float));
    wheel.append("Spare", PropType::simple(PropKind::Bool));
    StructSchema node{.name = "Node"};
    node.append("Next", PropType::structure("Node"));
    StructSchema car{.name = "Car", .super_name = "Base"};
    car.append("Wheel", PropType::structure("Wheel"));
    // The count makes one property fill three consecutive slots, 1 to 3 here, after Wheel in slot
    // 0.
    car.append("Paints", PropType::simple(PropKind::Object), 3);
    car.append("Loads", PropType::simple(PropKind::Float), 2);
    car.append("Skin", PropType::structure("SoftObjectPath"));
    car.append("Label", PropType::simple(PropKind::Str));
    car.append("At", PropType::structure("Vector"));

    Schema schema;
    // Far is -2 when read as signed, so a sign-extended Int8 of 0xfe finds it.
    schema.enums["ESide"] = {{0, "Left"}, {4, "Right"}, {UINT64_MAX - 1, "Far"}};
    for (const StructSchema& added : {base, wheel, node, car}) schema.add_struct(added);
    return schema;
}

// Strips spaces alone, so a tab or newline would reach from_hex.
Bytes hex_bytes(std::string_view digits) { return from_hex(replace_all(digits, " ", "")).value(); }

}  // namespace marl::uasset

/*
 * Writes structs, classes and enums into an image as records of 64-bit words that point to texts,
 * property lists and functions. What a record points to is added first, since its address must be
 * known. Types are the exception: they refer to each other through constructor functions, declared
 * on first mention and defined once the record exists. The map of constructors, by kind and name,
 * is the state that ties the methods together; a type that is only mentioned keeps a function of
 * breakpoints.
 */
#include "standin/executable/reflection.hpp"

#include <utility>

namespace standin {
namespace {

using uasset::PropKind;
using uasset::PropType;
using uasset::StructSchema;
using Words = std::vector<uint64_t>;

/// By `PropKind`. `AssetObject` has left the engine, so it gets a code that means nothing.
constexpr uint8_t property_codes[uasset::prop_kind_count] = {
    0x00, 0x0C, 0x03, 0x0A, 0x12, 0x14, 0x1A, 0x0B, 0x16, 0x19, 0x15, 0x1D, 0x13, 0x1B, 0x0E, 0x0F,
    0x22, 0x10, 0x07, 0x06, 0x05, 0x04, 0x02, 0x01, 0x17, 0x18, 0x1E, 0x1F, 0x21, 0x23, 0x24,
};
constexpr uint8_t native_bool_flag = 0x40;

constexpr uint64_t object_flags = 0x45;
constexpr uint64_t interface_class_flag = 0x4000;
constexpr uint64_t deprecated_class_flag = 0x0200'0000;

constexpr int padding_classes = 1000;
constexpr int classes_an_enum = 5;

// Packs three fields in a word: the count in bits 0 to 15, the size from bit 16 and the alignment
// from bit 32. Three properties give 0x8'0010'0003. A count above 65535 would run into the size.
constexpr uint64_t struct_sizes(uint64_t property_count, uint64_t size = 16, uint64_t alignment = 8) {
    return property_count | size << 16 | alignment << 32;
}

// Flags fill the low half, the count starts at bit 32 and the form at bit 56: a scoped enum of two
// entries gives 0x0200'0002'0000'0045.
constexpr uint64_t enum_sizes(uint64_t entry_count, EnumForm form = EnumForm::Scoped) {
    return object_flags | entry_count << 32 | uint64_t{std::to_underlying(form)} << 56;
}

}  // namespace

// Zero marks a new entry, as no address in the image is zero. The reference stays valid while
// other types are added, since a std::map does not move its elements.
ReflectionWriter::Constructor& ReflectionWriter::constructor(TypeKind kind, const std::string& name) {
    Constructor& known = constructors_[{kind, name}];
    if (known.function == 0) known.function = image.declare_function();
    return known;
}

uint64_t ReflectionWriter::define_constructor(TypeKind kind, const std::string& name, uint64_t record) {
    Constructor& known = constructor(kind, name);
    // The first definition fills the function that earlier references already point to. The
    // exchange reads the old mark and sets it in one step.
    const uint64_t function = std::exchange(known.is_defined, true) ? image.declare_function() : known.function;
    const uint64_t singleton = image.add_words(Words(2), Section::Variables);
    image.define_function(function, {singleton, record});
    return function;
}

void ReflectionWriter::add_property(const std::string& name, const PropType& type, uint8_t array_dim, Words& records) {
    // An enum of one byte has two forms, and a game has both.
    const bool is_byte = type.kind == PropKind::Enum && type.inner().kind == PropKind::Byte && name.size() % 2 == 0;
    // With a name of even length, such as "Mode", a byte enum becomes one byte record that still
    // refers to the enum. With an odd one, such as "Shape", it becomes two: Shape_Inner, then
    // Shape.
    if (!is_byte) {
        for (auto inner = type.children.rbegin(); inner != type.children.rend(); ++inner) {
            add_property(name + "_Inner", *inner, 1, records);
        }
    }
    uint64_t code = property_codes[std::to_underlying(is_byte ? PropKind::Byte : type.kind)];
    if (type.kind == PropKind::Bool) code |= native_bool_flag;
    const TypeKind named = type.kind == PropKind::Enum ? TypeKind::Enum : TypeKind::Struct;
    const bool refers = type.kind == PropKind::Enum || type.kind == PropKind::Struct;
    const uint64_t type_function = refers ? constructor(named, type.name.value_or("")).function : 0;
    records.push_back(
        image.add_words(Words{image.add_text(name), 0, 0, code | object_flags << 32, 0, 0, array_dim, type_function}));
}

// Counts the records, not the properties of the schema, because inner ones have records too: an
// array of numbers makes two. Without properties the array is null.
ReflectionWriter::Properties ReflectionWriter::add_properties(const StructSchema& owner) {
    Words records;
    for (const uasset::PropSchema& prop : owner.props) add_property(prop.name, prop.prop_type, prop.array_dim, records);
    return {image.add_words(records), records.size()};
}

uint64_t ReflectionWriter::add_struct(const StructSchema& type, Section section) {
    const Properties properties = add_properties(type);
    const uint64_t parent = type.super_name ? constructor(TypeKind::Struct, *type.super_name).function : 0;
    // Only the record goes to the chosen section; its texts and properties stay among the
    // constants.
    const uint64_t record = image.add_words(Words{package_function_, parent, 0, image.add_text(type.name),
                                                  properties.array, struct_sizes(properties.count), object_flags},
                                            section);
    define_constructor(TypeKind::Struct, type.name, record);
    return record;
}

uint64_t ReflectionWriter::add_class(const StructSchema& type, bool deprecated) {
    const Properties properties = add_properties(type);
    Words dependencies;
    if (type.super_name) dependencies.push_back(constructor(TypeKind::Class, *type.super_name).function);
    dependencies.push_back(package_function_);
    const uint64_t flags =
        (type.super_name == "Interface" ? interface_class_flag : 0) | (deprecated ? deprecated_class_flag : 0);

    // Never defined: its address only links the record, which does not hold the name of the class,
    // to the entry below, which does.
    const uint64_t class_function = image.declare_function();
    // The last word has the number of dependencies from bit 0, that of properties from bit 15 and
    // the flags from bit 32. A deprecated class with a parent and two property records gives
    // 0x0200'0000'0001'0002.
    const uint64_t record = image.add_words(Words{class_function, image.add_text("Engine"), image.add_words(Words(1)),
                                                  image.add_words(dependencies), 0, properties.array, 0,
                                                  dependencies.size() | properties.count << 15 | flags << 32});
    image.add_words(Words{define_constructor(TypeKind::Class, type.name, record), class_function,
                          image.add_wide_text((deprecated ? "UDEPRECATED_" : "U") + type.name),
                          image.add_words(Words(2), Section::Variables)});
    return record;
}

uint64_t ReflectionWriter::add_enum(const std::string& name, std::span<const uasset::EnumEntry> entries,
                                    EnumForm form) {
    const std::string scope = form == EnumForm::Scoped ? name + "::" : "";
    Words pairs;
    for (const uasset::EnumEntry& entry : entries) {
        pairs.insert(pairs.end(), {image.add_text(scope + entry.name), entry.value});
    }
    const uint64_t text = image.add_text(name);
    const uint64_t record = image.add_words(
        Words{package_function_, 0, text, text, image.add_words(pairs), enum_sizes(entries.size(), form)});
    define_constructor(TypeKind::Enum, name, record);
    return record;
}

void ReflectionWriter::add_intrinsic_class(std::string_view name) { image.add_wide_text(marl::format("U{}", name)); }

void ReflectionWriter::add_types(const Types& types) {
    for (const auto& [name, origin] : types.origins) {
        if (!origin.is_native()) continue;
        switch (origin.kind) {
            case TypeKind::Class: add_class(types.schema.structs.at(name)); break;
            case TypeKind::Struct: add_struct(types.schema.structs.at(name)); break;
            case TypeKind::Enum: add_enum(name, types.schema.enums.at(name)); break;
        }
    }
}

void ReflectionWriter::add_padding() {
    for (int i = 0; i < padding_classes; ++i) {
        // Five structs in a row share an enum, so 1000 rounds make 200 enums: rounds 0 to 4 use
        // PaddingEnum0.
        const std::string enum_name = marl::format("PaddingEnum{}", i / classes_an_enum);
        if (i % classes_an_enum == 0) add_enum(enum_name, std::vector<uasset::EnumEntry>{{0, "Off"}, {1, "On"}});

        StructSchema settings{.name = marl::format("PaddingStruct{}", i)};
        settings.append("Mode", PropType::enumeration(PropType::simple(PropKind::Byte), enum_name));
        add_struct(settings);

        // One class in a hundred derives from Interface and so gets the interface flag, ten in
        // all.
        StructSchema owner{.name = marl::format("PaddingClass{}", i), .super_name = i % 100 ? "Object" : "Interface"};
        owner.append("Settings", PropType::array(PropType::structure(settings.name)));
        add_class(owner);
    }
}

void ReflectionWriter::add_decoys() {
    const uint64_t code = package_function_;
    const uint64_t name = image.add_text("Decoy");
    const uint64_t no_name = image.add_text("Decoy name");
    const uint64_t variable = image.add_words(Words(1), Section::Variables);
    // Lies far above the image, so it leads into no section. The word at dangling can be read, but
    // leads there.
    const uint64_t nowhere = 0xDEAD'0000'0000;
    const uint64_t dangling = image.add_words(Words{nowhere});
    const uint64_t bad_entry = image.add_words(Words{image.add_text("Decoy::"), 0});
    // Thirteen rows have the layout of a struct record, four that of an enum, and the last that of
    // a class entry. For example, a size of 12 is no multiple of the alignment 8, bit 48 lies
    // above the alignment, and "ecoy" differs from the name before it, where add_enum writes one
    // text twice.
    const Words decoys[] = {
        {code, 0, 0, no_name, 0, struct_sizes(0), object_flags},
        {code, name, 0, name, 0, struct_sizes(0), object_flags},
        {code, 0, name, name, 0, struct_sizes(0), object_flags},
        {code, 0, 0, name, 0, struct_sizes(0, 0, 8), object_flags},
        {code, 0, 0, name, 0, struct_sizes(0, 12, 8), object_flags},
        {code, 0, 0, name, 0, struct_sizes(0, 12, 3), object_flags},
        {code, 0, 0, name, 0, struct_sizes(0, 12, 0), object_flags},
        {code, 0, 0, name, 0, struct_sizes(0, 128, 128), object_flags},
        {code, 0, 0, name, 0, struct_sizes(0) | 1ULL << 48, object_flags},
        {code, 0, 0, name, 0, struct_sizes(0), 0x1000'0000},
        {code, 0, 0, name, dangling, struct_sizes(0), object_flags},
        {code, 0, 0, name, dangling, struct_sizes(1), object_flags},
        {code, 0, 0, name, nowhere, struct_sizes(1), object_flags},
        {code, 0, name, image.add_text("ecoy"), 0, enum_sizes(0)},
        {code, 0, name, name, 0, enum_sizes(0, EnumForm{3})},
        {code, 0, name, name, bad_entry, enum_sizes(0)},
        {code, 0, name, name, bad_entry, enum_sizes(1)},
        {code, code, image.add_wide_text("UDecoy"), variable},  // Its function leads to no record.
    };
    for (const Words& decoy : decoys) image.add_words(decoy);
    // Well formed in itself: only the section of its record sets it apart.
    add_struct({.name = "DecoyDiscarded"}, Section::Discarded);
}

}  // namespace standin

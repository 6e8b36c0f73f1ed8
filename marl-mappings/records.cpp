/*
 * Tests the aligned words of the image's data sections as possible starts of a struct, an enum or
 * a class registration, and fills the record tables with what fits. Structs and enums are complete
 * once recognised. Classes need a second pass: a registration gives the name and the construct
 * function, and the code of that function leads to the record. A recogniser gives up at the first
 * field that does not fit, so a chance match costs little and leaves nothing behind.
 */
#include "marl-mappings/records.hpp"

#include <algorithm>
#include <unordered_set>

#include "marl-base/text.hpp"
#include "marl-mappings/record_layouts.hpp"

namespace marl::mappings {
namespace {

/// A record is only looked for where the section has this much left.
constexpr size_t walk_window = 9 * sizeof(Address);

// Beyond these bounds the bytes are taken for other data. Raising them lets more chance matches
// through, and lowering them loses records without a message.
constexpr uint8_t max_alignment = 64;
constexpr uint32_t max_object_flags = 0x0FFF'FFFF;
constexpr size_t max_enum_entries = 4096;
constexpr uint8_t max_enum_flags = 3;
constexpr uint8_t max_enum_form = 2;

// The decoded form of the layout of the same name. It owns its text, which is converted from
// UTF-16 and so cannot be borrowed from the file.
struct ClassRegistration {
    Address construct_function = 0;
    Address class_function = 0;
    std::string name;
};

bool is_identifier(std::string_view text) {
    return !text.empty() && !is_digit(text.front()) &&
           std::ranges::all_of(text, [](char c) { return is_alphanumeric(c) || c == '_'; });
}

/// Identifiers joined by "::".
bool is_qualified_name(std::string_view text) {
    // For "EShape::Circle", "EShape" is checked here and "Circle" after the loop. "EShape::" fails
    // there, because the empty rest is no identifier.
    while (const auto pieces = split_once(text, "::")) {
        if (!is_identifier(pieces->first)) return false;
        text = pieces->second;
    }
    return is_identifier(text);
}

std::optional<std::string_view> read_identifier(const PeImage& image, Address address) {
    const auto text = read_c_string(image, address);
    return text && is_identifier(*text) ? text : std::nullopt;
}

bool is_code_or_null(const PeImage& image, Address address) { return address == 0 || is_code_address(image, address); }

/// The generator gives an empty array a null pointer, and only an empty one.
bool is_array_of(Address array, size_t count) { return (array == 0) == (count == 0); }

std::optional<PropertyParams> read_property_params(const PeImage& image, Address record) {
    using namespace layout::property;
    if (!is_data_address(image, record)) return std::nullopt;
    const auto name_address = read_value_at<Address>(image, record + name_at);
    const auto name = name_address ? read_identifier(image, *name_address) : std::nullopt;
    const auto flags = read_value_at<uint8_t>(image, record + flags_at);
    const auto array_dim = read_value_at<uint16_t>(image, record + array_dim_at);
    if (!name || !flags || !array_dim) return std::nullopt;
    return PropertyParams{.name = *name,
                          .type_function = read_value_at<Address>(image, record + type_function_at).value_or(0),
                          .array_dim = *array_dim,
                          .kind_code = static_cast<uint8_t>(*flags & kind_mask)};
}

std::optional<std::vector<Address>> read_pointer_array(const PeImage& image, Address array, size_t count) {
    // An empty list arrives as zero bytes at address 0. `read_at` has to accept that, or a type
    // without properties would be turned away.
    const auto bytes = read_at(image, array, count * sizeof(Address));
    if (!bytes) return std::nullopt;
    std::vector<Address> pointers(count);
    for (size_t i = 0; i < count; ++i) pointers[i] = load<Address>(&(*bytes)[i * sizeof(Address)]);
    return pointers;
}

std::optional<PropertyList> read_property_array(const PeImage& image, Address array, size_t count) {
    const auto records = is_array_of(array, count) ? read_pointer_array(image, array, count) : std::nullopt;
    if (!records) return std::nullopt;
    PropertyList properties;
    for (const Address record : *records) {
        const auto property = read_property_params(image, record);
        // One unreadable property rejects the whole record. Skipping it could part a container
        // from the inner properties that must come just before it.
        if (!property) return std::nullopt;
        properties.push_back(*property);
    }
    return properties;
}

std::optional<StructRecord> recognise_struct(const PeImage& image, const layout::Struct& raw) {
    // The test for a single bit also excludes an alignment of 0, so it must come before the
    // division. With alignment 8, a size of 24 passes and 20 does not. These cheap tests run
    // before the name and the properties are read.
    const bool plausible = std::has_single_bit(raw.alignment) && raw.alignment <= max_alignment && raw.size != 0 &&
                           raw.size % raw.alignment == 0 && (raw.padding[0] | raw.padding[1] | raw.padding[2]) == 0 &&
                           raw.object_flags <= max_object_flags && is_code_or_null(image, raw.parent_function) &&
                           is_code_or_null(image, raw.operations_function);
    const auto name = plausible ? read_identifier(image, raw.name) : std::nullopt;
    if (!name) return std::nullopt;
    auto properties = read_property_array(image, raw.properties, raw.property_count);
    if (!properties) return std::nullopt;
    return StructRecord{*name, raw.parent_function, std::move(*properties)};
}

std::optional<EnumRecord> recognise_enum(const PeImage& image, const layout::Enum& raw, Address address) {
    const bool plausible = raw.entry_count <= max_enum_entries && raw.flags <= max_enum_flags &&
                           raw.form <= max_enum_form && is_array_of(raw.entries, raw.entry_count) &&
                           is_code_or_null(image, raw.display_name_function);
    const auto name = plausible ? read_identifier(image, raw.name) : std::nullopt;
    // The native type must contain the name, as "EShape" is contained in "::EShape". An unreadable
    // one counts as empty text, which cannot contain a name that `read_identifier` has found not
    // to be empty.
    if (!name || !read_c_string(image, raw.native_type).value_or("").contains(*name)) return std::nullopt;

    // Forms 1 and 2 both mean qualified entries; only the lowest bit of the flags marks a flags
    // enum.
    EnumRecord record{address, raw.package_function, *name, raw.form != 0, (raw.flags & 1) != 0};
    for (size_t i = 0; i < raw.entry_count; ++i) {
        const auto entry = read_value_at<layout::EnumEntry>(image, raw.entries + i * sizeof(layout::EnumEntry));
        const auto entry_name = entry ? read_c_string(image, entry->name) : std::nullopt;
        if (!entry_name || !is_qualified_name(*entry_name)) return std::nullopt;
        record.entries.push_back({*entry_name, entry->value});
    }
    return record;
}

std::optional<ClassRegistration> recognise_registration(const PeImage& image, const layout::ClassRegistration& raw) {
    // The construct function is not checked here, since `walk_section` has already found its word,
    // the first of the record, to be a code address. Another caller would have to do the same.
    const PeSection* state = section_of(image, raw.state);
    if (!state || !state->is_data() || !state->is_writable()) return std::nullopt;
    auto name = is_code_address(image, raw.class_function) ? read_utf16_name(image, raw.utf16_name) : std::nullopt;
    // Two characters are the least: `engine_name` in the scan drops the prefix letter and needs a
    // name to remain.
    if (!name || name->size() < 2 || !is_identifier(*name)) return std::nullopt;
    return ClassRegistration{raw.construct_function, raw.class_function, std::move(*name)};
}

std::optional<ClassRecord> recognise_class(const PeImage& image, const layout::Class& raw,
                                           const ClassRegistration& registration) {
    // The class function ties the record to its registration; the other tests only say that the
    // bytes look like a class. At least one dependency is required because the package is always
    // among them.
    const bool plausible = raw.class_function == registration.class_function && raw.dependency_count() > 0 &&
                           (raw.config_name == 0 || read_c_string(image, raw.config_name)) &&
                           is_data_address(image, raw.type_information) &&
                           is_array_of(raw.functions, raw.function_count()) &&
                           is_array_of(raw.interfaces, raw.interface_count());
    if (!plausible) return std::nullopt;
    auto dependencies = read_pointer_array(image, raw.dependencies, raw.dependency_count());
    const auto is_code = [&](Address function) { return is_code_address(image, function); };
    if (!dependencies || !std::ranges::all_of(*dependencies, is_code)) return std::nullopt;
    auto properties = read_property_array(image, raw.properties, raw.property_count());
    if (!properties) return std::nullopt;
    return ClassRecord{registration.name, registration.construct_function, std::move(*dependencies),
                       std::move(*properties), raw.flags};
}

void walk_section(const PeImage& image, const PeSection& section, RecordTables& tables,
                  std::vector<ClassRegistration>& registrations) {
    // The window is 72 bytes and the largest layout loaded below is 56, so these loads stay inside
    // the section. A larger layout tried here must still fit the window. Records are found only at
    // multiples of 8 bytes from the section's start.
    for (size_t offset = 0; offset + walk_window <= section.raw.size(); offset += sizeof(Address)) {
        const uint8_t* here = &section.raw[offset];
        // All three records begin with a function, which rules out most of the words.
        if (!is_code_address(image, load<Address>(here))) continue;
        const Address address = section.virtual_address + offset;
        // The first recogniser that accepts wins, so one address enters one table at most.
        // Changing the order could change how an ambiguous record is read.
        if (auto structure = recognise_struct(image, load<layout::Struct>(here))) {
            // The key is the address of the record in memory, not its offset in the file, because
            // that is what the code of a construct function refers to.
            tables.struct_by_address[address] = structure->name;
            tables.structs.push_back(std::move(*structure));
        } else if (auto enumeration = recognise_enum(image, load<layout::Enum>(here), address)) {
            tables.enum_by_address[address] = enumeration->name;
            tables.enums.push_back(std::move(*enumeration));
        } else if (auto registration = recognise_registration(image, load<layout::ClassRegistration>(here))) {
            registrations.push_back(std::move(*registration));
        }
    }
}

/// The record of a class has no name: it is one of the addresses that its construct function forms.
std::optional<ClassRecord> find_class(const PeImage& image, const ClassRegistration& registration) {
    // The function forms other addresses too. Those that cannot be read as a class, or do not
    // match the registration, are passed over, and the first match is taken.
    for (const Address target : lea_targets(image, registration.construct_function)) {
        const auto raw = read_value_at<layout::Class>(image, target);
        if (auto record = raw ? recognise_class(image, *raw, registration) : std::nullopt) return record;
    }
    return std::nullopt;
}

}  // namespace

RecordTables find_reflection_records(const PeImage& image) {
    RecordTables tables;
    std::vector<ClassRegistration> registrations;
    for (const PeSection& section : image.sections) {
        if (section.is_data()) walk_section(image, section, tables, registrations);
    }
    std::unordered_set<Address> seen;
    for (const ClassRegistration& registration : registrations) {
        // The function is marked before its record is looked for, so a second registration with
        // the same function is skipped whatever the first one gave. Construct functions are
        // therefore unique among the classes.
        if (!seen.insert(registration.construct_function).second) continue;
        if (auto record = find_class(image, registration)) tables.classes.push_back(std::move(*record));
    }
    return tables;
}

}  // namespace marl::mappings

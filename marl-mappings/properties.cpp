#include "marl-mappings/properties.hpp"

#include <algorithm>

#include "marl-base/quote.hpp"

namespace marl::mappings {
namespace {

using uasset::PropKind;
using uasset::PropType;

/// What is left of a list. It is read from its end, where a container is met before its contents.
using PropertyStack = std::span<const PropertyParams>;

constexpr int max_depth = 8;

std::unexpected<PropertyError> malformed(std::string_view message) {
    return refuse("Malformed({})", quoted_text(message));
}

std::optional<PropKind> kind_of_code(uint8_t code) {
    using enum PropKind;
    switch (code) {
        case 0x00: return Byte;
        case 0x01: return Int8;
        case 0x02: return Int16;
        case 0x03: return Int;
        case 0x04: return Int64;
        case 0x05: return UInt16;
        case 0x06: return UInt32;
        case 0x07: return UInt64;
        case 0x0A: return Float;
        case 0x0B: return Double;
        case 0x0C: return Bool;
        case 0x0D: return SoftObject;  // to a class
        case 0x0E: return WeakObject;
        case 0x0F: return LazyObject;
        case 0x10: return SoftObject;
        case 0x11: return Object;  // a class
        case 0x12: return Object;
        case 0x13: return Interface;
        case 0x14: return Name;
        case 0x15: return Str;
        case 0x16: return Array;
        case 0x17: return Map;
        case 0x18: return Set;
        case 0x19: return Struct;
        case 0x1A: return Delegate;
        case 0x1B: return MulticastDelegate;  // inline
        case 0x1C: return MulticastDelegate;  // sparse
        case 0x1D: return Text;
        case 0x1E: return Enum;
        case 0x1F: return FieldPath;
        case 0x20: return Double;  // a large-world coordinate
        case 0x21: return Optional;
        case 0x23: return Utf8Str;
        case 0x24: return AnsiStr;
        default: return std::nullopt;
    }
}

int inner_count(PropKind kind) {
    using enum PropKind;
    if (kind == Map) return 2;
    return kind == Array || kind == Set || kind == Optional || kind == Enum ? 1 : 0;
}

/// Takes one property off the stack, with those inside it.
Result<PropType, PropertyError> convert_property_type(PropertyContext& context, PropertyStack& stack, int depth) {
    if (depth > max_depth) return malformed("conteneurs imbriqués trop profondément");
    if (stack.empty()) return malformed("conteneur sans propriété intérieure");
    const PropertyParams& params = stack.back();
    stack = stack.first(stack.size() - 1);

    const auto kind = kind_of_code(params.kind_code);
    if (!kind) return refuse("UnknownType({})", params.kind_code);
    if (kind == PropKind::Byte && params.type_function != 0 && is_code_address(context.image(), params.type_function)) {
        return PropType::enumeration(PropType::simple(PropKind::Byte), context.enum_name_of_fn(params.type_function));
    }

    PropType type{.kind = *kind};
    for (int i = 0; i < inner_count(*kind); ++i) {
        MARL_TRY(auto inner, convert_property_type(context, stack, depth + 1));
        type.children.push_back(std::move(inner));
    }
    if (kind == PropKind::Struct) type.name = context.type_name_of_fn(params.type_function);
    if (kind == PropKind::Enum) type.name = context.enum_name_of_fn(params.type_function);
    return type;
}

std::optional<std::string_view> record_formed_by(const PeImage& image, Address function, const NamesByAddress& names) {
    for (const Address target : lea_targets(image, function)) {
        if (const auto record = names.find(target); record != names.end()) return record->second;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> PropertyContext::name_in(Directory& directory, Address function) {
    const auto [known, is_new] = directory.by_function.try_emplace(function);
    if (is_new) known->second = record_formed_by(image_, function, directory.by_record);
    if (!known->second) ++unnamed_refs_;
    return std::optional<std::string>(known->second);
}

Result<void, PropertyError> convert_property_list(PropertyContext& context, const PropertyList& list,
                                                  uasset::StructSchema& owner) {
    for (PropertyStack stack = list; !stack.empty();) {
        const PropertyParams& params = stack.back();
        if (params.array_dim > UINT8_MAX) {
            return malformed(format("{} : tableau fixe de {}", params.name, params.array_dim));
        }
        MARL_TRY(auto type, convert_property_type(context, stack, 0));
        owner.props.push_back({std::string(params.name), std::move(type), 0, static_cast<uint8_t>(params.array_dim)});
    }
    std::ranges::reverse(owner.props);

    for (uasset::PropSchema& prop : owner.props) {
        prop.index = owner.slot_count;
        const int end = prop.index + std::max<int>(prop.array_dim, 1);
        if (end > UINT16_MAX) return malformed("trop d'emplacements");
        owner.slot_count = static_cast<uint16_t>(end);
    }
    return {};
}

}  // namespace marl::mappings

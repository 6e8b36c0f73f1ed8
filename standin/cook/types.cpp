/*
 * Parses lists of declarations into a schema and a record of where each type comes from. `Tokens`
 * cuts a list into words and punctuation, and the recursive parse functions consume them in order,
 * merging repeated declarations into the same entry. A field's type name may be declared later, so
 * unknown names are first taken for structs, and `parse_types` resolves them once all lists are
 * read. `native_schema` then derives a reduced copy for the mappings.
 */
#include "standin/cook/types.hpp"

#include <algorithm>

#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace standin {
namespace {

using uasset::PropKind;
using uasset::PropType;

constexpr std::string_view what = "list of types";

/// The words and punctuation of a list, without its comments.
class Tokens {
public:
    // The tokens are views into `list`, so its text must outlive them. A line without "#" is kept
    // whole, as `find` then returns `npos`.
    explicit Tokens(std::string_view list) {
        for (const std::string_view line : split(list, '\n')) {
            for (const std::string_view word : split_words(line.substr(0, line.find('#')))) add(word);
        }
    }

    [[nodiscard]] bool at_end() const { return next_ == tokens_.size(); }

    Result<std::string> take() {
        if (at_end()) return invalid(what, "unfinished declaration");
        return std::string(tokens_[next_++]);
    }

    bool accept(std::string_view token) {
        const bool found = !at_end() && tokens_[next_] == token;
        // Moves on by one only when the token matched, so a caller can try another token at the
        // same place.
        next_ += found;
        return found;
    }

    Result<> expect(std::string_view token) {
        // The message quotes the last token consumed, so at least one must have been taken before;
        // `parse_list` takes a keyword and a name first. For `X Int` it reads: ":" expected after
        // "X".
        if (!accept(token)) return invalid(what, "\"{}\" expected after \"{}\"", token, tokens_[next_ - 1]);
        return {};
    }

private:
    void add(std::string_view word) {
        while (!word.empty()) {
            // At a punctuation mark the search gives 0, which `max` raises to 1 so that the mark
            // becomes a token and the loop advances. "Map<Name," gives "Map", "<", "Name" and ",".
            const size_t length = std::max<size_t>(word.find_first_of("{}<>[]:,"), 1);
            tokens_.push_back(word.substr(0, length));
            word.remove_prefix(tokens_.back().size());
        }
    }

    std::vector<std::string_view> tokens_;
    size_t next_ = 0;
};

/// A name that is no `PropKind` is taken for a struct, until every enum is known.
Result<PropType> parse_type(Tokens& tokens) {
    MARL_TRY(auto name, tokens.take());
    PropType type = PropType::structure(name);
    for (uint8_t kind = 0; kind < uasset::prop_kind_count; ++kind) {
        if (to_string(PropKind{kind}) == name) type = PropType{.kind = PropKind{kind}};
    }
    // These kinds take one type in angle brackets and a map takes two, key first. Each ">" is a
    // token of its own, so the ">>" of `Map<Name, Array<Object>>` closes two levels.
    const bool has_element =
        type.kind == PropKind::Array || type.kind == PropKind::Set || type.kind == PropKind::Optional;
    if (!has_element && type.kind != PropKind::Map) return type;

    MARL_TRY(tokens.expect("<"));
    MARL_TRY(type.children.emplace_back(), parse_type(tokens));
    if (type.kind == PropKind::Map) {
        MARL_TRY(tokens.expect(","));
        MARL_TRY(type.children.emplace_back(), parse_type(tokens));
    }
    MARL_TRY(tokens.expect(">"));
    return type;
}

Result<uint8_t> parse_dimension(Tokens& tokens) {
    if (!tokens.accept("[")) return 1;
    MARL_TRY(const auto digits, tokens.take());
    const auto dimension = parse_u32(digits);
    // The dimension is stored in a byte: 255 is accepted, while 256 or a word that is no number is
    // refused.
    if (!dimension || !std::in_range<uint8_t>(*dimension)) return invalid(what, "array of {} elements", digits);
    MARL_TRY(tokens.expect("]"));
    return static_cast<uint8_t>(*dimension);
}

Result<> parse_field(Tokens& tokens, uasset::StructSchema& owner) {
    MARL_TRY(auto name, tokens.take());
    MARL_TRY(tokens.expect(":"));
    MARL_TRY(auto type, parse_type(tokens));
    MARL_TRY(const auto dimension, parse_dimension(tokens));
    // A field may be repeated only with the same type and dimension. Enums are still unresolved on
    // both sides here, so two mentions of `EMode` compare equal.
    const auto known = std::ranges::find(owner.props, name, &uasset::PropSchema::name);
    if (known == owner.props.end()) {
        owner.append(std::move(name), std::move(type), dimension);
    } else if (known->prop_type != type || known->array_dim != dimension) {
        return invalid(what, "{}.{} has two types", owner.name, name);
    }
    return {};
}

Result<> parse_struct(Tokens& tokens, uasset::StructSchema& declared) {
    if (tokens.accept(":")) {
        MARL_TRY(const auto parent, tokens.take());
        // With no parent known yet, `value_or` compares the new one with itself and it is
        // accepted. A later declaration without ":" leaves the known parent alone.
        if (declared.super_name.value_or(parent) != parent) return invalid(what, "{} has two parents", declared.name);
        declared.super_name = parent;
    }
    MARL_TRY(tokens.expect("{"));
    while (!tokens.accept("}")) MARL_TRY(parse_field(tokens, declared));
    return {};
}

Result<> parse_enum(Tokens& tokens, std::vector<uasset::EnumEntry>& entries) {
    MARL_TRY(tokens.expect("{"));
    while (!tokens.accept("}")) {
        MARL_TRY(auto name, tokens.take());
        // A new enumerator's value is its position: { Off On } gives 0 and 1, and declaring the
        // enum again with { On Auto } adds only `Auto`, as 2.
        if (std::ranges::count(entries, name, &uasset::EnumEntry::name) == 0) entries.push_back({entries.size(), name});
    }
    return {};
}

Result<TypeKind> kind_of(std::string_view keyword) {
    if (keyword == "class") return TypeKind::Class;
    if (keyword == "struct") return TypeKind::Struct;
    if (keyword == "enum") return TypeKind::Enum;
    return invalid(what, "\"{}\" starts no declaration", keyword);
}

Result<> parse_list(Tokens tokens, Types& types) {
    // Starts empty for each list, so a list cannot rely on the module named in the one before.
    std::string module;
    while (!tokens.at_end()) {
        MARL_TRY(const auto keyword, tokens.take());
        MARL_TRY(const auto name, tokens.take());
        if (keyword == "module") {
            module = name;
            continue;
        }
        MARL_TRY(const auto kind, kind_of(keyword));
        if (module.empty()) return invalid(what, "{} is in no module", name);
        // The first declaration gives the module.
        const auto [origin, is_new] = types.origins.try_emplace(name, TypeOrigin{kind, module});
        // Also refuses a class declared again as a struct, although both are kept in
        // `schema.structs`.
        if (origin->second.kind != kind) return invalid(what, "{} is of two kinds", name);
        // The entry must exist under its name before `parse_struct` fills it; later declarations
        // of the type reuse it.
        if (is_new && kind != TypeKind::Enum) types.schema.add_struct({.name = name});
        MARL_TRY(kind == TypeKind::Enum ? parse_enum(tokens, types.schema.enums[name])
                                        : parse_struct(tokens, types.schema.structs[name]));
    }
    return {};
}

Result<> resolve_enums(PropType& type, const Types& types) {
    // Goes through element, key and value types first, so an enum inside `Map<Name, Array<EMode>>`
    // is found as well.
    for (PropType& child : type.children) MARL_TRY(resolve_enums(child, types));
    if (type.kind != PropKind::Struct) return {};
    // Any name left as a struct must have been declared somewhere; this is where a misspelt type
    // such as `Vectr` is reported.
    MARL_TRY(types.object_path(type.name.value_or("")));
    if (types.schema.enums.contains(*type.name))
        type = PropType::enumeration(PropType::simple(PropKind::Byte), type.name);
    return {};
}

/// The engine names it after what the enumerators share up to a "_", or else after the enum.
std::string maximum_name(const std::string& enumeration, std::span<const uasset::EnumEntry> entries) {
    // Starts from the first enumerator and drops characters until the rest ends in "_" and begins
    // every name. { Mode_Off Mode_On } shrinks to "Mode_" and gives "Mode_MAX". { Off On } shrinks
    // to nothing, so for `EMode` the result is "EMode_MAX".
    std::string prefix = entries.empty() ? "" : entries.front().name;
    const auto is_shared = [&](const uasset::EnumEntry& entry) { return entry.name.starts_with(prefix); };
    while (!prefix.empty() && !(prefix.ends_with('_') && std::ranges::all_of(entries, is_shared))) prefix.pop_back();
    return (prefix.empty() ? enumeration + "_" : prefix) + "MAX";
}

}  // namespace

Result<std::string> Types::object_path(std::string_view name) const {
    const auto found = origins.find(name);
    if (found == origins.end()) return invalid(what, "{} is not declared", name);
    return marl::format("{}.{}", found->second.module, name);
}

Result<Types> parse_types(std::span<const std::string_view> lists) {
    Types types;
    for (const std::string_view list : lists) MARL_TRY(parse_list(Tokens{list}, types));
    // Must wait until all lists are parsed, because a parent or an enum may be declared in a later
    // list than its first use.
    for (auto& [name, declared] : types.schema.structs) {
        if (declared.super_name) MARL_TRY(types.object_path(*declared.super_name));
        for (auto& prop : declared.props) MARL_TRY(resolve_enums(prop.prop_type, types));
    }
    return types;
}

uasset::Schema native_schema(const Types& types) {
    uasset::Schema schema = types.schema;
    for (const auto& [name, origin] : types.origins) {
        if (origin.is_native()) continue;
        // A name is either a struct or an enum, so one of the two calls finds nothing and does
        // nothing.
        schema.structs.erase(name);
        schema.enums.erase(name);
    }
    // The added entry's value is the count before it: `EMode` with `Off` and `On` gets "EMode_MAX"
    // as 2. It is added to the copy only, so `types` keeps the enumerators as declared.
    for (auto& [name, entries] : schema.enums) entries.push_back({entries.size(), maximum_name(name, entries)});
    return schema;
}

}  // namespace standin

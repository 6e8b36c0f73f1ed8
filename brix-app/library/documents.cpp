/*
 * Reads the JSON documents of a stage's folder and turns what is wrong with one into a refusal
 * that names it. A StageDocument gives the path, the cap, the typed fields and an optional further
 * check, and the same two steps serve them all: read_document_bytes fetches the text, document_in
 * parses and checks it. The public readers differ in which of the steps they run and in whether
 * damage is told under the short name or the whole path. Nothing is kept between calls.
 */
#include "brix-app/library/documents.hpp"

#include "brix-app/library/reasons.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"
#include "marl-registry/stage_list.hpp"

namespace brix::app {
namespace {

/// The failure of a read of `path`, which names it once: some of the reader's failures name it already.
IoError naming_once(const Path& path, IoError error) {
    const std::string name = path_text(path);
    // A message that begins with the path stays as it is; another, such as "read error", becomes
    // "a/route.json : read error".
    if (!error.message.starts_with(name)) error.message = format("{} : {}", name, error.message);
    return error;
}

bool has_type(const Json& value, FieldType type) {
    switch (type) {
        case FieldType::text: return value.is_string();
        case FieldType::number: return value.is_number();
        case FieldType::object: return value.is_object();
        case FieldType::list: return value.is_array();
        case FieldType::boolean: return value.is_bool();
    }
    // Reached only by a value outside the enum, since each listed type returns above.
    return false;
}

/// A field within the field `parent` of a document, by the name or the place that it has there.
std::string within(std::string_view parent, std::string_view field) { return format("{} › {}", parent, field); }

OwnReason reason_of_type(FieldType type) {
    switch (type) {
        case FieldType::text: return OwnReason::field_not_text;
        case FieldType::number: return OwnReason::field_not_number;
        case FieldType::object: return OwnReason::field_not_object;
        case FieldType::list: return OwnReason::field_not_list;
        case FieldType::boolean: return OwnReason::field_not_boolean;
    }
    return OwnReason::field_not_text;
}

LibraryResult<std::optional<std::string>> read_document_bytes(const Path& file, std::string_view name,
                                                              const StageDocument& document) {
    auto text = read_plain_file_capped(file, document.max_bytes);
    // Asked before the search for damage, so that a missing file is an empty answer and not a
    // refusal.
    if (!text && text.error().not_found()) return std::nullopt;
    if (!text) {
        // What cannot be opened as a plain file within the cap is damage of the document. Any
        // other failure is the system's, and goes out as a library error with the path.
        if (auto damage = unopenable_damage(file, document.max_bytes)) {
            return damaged_document_error(name, *std::move(damage));
        }
        return library_error(naming_once(file, text.error()));
    }
    return std::optional<std::string>(*std::move(text));
}

// The order matters: fields are looked up only once the value is known to be an object, and
// out_of_bounds counts on fields whose types have passed. The first thing found wrong is the one
// told, and the later checks do not run.
LibraryResult<Json> document_in(std::string_view text, std::string_view name, const StageDocument& document) {
    auto parsed = parse_json(text);
    if (!parsed) return damaged_document_error(name, json_damage(text, parsed.error()));
    if (!parsed->is_object()) return damaged_document_error(name, not_an_object());
    if (auto damage = wrongly_typed(*parsed, document.fields)) return damaged_document_error(name, *std::move(damage));
    if (auto damage = document.out_of_bounds ? document.out_of_bounds(*parsed) : std::nullopt) {
        return damaged_document_error(name, *std::move(damage));
    }
    return *std::move(parsed);
}

LibraryResult<std::optional<Json>> read_document(const Path& file, std::string_view name,
                                                 const StageDocument& document) {
    MARL_TRY(const auto text, read_document_bytes(file, name, document));
    // Only a missing file stops here. An empty text is a text, and goes on to the parser.
    if (!text) return std::nullopt;
    MARL_TRY(Json parsed, document_in(*text, name, document));
    return std::optional<Json>(std::move(parsed));
}

}  // namespace

DocumentDamage wrong_type(std::string_view key, FieldType type) {
    Said said = say(reason_of_type(type), {std::string(key)});
    return {std::move(said.text), std::move(said.reason)};
}

std::optional<DocumentDamage> wrongly_typed(const Json& object, std::span<const UsedField> fields,
                                            std::string_view parent) {
    for (const UsedField& field : fields) {
        const Json& value = object[field.key];
        if (value.is_null() || has_type(value, field.type)) continue;
        return wrong_type(parent.empty() ? std::string(field.key) : within(parent, field.key), field.type);
    }
    return std::nullopt;
}

LibraryResult<std::optional<Json>> read_stage_document(const StageFolder& stage, const StageDocument& document) {
    return read_document(document.file(stage), document.name, document);
}

LibraryResult<Json> stage_document_in(const StageDocument& document, std::string_view text) {
    return document_in(text, document.name, document);
}

LibraryResult<std::optional<std::string>> read_stage_document_bytes(const StageFolder& stage,
                                                                    const StageDocument& document) {
    return read_document_bytes(document.file(stage), document.name, document);
}

LibraryResult<std::optional<Json>> read_library_document(const StageFolder& stage, const StageDocument& document) {
    const Path file = document.file(stage);
    // The path stands in for document.name in each refusal for damage; the cap and the checks stay
    // those of the document.
    return read_document(file, path_text(file), document);
}

// Run by document_in after menu_fields have passed, so "depart" is an object or null here, and
// "altitude" and "secteurs" are lists or null.
std::optional<DocumentDamage> menu_out_of_bounds(const Json& menu) {
    // The fields themselves have their types: what lies within them is told first, as they are.
    if (auto damage = wrongly_typed(menu["depart"], menu_start_fields, "depart")) return damage;
    for (const std::string_view key : menu_number_lists) {
        size_t place = 0;
        for (const Json& item : menu[key].items()) {
            if (!item.is_null() && !has_type(item, FieldType::number)) {
                return wrong_type(within(key, std::to_string(place)), FieldType::number);
            }
            // Nulls are counted though they pass, so that the place is the one in the file: in
            // "altitude" [12, null, "x"], the text is told as "altitude › 2".
            ++place;
        }
    }
    // The registry's own parser has the last word, and only its success counts here: the menu it
    // gives is dropped.
    if (marl::registry::parse_stage_menu(menu)) return std::nullopt;
    Said said = say(OwnReason::out_of_bounds);
    return DocumentDamage{std::move(said.text), std::move(said.reason)};
}

// A null "nom" gives no text, so the search goes on to the route. A stage without a route skips
// that step and ends at its id.
std::string stage_name(const StageFolder& stage, const Json& meta, const std::optional<Json>& route) {
    if (const auto name = meta["nom"].as_string()) return std::string(*name);
    if (const auto name = route ? (*route)["name"].as_string() : std::nullopt) return std::string(*name);
    return stage.id;
}

}  // namespace brix::app

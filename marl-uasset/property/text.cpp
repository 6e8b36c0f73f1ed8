/*
 * Converts FText between its stored bytes and JSON, in both directions. The stored form is a flags
 * word, a history byte and then fields that depend on the history. Reading dispatches on that
 * byte, while writing has no such byte to go by and infers the history from which members the JSON
 * has. The two sides must therefore agree on member names and field order.
 */
#include "marl-uasset/property/text.hpp"

#include "marl-base/out.hpp"
#include "marl-uasset/property/writer.hpp"

namespace marl::uasset {
namespace {

constexpr int8_t history_none = -1;
constexpr int8_t history_base = 0;
constexpr int8_t history_string_table = 11;

// Each branch consumes exactly the fields of its history. An unknown history has no known length,
// so it has to be an error: the cursor could not be placed after the text.
Result<Json> read_history(const PropContext& context, Cursor& cursor, int8_t history) {
    switch (history) {
        case history_base: {
            MARL_TRY(const auto text_namespace, cursor.read_fstring("text namespace"));
            MARL_TRY(const auto key, cursor.read_fstring("text key"));
            MARL_TRY(const auto source, cursor.read_fstring("text source"));
            // Stored order is namespace, key, source, whereas the JSON puts the text first.
            return Json::object({{"text", source}, {"namespace", text_namespace}, {"key", key}});
        }
        case history_string_table: {
            MARL_TRY(const auto table, read_fname(context, cursor));
            MARL_TRY(const auto key, cursor.read_fstring("string table key"));
            return Json::object({{"table", table}, {"key", key}});
        }
        case history_none: {
            MARL_TRY(const uint32_t has_invariant, cursor.read_u32("text has invariant"));
            // No string follows a zero flag; null keeps that apart from an empty string that is
            // present.
            if (has_invariant == 0) return Json();
            return cursor.read_fstring("text invariant");
        }
        default: return unsupported("FText à historique {}", int{history});
    }
}

// The view borrows from the JSON value, which must outlive it.
Result<std::string_view> text_field(const Json& field, std::string_view what = "FText") {
    if (const auto text = field.as_string()) return *text;
    return invalid(what, "valeur JSON inattendue");
}

Result<> write_invariant(Bytes& out, const Json& invariant) {
    put_u8(out, static_cast<uint8_t>(history_none));
    put_u32(out, invariant.is_null() ? 0 : 1);
    if (invariant.is_null()) return {};
    MARL_TRY(const auto text, text_field(invariant, "FText invariant"));
    put_fstring(out, text);
    return {};
}

}  // namespace

Result<Json> read_text(const PropContext& context, Cursor& cursor) {
    MARL_TRY(const uint32_t flags, cursor.read_u32("text flags"));
    MARL_TRY(const int8_t history, cursor.read_i8("text history"));
    MARL_TRY(Json value, read_history(context, cursor, history));
    if (flags == 0) return value;
    // Flags need an object to live in, so a bare string or null is wrapped first: "Hi" with flags
    // 2 becomes {"invariant": "Hi", "flags": 2}.
    if (!value.is_object()) value = Json::object({{"invariant", value}});
    value.set("flags", flags);
    return value;
}

Result<> write_text(iostore::NameMap& names, Bytes& out, const Json& value) {
    // Missing flags count as 0, which matches read_text leaving them out in that case.
    put_u32(out, static_cast<uint32_t>(value["flags"].as_u64().value_or(0)));
    // The wrapped and the bare form of an invariant give the same bytes after the flags. This test
    // comes first so that such an object is not taken for one of the other histories.
    if (const Json* invariant = value.find("invariant")) return write_invariant(out, *invariant);
    if (value.is_string() || value.is_null()) return write_invariant(out, value);

    if (const Json* table = value.find("table")) {
        MARL_TRY(const auto table_name, text_field(*table, "FText table"));
        // Both fields are checked before the history byte is written.
        MARL_TRY(const auto key, text_field(value["key"]));
        put_u8(out, history_string_table);
        PropWriter::write_fname(names, out, table_name);
        put_fstring(out, key);
        return {};
    }
    put_u8(out, history_base);
    // This is the order read_history reads them in, not the order of the JSON members.
    for (const std::string_view member : {"namespace", "key", "text"}) {
        MARL_TRY(const auto text, text_field(value[member]));
        put_fstring(out, text);
    }
    return {};
}

}  // namespace marl::uasset

/*
 * Writes a `Json` as text, compact or indented, by walking it recursively and appending to one
 * string. Arrays and objects share one list routine, which picks the overload of `write` for items
 * or for members. The current depth is the only state besides the output, and it serves the
 * indentation alone.
 */
#include "marl-base/json.hpp"
#include "marl-base/number.hpp"

namespace marl {
namespace {

struct JsonWriter {
    bool pretty = false;
    size_t depth = 0;
    std::string out;

    void write(const Json& value) {
        if (const auto text = value.as_string()) {
            write_string(*text);
        } else if (value.is_array()) {
            write_list('[', value.items(), ']');
        } else if (value.is_object()) {
            write_list('{', value.members(), '}');
        } else if (value.is_float()) {
            // Finite here, since `Json` turns other floats into null.
            out += json_text(*value.as_f64());
        } else if (value.is_integer()) {
            // `as_u64` covers all integers from 0 up, so the second branch writes only negative
            // ones.
            out += value.as_u64() ? std::to_string(*value.as_u64()) : std::to_string(*value.as_i64());
        } else {
            out += value.is_null() ? "null" : *value.as_bool() ? "true" : "false";
        }
    }

    void write(const Json::Member& member) {
        write_string(member.key);
        out += pretty ? ": " : ":";
        write(member.value);
    }

    template <class Element>
    void write_list(char open, std::span<const Element> elements, char close) {
        out += open;
        ++depth;
        for (const Element& element : elements) {
            // Compares addresses to tell the first element, which takes no comma.
            if (&element != elements.data()) out += ',';
            break_line();
            write(element);
        }
        // Lowered before the last break, so that the closing bracket lines up with the line that
        // opened the list. An empty list stays "[]" or "{}" even when indented.
        --depth;
        if (!elements.empty()) break_line();
        out += close;
    }

    void break_line() {
        if (pretty) out.append(1, '\n').append(2 * depth, ' ');
    }

    void write_string(std::string_view text) {
        out += '"';
        for (const char c : text) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (static_cast<uint8_t>(c) < 0x20) {
                        out += format("\\u{:04x}", static_cast<int>(c));
                    } else {
                        out += c;
                    }
            }
        }
        out += '"';
    }
};

std::string write_json(const Json& value, bool pretty) {
    JsonWriter writer{.pretty = pretty};
    writer.write(value);
    return std::move(writer.out);
}

}  // namespace

std::string Json::text() const { return write_json(*this, false); }
std::string Json::pretty_text() const { return write_json(*this, true); }

}  // namespace marl

/*
 * Converts names between text, the batches in which they are stored, and pairs of a table index
 * and a number. A batch holds the count, the size of the texts, a hash version, the hashes, the
 * headers and then the texts; its reader and writer must agree on that order. `NameMap` splits a
 * trailing number off a name, so that "Foo_1" and "Foo_2" share the entry "Foo", and `name_text`
 * joins the two again.
 */
#include "marl-iostore/names.hpp"

#include <charconv>

#include "marl-base/byte_order.hpp"
#include "marl-base/format.hpp"
#include "marl-base/out.hpp"
#include "marl-base/text.hpp"
#include "marl-base/unicode_case.hpp"
#include "marl-iostore/city_hash.hpp"

namespace marl::iostore {
namespace {

constexpr uint64_t name_hash_version = 0xC1640000;
// The top bit of a 16-bit header marks UTF-16 text; the 15 bits below it hold the length in
// characters or UTF-16 units, not in bytes.
constexpr size_t utf16_flag = 0x8000;
constexpr size_t hash_size = 8;
constexpr size_t header_size = 2;
// Nine digits reach 999999999, which still fits 32 bits after the one that `split_number` adds.
// Ten digits might not.
constexpr size_t max_suffix_digits = 9;

Result<std::string> read_name(Cursor& cursor, size_t header) {
    const size_t length = header % utf16_flag;
    const bool wide = header & utf16_flag;
    // A header of 0x8003 means three UTF-16 units and takes 6 bytes; 0x0003 takes 3.
    MARL_TRY(const ByteView bytes, wide ? cursor.take(2 * length, "utf-16 name") : cursor.take(length, "name"));
    // An 8-bit name is ISO 8859-1, whose codes are those of UTF-16.
    std::u16string units(length, 0);
    for (size_t i = 0; i < length; ++i) {
        units[i] = static_cast<char16_t>(wide ? bytes[2 * i] | bytes[2 * i + 1] << 8 : bytes[i]);
    }
    return from_utf16(units);
}

Bytes stored_text(std::string_view name) {
    // Text beyond ASCII is written as UTF-16 even where it was read from an 8-bit name.
    return is_ascii(name) ? Bytes(name.begin(), name.end()) : utf16le_bytes(name);
}

}  // namespace

NumberedName split_number(std::string_view text) {
    const size_t underscore = text.rfind('_');
    if (underscore == std::string_view::npos || underscore == 0) return {text};
    const std::string_view digits = text.substr(underscore + 1);
    // A leading zero stays in the name, as the number could not give it back: "Foo_01" stays
    // whole, while "Foo_0" is split.
    if (digits.size() > max_suffix_digits || (digits.size() > 1 && digits[0] == '0')) return {text};
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return {text};
    // Stored one higher, so that 0 is left to mean no number: "Foo_12" gives "Foo" and 13, and
    // `name_text` subtracts the one again.
    return {text.substr(0, underscore), value + 1};
}

Result<std::vector<std::string>> read_name_batch(Cursor& cursor) {
    std::vector<std::string> names;
    MARL_TRY(const size_t count, cursor.read_u32("name count"));
    if (count == 0) return names;
    // A name needs at least its 8-byte hash and 2-byte header, so 1000 names need 10000 bytes.
    // Checking this first keeps a false count from sizing the list.
    if (count * (hash_size + header_size) > cursor.remaining()) {
        return invalid("name batch", "{} noms pour {} octets", count, cursor.remaining());
    }
    MARL_TRY(const size_t announced, cursor.read_u32("name string bytes"));
    MARL_TRY(cursor.skip(sizeof name_hash_version, "name hash version"));
    // The stored hashes are passed over without being compared to the names.
    MARL_TRY(cursor.skip(count * hash_size, "name hashes"));
    MARL_TRY(const ByteView headers, cursor.take(count * header_size, "name headers"));

    const size_t start = cursor.pos;
    names.resize(count);
    for (size_t i = 0; i < count; ++i) {
        MARL_TRY(names[i], read_name(cursor, big_endian_value(headers.subspan(i * header_size, header_size))));
    }
    if (cursor.pos - start != announced) {
        return invalid("name batch", "{} octets de texte lus, {} annoncés", cursor.pos - start, announced);
    }
    return names;
}

void write_name_batch(Bytes& out, std::span<const std::string> names) {
    put_count(out, names.size());
    if (names.empty()) return;

    Bytes headers;
    Bytes texts;
    for (const std::string& name : names) {
        const Bytes text = stored_text(name);
        const bool wide = !is_ascii(name);
        const size_t length = wide ? text.size() / 2 : text.size();
        // A longer length would run into the flag bit and be read back as another header.
        if (length >= utf16_flag) fatal("nom de plus de 32767 caractères");
        put_big_endian(headers, length + (wide ? utf16_flag : 0), header_size);
        put_bytes(texts, text);
    }
    put_count(out, texts.size());
    put_u64(out, name_hash_version);
    // Hashed in lower case, so that names differing only in ASCII case get the same hash, while
    // the text keeps its case.
    for (const std::string& name : names) put_u64(out, city_hash64(stored_text(ascii_lower(name))));
    put_bytes(out, headers);
    put_bytes(out, texts);
}

NameMap NameMap::from_names(std::vector<std::string> names) {
    NameMap map;
    map.names_ = std::move(names);
    // `emplace` keeps the first index of a name that occurs twice, and the later one stays
    // reachable by index alone.
    for (uint32_t index = 0; const std::string& name : map.names_) map.lookup_.emplace(name, index++);
    return map;
}

MappedName NameMap::intern(std::string_view text) {
    const auto [base, number] = split_number(text);
    std::string key(base);
    if (const auto found = lookup_.find(key); found != lookup_.end()) return {found->second, number};
    // A table may hold a numbered name whole: with "Foo_3" listed but not "Foo", the text "Foo_3"
    // gives that entry and number 0 rather than a new entry "Foo".
    if (const auto whole = lookup_.find(std::string(text)); whole != lookup_.end()) return {whole->second, 0};
    const auto index = static_cast<uint32_t>(names_.size());
    names_.push_back(key);
    lookup_.emplace(std::move(key), index);
    return {index, number};
}

std::string name_text(std::span<const std::string> names, uint32_t index, uint32_t number) {
    std::string text = index < names.size() ? names[index] : "<nom ?>";
    return number == 0 ? text : format("{}_{}", text, number - 1);
}

// Hashes UTF-16 even for an ASCII name, unlike the batch hashes, so the two are not
// interchangeable.
uint64_t package_id_from_name(std::string_view name) { return city_hash64(utf16le_bytes(unicode_lower(name))); }

Bytes utf16le_bytes(std::string_view text) { return to_bytes(raw_bytes(to_utf16(text))); }

}  // namespace marl::iostore

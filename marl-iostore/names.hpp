#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "marl-base/cursor.hpp"

namespace marl::iostore {

/// Reads the name table of a package, of the script objects or of a container header.
[[nodiscard]] Result<std::vector<std::string>> read_name_batch(Cursor& cursor);

/// Appends `names` with their hashes. A name holds fewer than 32,768 characters: a longer one is a fatal error.
void write_name_batch(Bytes& out, std::span<const std::string> names);

struct NumberedName {
    std::string_view base;
    uint32_t number = 0;
};

/// "Tree_3" gives "Tree" and 4. A text without such a suffix ("Tree", "Tree_03", "_3") stays whole, with 0.
[[nodiscard]] NumberedName split_number(std::string_view text);

/// A name table that only grows, so that references into it stay valid.
class NameMap {
public:
    /// Of a text that occurs twice, the first is the one that `intern` finds.
    [[nodiscard]] static NameMap from_names(std::vector<std::string> names);

    /// The reference to `text`, appending a name if needed. As in the engine, "Tree_3" is "Tree" with number 4,
    /// unless the table holds "Tree_3" whole and no "Tree".
    MappedName intern(std::string_view text);

    [[nodiscard]] const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, uint32_t> lookup_;
};

/// The text of a reference, with its number suffix; "<nom ?>" stands for an index beyond `names`.
[[nodiscard]] std::string name_text(std::span<const std::string> names, uint32_t index, uint32_t number);

[[nodiscard]] inline std::string name_text(std::span<const std::string> names, MappedName name) {
    return name_text(names, name.index, name.number);
}

/// The id of a package ("/Game/Maps/Stage") or of a container (its file name without extension). Case is ignored.
[[nodiscard]] uint64_t package_id_from_name(std::string_view name);

/// UTF-16 little-endian, without terminator.
[[nodiscard]] Bytes utf16le_bytes(std::string_view text);

}  // namespace marl::iostore

#pragma once

// FText, the engine's localisable text. Its value depends on how it is stored:
//
//   with its source         {"text", "namespace", "key"}
//   in a string table       {"table", "key"}
//   the same in any culture the text or null; {"invariant": text or null} when it has flags
//
// Flags other than 0 come last, as "flags".

#include "marl-iostore/names.hpp"
#include "marl-uasset/property/reader.hpp"

namespace marl::uasset {

[[nodiscard]] Result<Json> read_text(const PropContext& context, Cursor& cursor);
[[nodiscard]] Result<> write_text(iostore::NameMap& names, Bytes& out, const Json& value);

}  // namespace marl::uasset

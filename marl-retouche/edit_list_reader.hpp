// The one reader of edit lists ("brix-retouches/1"): a list that one program accepts, all accept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "marl-base/json.hpp"
#include "marl-base/json_range.hpp"
#include "marl-base/path.hpp"
#include "marl-retouche/edit_list.hpp"

namespace marl::retouche {

inline constexpr std::string_view retouches_format = "brix-retouches/1";
inline constexpr size_t max_retouches_bytes = 1 << 20;
/// The largest integer that the page can hold exactly.
inline constexpr uint64_t max_retouches_version = (uint64_t{1} << 53) - 1;

// What the reader takes of the values that the page's tools set, inclusive.
inline constexpr size_t max_stroke_points = 4000;
inline constexpr size_t max_polygon_points = 256;
inline constexpr NumberRange brush_radii_m{0.5, 150};
inline constexpr NumberRange borders_m{0, 60};  ///< The soft edge of a flat zone.
inline constexpr NumberRange trees_per_hectare{10, 800};
inline constexpr NumberRange forest_heights_m{4, 40};
inline constexpr NumberRange tree_heights_m{2, 45};  ///< A tree placed alone.

/// Reads and checks a whole document. The error is the message of the first fault.
[[nodiscard]] TextResult<RetouchesDocument> parse_retouches(std::string_view text);

/// The same checks on a document that is already JSON.
[[nodiscard]] TextResult<RetouchesDocument> retouches_from_json(const Json& document);

/// How `parse_retouches` refuses a text of `bytes` bytes, more than `max_retouches_bytes`.
[[nodiscard]] std::string oversize_refusal(uint64_t bytes);

/// An edit list file as it was read: its text, for a caller that serves or hashes it, and the reader's verdict.
struct EditListFile {
    std::string text;
    TextResult<RetouchesDocument> document;
};

/// Reads the whole file at `path` with `read_file_capped` at `max_retouches_bytes`, then parses it. The error is the
/// file's: a larger file gives `std::errc::file_too_large` unread, and each caller words that as its command does.
[[nodiscard]] IoResult<EditListFile> read_edit_list_file(const Path& path);

}  // namespace marl::retouche

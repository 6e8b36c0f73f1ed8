#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace marl {

/// Make one from text with `to_path` and show it with `path_text`: its own narrow conversions depend on the platform.
using Path = std::filesystem::path;

[[nodiscard]] Path to_path(std::string_view utf8);
[[nodiscard]] std::string path_text(const Path& path);

/// `path` with `suffix` after its last character, as in "route.json" + ".tmp".
[[nodiscard]] Path with_suffix(Path path, std::string_view suffix);

}  // namespace marl

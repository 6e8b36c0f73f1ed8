#pragma once

// The containers that lie in the game's "~mods" folder, in the order the game loads them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/path.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/result.hpp"

namespace marl::registry {

struct ModContainer {
    Path path;         ///< Of its .utoc.
    std::string name;  ///< Without the extension; empty when it is not Unicode.
    uint32_t priority = 0;
};

/// The rank that the game gives a container: higher when its name ends in "_P", and higher still in "_N_P".
[[nodiscard]] uint32_t mod_priority(std::string_view name);

/// How many folders deep below the mods folder its containers are looked for.
inline constexpr int mods_folder_depth = 6;

/// Those of the folder and of its sub-folders, by ascending priority and then by name: a later one overrides an
/// earlier one. Links are not followed, and our own registry is left out, as are the containers that lie in the folder
/// itself under one of the `left_out` names, compared without case as the game's system does.
[[nodiscard]] Result<std::vector<ModContainer>> list_mod_containers(const Path& mods,
                                                                    std::span<const std::string> left_out = {});

/// The container names (without extension) that a file lists as a JSON array of strings: those of a "~mods" folder that
/// are no mods, which `list_mod_containers` then leaves out. Its errors name the file after `subject`.
[[nodiscard]] Result<std::vector<std::string>> read_container_names(const Path& file, std::string_view subject);

/// The text of a list given to the registry, `max_bytes` at most: a longer one is refused, in `subject`'s name.
[[nodiscard]] Result<std::string> read_list_file(const File& file, size_t max_bytes, std::string_view subject);

}  // namespace marl::registry

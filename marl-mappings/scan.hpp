#pragma once

// The game's type mappings, derived from its executable without running it.

#include "marl-base/bytes.hpp"
#include "marl-base/path.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-uasset/property/schema.hpp"

namespace marl::mappings {

/// The types found, and what a user needs to judge them by.
struct ReflectionScan {
    uasset::Schema schema;
    std::vector<std::string> unknown_parents;  ///< The classes left without their parent.
    std::vector<std::string> discarded;        ///< The types left out, each with the reason.
    std::vector<std::string> duplicates;       ///< What became of each name met twice.
    uint64_t class_count = 0;                  ///< With the duplicates, without the intrinsic classes.
    uint64_t struct_count = 0;                 ///< With those that a class replaced.
    uint64_t enum_count = 0;
    uint64_t intrinsic_added = 0;
    uint64_t intrinsic_parents_named = 0;
    uint64_t unnamed_refs = 0;  ///< References to a struct or an enum that has no record.
    uint32_t time_stamp = 0;    ///< The linker's.
};

/// Refuses an executable in which too little is recognised to be of the engine version we know.
[[nodiscard]] Result<ReflectionScan> scan_game_exe(ByteView executable);

/// Scans an executable of at most 1 GiB.
[[nodiscard]] Result<ReflectionScan> scan_executable_file(const Path& executable);

/// What `write_usmap` writes or removes in the folder, for the file `name`: the file, its temporary file and the lock.
[[nodiscard]] std::vector<std::string> usmap_written_names(std::string_view name);

/// Writes the `.usmap` of `schema` as the file `name` in `folder`, through "{name}.part", under the folder's lock
/// (`replace_file_alone`): two writers of one file, of either program, take turns, and neither moves or takes away the
/// other's temporary file. An earlier file stays whole until the new one is.
[[nodiscard]] Result<> write_usmap(const Folder& folder, std::string_view name, const uasset::Schema& schema);

/// Scans an executable of at most 1 GiB and writes its `.usmap` as `write_usmap` does, making the folder if need be.
[[nodiscard]] Result<ReflectionScan> write_usmap_file(const Path& executable, const Path& usmap);

/// Six lines, the last without its line end.
[[nodiscard]] std::string to_string(const ReflectionScan& scan);

}  // namespace marl::mappings

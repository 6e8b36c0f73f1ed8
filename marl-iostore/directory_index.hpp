#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/result.hpp"

namespace marl::iostore {

/// Ends a chain, or stands for no name.
constexpr uint32_t no_index = 0xFFFFFFFF;

struct DirectoryEntry {
    uint32_t name = no_index;
    uint32_t first_child = no_index;
    uint32_t next_sibling = no_index;
    uint32_t first_file = no_index;
};

struct FileEntry {
    uint32_t name = no_index;
    uint32_t next_file = no_index;
    uint32_t user_data = no_index;
};

struct IndexedFile {
    std::string path;    ///< With the mount point.
    uint32_t entry = 0;  ///< The chunk's position in the table of contents, as stored: it may be out of range.

    friend bool operator==(const IndexedFile&, const IndexedFile&) = default;
};

/// The tree of a container's file paths, as it is stored.
struct DirectoryIndex {
    std::string mount_point;
    std::vector<DirectoryEntry> directories{};  ///< The first is the root.
    std::vector<FileEntry> file_entries{};
    std::vector<std::string> strings{};

    /// Every file, sorted by path. Bad links and cycles are skipped, and a bad name reads "?".
    /// The list is built anew at each call.
    [[nodiscard]] std::vector<IndexedFile> files() const;

    /// The first path of `files()` that leads to `entry`, without building and sorting that list.
    [[nodiscard]] std::optional<std::string> path_of(size_t entry) const;

    /// Adds `path`, relative to the mount point, or points it to another entry. For an index that is being built:
    /// the links of one that was read are not trusted to end.
    Result<> insert(std::string_view path, uint32_t entry);
};

/// Whether `insert` takes `path`, relative to `mount_point`: its refusal where it does not. A path of an index that was
/// read may be one that no index is built with, which the game could not name either.
[[nodiscard]] Result<> check_index_path(std::string_view mount_point, std::string_view path);

[[nodiscard]] Result<DirectoryIndex> read_directory_index(ByteView bytes);

/// An index without files takes no byte.
[[nodiscard]] Bytes write_directory_index(const DirectoryIndex& index);

}  // namespace marl::iostore

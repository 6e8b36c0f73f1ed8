#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "marl-base/path.hpp"

// Where a file lies on its volume, whichever mount leads to it: a bind mount, or a volume mounted at a folder, is one
// more path to folders that another path reaches too.

namespace marl {

/// A place on a volume: the volume, and the path from the volume's own root. The same whichever mount a path to it
/// goes through.
struct VolumePlace {
    uint64_t volume = 0;
    Path path;  ///< absolute and normal, from the volume's root

    friend bool operator==(const VolumePlace&, const VolumePlace&) = default;
};

/// True when `place` is `area` or lies below it, on the same volume; paths compare component by component.
[[nodiscard]] bool lies_in(const VolumePlace& place, const VolumePlace& area);

/// The mount that the folder or file `path` leads to lies on; none where the system does not tell (Windows, where a
/// folder mounted elsewhere is a reparse point, which no walk of a tree enters).
[[nodiscard]] std::optional<uint64_t> mount_id(const Path& path);

/// The mounts that this process sees, as they were when the table was read.
class MountTable {
public:
    struct Mount {
        uint64_t id = 0;
        uint64_t volume = 0;
        Path root;   ///< the mounted folder, from its volume's root
        Path point;  ///< where it is mounted, as this process sees it
    };

    /// None where the system keeps no such table for a process (Windows, where a volume mounts only whole at a folder
    /// and the folders' identity tells it), or where it cannot be read. Under Wine, the table of the Unix system below,
    /// whose paths are Unix paths.
    [[nodiscard]] static std::optional<MountTable> read();
    /// The table from the text of Linux's "mountinfo". A line not of that form is left out: the mount of a namespace's
    /// file, whose root is no path, holds no folder.
    [[nodiscard]] static MountTable parse(std::string_view text);

    [[nodiscard]] const std::vector<Mount>& mounts() const { return mounts_; }

    /// Where `path`, which exists, lies now; none when its mount is not in the table.
    [[nodiscard]] std::optional<VolumePlace> place_of(const Path& path) const;

    /// Every place that a path through `folder`, which exists, may reach: the folder's own place, and the root of each
    /// mount made at it or below it, which hides what lay there.
    [[nodiscard]] std::vector<VolumePlace> places_under(const Path& folder) const;

    /// The other paths that lead where `path`, which exists, leads: one through each other mount of its volume that
    /// holds it, unless something mounted on that way hides it.
    [[nodiscard]] std::vector<Path> other_paths(const Path& path) const;

private:
    explicit MountTable(std::vector<Mount> mounts) : mounts_(std::move(mounts)) {}
    /// Where `canonical` lies on the volume of `mount`, at or under whose point it is; none when it is not.
    [[nodiscard]] static std::optional<VolumePlace> place_in(const Mount& mount, const Path& canonical);
    /// Where `canonical` lies on the volume of the mount at the deepest point that holds it, the last made of those at
    /// one point, which hides the others: for a system that tells no mount of a path.
    [[nodiscard]] std::optional<VolumePlace> place_by_points(const Path& canonical) const;
    /// The path of the table's own kind that leads where `path`, which exists, leads now, links resolved; and back, the
    /// paths that lead there (under Wine one through each drive whose folder holds it).
    [[nodiscard]] static std::optional<Path> table_path(const Path& path);
    [[nodiscard]] static std::vector<Path> native_paths(const Path& table_path);
    /// Whether `native`, a path that `native_paths` gives for `place`, leads to the file of `identity` that lies there.
    /// Under Wine an identity holds the serial of the drive that Wine names the file by, which for two paths to one
    /// folder may be two drives: there the file's number and its place decide.
    [[nodiscard]] bool is_same_file(const Path& native, const std::array<uint64_t, 2>& identity,
                                    const VolumePlace& place) const;

    std::vector<Mount> mounts_;
};

}  // namespace marl

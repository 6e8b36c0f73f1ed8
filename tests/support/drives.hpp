#pragma once

#include <optional>
#include <string>
#include <utility>

#include "marl-base/path.hpp"

namespace marl::test {

/// A drive letter of its own for the folder `folder`, for the life of the value, as `subst` makes one: another name of
/// the folder, whose way up stops at the drive's root. Windows only; under Wine the drive is made by Wine's mount
/// manager, which is the only maker of drives that its file calls see, and it is there once Wine names the folder by
/// it, as it does by the deepest drive that holds a file, a second or so later. `make` says why it cannot where it
/// cannot.
class DriveLetter {
public:
    [[nodiscard]] static std::optional<DriveLetter> make(const Path& folder, std::string& why_not);
    /// Under Wine, a drive made as a link in the prefix's "dosdevices" folder by a program of the Unix side while Wine
    /// runs, which Wine's file calls follow and name files by, but which its mount manager does not know.
    [[nodiscard]] static std::optional<DriveLetter> make_unknown_to_wine(const Path& folder, std::string& why_not);
    DriveLetter(DriveLetter&& other) noexcept
        : root_(std::exchange(other.root_, Path())),
          folder_(std::exchange(other.folder_, Path())),
          unix_link_(std::exchange(other.unix_link_, std::string())) {}
    DriveLetter& operator=(DriveLetter&& other) noexcept {
        std::swap(root_, other.root_);
        std::swap(folder_, other.folder_);
        std::swap(unix_link_, other.unix_link_);
        return *this;
    }
    ~DriveLetter();

    /// Under Wine, points the drive's link at `folder` from the Unix side, as a program there may while Wine runs, so
    /// that Wine's mount manager tells the folder that it led to before; false where it cannot.
    [[nodiscard]] bool lead_from_unix_side(const Path& folder);

    /// The drive's root, "Y:\".
    [[nodiscard]] const Path& root() const { return root_; }

private:
    DriveLetter(Path root, Path folder, std::string unix_link = {})
        : root_(std::move(root)), folder_(std::move(folder)), unix_link_(std::move(unix_link)) {}
    Path root_;
    Path folder_;
    std::string unix_link_;  ///< the link that makes it, where a program of the Unix side made it
};

}  // namespace marl::test

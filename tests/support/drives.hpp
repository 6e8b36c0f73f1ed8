#pragma once

#include <optional>
#include <string>
#include <utility>

#include "marl-base/path.hpp"

namespace marl::test {

/// A drive letter of its own for the folder `folder`, for the life of the value, as `subst` makes one: another name of
/// the folder, whose way up stops at the drive's root. Windows only; under Wine the drive is made by Wine's mount
/// manager, which is the only maker of drives that its file calls see. `make` says why it cannot where it cannot.
class DriveLetter {
public:
    [[nodiscard]] static std::optional<DriveLetter> make(const Path& folder, std::string& why_not);
    DriveLetter(DriveLetter&& other) noexcept : root_(std::exchange(other.root_, Path())) {}
    DriveLetter& operator=(DriveLetter&& other) noexcept {
        std::swap(root_, other.root_);
        return *this;
    }
    ~DriveLetter();

    /// The drive's root, "Y:\".
    [[nodiscard]] const Path& root() const { return root_; }

private:
    explicit DriveLetter(Path root) : root_(std::move(root)) {}
    Path root_;
};

}  // namespace marl::test

#pragma once

#include <optional>
#include <string>
#include <utility>

#include "marl-base/path.hpp"

namespace marl::test {

/// `from` mounted a second time at the folder `to` (a bind mount), for the life of the value. Linux only, and it takes
/// the right to mount: `make` says why it cannot where it cannot, for the test to skip with.
class BindMount {
public:
    [[nodiscard]] static std::optional<BindMount> make(const Path& from, const Path& to, std::string& why_not);
    BindMount(BindMount&& other) noexcept : point_(std::exchange(other.point_, Path())) {}
    BindMount& operator=(BindMount&& other) noexcept {
        std::swap(point_, other.point_);
        return *this;
    }
    ~BindMount();

    [[nodiscard]] const Path& point() const { return point_; }

private:
    explicit BindMount(Path point) : point_(std::move(point)) {}
    Path point_;
};

}  // namespace marl::test

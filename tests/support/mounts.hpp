#pragma once

#include <cstdint>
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
    /// A new disk of `bytes` mounted at the folder `to`, which fills up at that size.
    [[nodiscard]] static std::optional<BindMount> small_disk(const Path& to, uint64_t bytes, std::string& why_not);
    /// Lets nothing be written there any more; false when the system refuses.
    [[nodiscard]] bool make_read_only() const;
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

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "marl-base/path.hpp"

namespace marl::test {

/// `from` mounted a second time at the folder `to` (a bind mount), for the life of the value. Linux only
/// (`at_new_folder` under Wine too), and it takes the right to mount: `make` says why it cannot where it cannot, for
/// the test to skip with.
class BindMount {
public:
    [[nodiscard]] static std::optional<BindMount> make(const Path& from, const Path& to, std::string& why_not);
    /// `from` mounted at a new folder of its own, removed with the mount, outside every folder of the test: under Wine
    /// on the Unix side outside Wine's prefix, so that Wine names what lies there by another drive than the prefix's
    /// files.
    [[nodiscard]] static std::optional<BindMount> at_new_folder(const Path& from, std::string& why_not);
    /// A new disk of `bytes` mounted at the folder `to`, which fills up at that size.
    [[nodiscard]] static std::optional<BindMount> small_disk(const Path& to, uint64_t bytes, std::string& why_not);
    /// Lets nothing be written there any more; false when the system refuses.
    [[nodiscard]] bool make_read_only() const;
    BindMount(BindMount&& other) noexcept
        : point_(std::exchange(other.point_, Path())),
          from_(std::exchange(other.from_, Path())),
          owns_point_(std::exchange(other.owns_point_, false)) {}
    BindMount& operator=(BindMount&& other) noexcept {
        std::swap(point_, other.point_);
        std::swap(from_, other.from_);
        std::swap(owns_point_, other.owns_point_);
        return *this;
    }
    ~BindMount();

    [[nodiscard]] const Path& point() const { return point_; }

private:
    explicit BindMount(Path point) : point_(std::move(point)) {}
#ifdef _WIN32
    /// By the Unix side's own program.
    [[nodiscard]] static std::optional<BindMount> make_under_wine(const Path& from, const Path& to,
                                                                  std::string& why_not);
#endif
    Path point_;
    Path from_;                ///< under Wine, to see the mount gone by
    bool owns_point_ = false;  ///< the folder `point_` was made for the mount
};

}  // namespace marl::test

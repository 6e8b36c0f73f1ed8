#pragma once

#include <cstdint>
#include <utility>

namespace marl {

/// Owns something of the operating system's (a descriptor, a handle, a socket) and releases it with `close`.
template <void (*close)(intptr_t)>
class Owned {
public:
    static constexpr intptr_t none = -1;

    Owned() = default;
    explicit Owned(intptr_t value) : value_(value) {}
    Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, none)) {}
    Owned& operator=(Owned other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    ~Owned() {
        if (value_ != none) close(value_);
    }

    [[nodiscard]] intptr_t get() const { return value_; }
    explicit operator bool() const { return value_ != none; }

private:
    intptr_t value_ = none;
};

void close_handle(intptr_t handle);
using Handle = Owned<close_handle>;

}  // namespace marl

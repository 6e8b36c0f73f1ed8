#pragma once

#include <mutex>
#include <optional>

namespace brix::app {

/// A value that the first thread to ask for makes, while the others wait.
template <class T>
class ComputedOnce {
public:
    template <class Compute>
    [[nodiscard]] const T& get(Compute compute) const {
        const std::scoped_lock lock(lock_);
        if (!value_) value_.emplace(compute());
        return *value_;
    }

private:
    mutable std::mutex lock_;
    mutable std::optional<T> value_;
};

}  // namespace brix::app

#pragma once

#include <functional>

#include "marl-base/clock.hpp"

namespace marl::test {

/// Polls until `condition` holds. The limit only keeps a broken test from hanging.
[[nodiscard]] inline bool eventually(const std::function<bool()>& condition, double limit_s = 60) {
    for (const Stopwatch elapsed; !condition(); system_clock().wait(0.02)) {
        if (elapsed.seconds() > limit_s) return false;
    }
    return true;
}

}  // namespace marl::test

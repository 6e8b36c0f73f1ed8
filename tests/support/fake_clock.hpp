#pragma once

#include <vector>

#include "marl-base/clock.hpp"

namespace marl::test {

/// Starts at the present, and moves only when waited on.
struct FakeClock final : Clock {
    double time = system_clock().now();
    std::vector<double> waits;

    double now() const override { return time; }
    void wait(double seconds) override {
        waits.push_back(seconds);
        time += seconds;
    }
};

}  // namespace marl::test

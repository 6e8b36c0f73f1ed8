#pragma once

#include <cstdint>

namespace marl {

/// The time of day and waiting. Code that retries or ages things takes one, so that a test can replace it.
class Clock {
public:
    virtual ~Clock() = default;
    /// Seconds since 1970.
    [[nodiscard]] virtual double now() const = 0;
    virtual void wait(double seconds) = 0;
};

[[nodiscard]] Clock& system_clock();

/// Whole seconds since 1970 on the system's clock; 0 before.
[[nodiscard]] uint64_t unix_seconds();

/// Measures from its creation, on a clock that never jumps.
class Stopwatch {
public:
    Stopwatch();
    [[nodiscard]] double seconds() const;

private:
    double start_;
};

}  // namespace marl

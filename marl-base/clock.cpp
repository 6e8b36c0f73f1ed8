/*
 * Reads the time of day from the system clock, which can be set back, and durations from the
 * steady one, which cannot.
 */
#include "marl-base/clock.hpp"

#include <chrono>
#include <thread>

#include "marl-base/math.hpp"

namespace marl {
namespace {

using Seconds = std::chrono::duration<double>;

class SystemClock final : public Clock {
public:
    double now() const override { return Seconds(std::chrono::system_clock::now().time_since_epoch()).count(); }
    void wait(double seconds) override { std::this_thread::sleep_for(Seconds(seconds)); }
};

double steady_seconds() { return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

Clock& system_clock() {
    // Made on the first call, even if threads race for it, and kept until the program ends, so the
    // reference may be stored.
    static SystemClock clock;
    return clock;
}

uint64_t unix_seconds() { return to_int<uint64_t>(system_clock().now()); }

Stopwatch::Stopwatch() : start_(steady_seconds()) {}

double Stopwatch::seconds() const { return steady_seconds() - start_; }

}  // namespace marl

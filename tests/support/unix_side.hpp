#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "marl-base/path.hpp"

// Under Wine, the Unix system below: the name that it gives a file, and its programs, which a test starts to do there
// what no Windows call does.

namespace marl::test {

#ifdef _WIN32
/// The Unix path of `path`; none outside Wine.
[[nodiscard]] std::optional<std::string> unix_name_of(const Path& path);
/// The path that Wine gives the Unix path `unix_path`; none outside Wine.
[[nodiscard]] std::optional<Path> dos_name_of(const std::string& unix_path);
/// Starts a program of the Unix side, which Wine starts as it starts a Windows one, though it gives no handle to wait
/// for it by: the caller waits for what it does. False outside Wine or where it cannot be started.
[[nodiscard]] bool start_unix_program(const char* program, const std::vector<std::string>& arguments);

/// Whether `done` comes true within ten seconds: what a program of the Unix side does, or what Wine sees of it once it
/// reads its drives again, is not waited for otherwise.
template <class Test>
[[nodiscard]] bool eventually(const Test& done) {
    constexpr int tries = 200;
    constexpr auto pause = std::chrono::milliseconds(50);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (done()) return true;
        std::this_thread::sleep_for(pause);
    }
    return false;
}
#endif

}  // namespace marl::test

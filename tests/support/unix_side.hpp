#pragma once

#include <optional>
#include <string>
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
/// How long a test waits for what a program of the Unix side does, or for Wine to see it once it reads its drives
/// again: neither is waited for otherwise.
inline constexpr double unix_side_limit_s = 10;

#endif

}  // namespace marl::test

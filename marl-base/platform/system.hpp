#pragma once

#include <optional>
#include <string>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

namespace marl {

#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

/// What follows a program's name in its file name.
inline constexpr std::string_view program_suffix = on_windows ? ".exe" : "";

/// The first call of a program: makes the standard streams binary and a closed pipe an error, not a signal.
/// Gives the arguments without the program's name, or none when one is not Unicode text.
[[nodiscard]] std::optional<std::vector<std::string>> start_program(int argc, char** argv);

/// Lets a program that builds large pictures and meshes on several threads give the memory of each large block back to
/// the system when it is freed, as the Windows heap does for blocks of half a megabyte and more. Otherwise the C
/// library of Linux raises that size as the program frees larger blocks, and then keeps freed blocks of up to 32 MiB in
/// the pools of the threads that used them, where they add up to hundreds of megabytes that no one uses. Call it before
/// other threads start.
void give_back_large_blocks();

/// Ends this process when the one that started it ends, even by a kill, if that one asked for it: a child that writes
/// for a parent must not go on writing beside the parent's next child. `Process` asks for its Piped and Attached
/// children, by a lifeline whose far end only the parent holds; a program started otherwise, from a shell for one,
/// runs to its own end. Where a job object ends the children (Windows), nothing is to be done.
void end_with_parent();

/// In a child's environment, the descriptor of the lifeline that it inherits.
inline constexpr std::string_view lifeline_variable = "BRIX_PARENT_PIPE";

/// None when the variable is not set; it may be set and empty.
[[nodiscard]] std::optional<std::string> environment(std::string_view name);
/// None when the variable is not set or is empty.
[[nodiscard]] inline std::optional<Path> environment_path(std::string_view name) {
    const auto value = environment(name);
    return value && !value->empty() ? std::optional(to_path(*value)) : std::nullopt;
}
/// None removes the variable. Not while other threads run.
void set_environment(std::string_view name, std::optional<std::string_view> value);

[[nodiscard]] IoResult<Path> own_executable();
[[nodiscard]] uint32_t own_process_id();

/// The processors that this process may run on; none when the system cannot tell.
[[nodiscard]] std::optional<size_t> usable_processor_count();

/// Bytes fit for secrets.
[[nodiscard]] IoResult<Bytes> random_bytes(size_t count);

}  // namespace marl

#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brix-app/library/library.hpp"

// The record, inside ~mods, of what Stagewright placed there. Nothing that it does not claim is ever overwritten or
// deleted, and it claims a file before that file is copied.

namespace brix::app {

inline constexpr std::string_view install_marker_name = ".brix-installe.json";
inline constexpr std::string_view registry_container_name = "zz_brix_registry_9999_P";
/// Follows a file's name while it is being copied into ~mods.
inline constexpr std::string_view copy_suffix = ".brix-tmp";
/// In the order of placing: the game takes a container for present once its .utoc is.
inline constexpr std::array<std::string_view, 3> container_extensions = {".ucas", ".pak", ".utoc"};

struct InstallMarker {
    bool cree = false;                  ///< Stagewright made the ~mods folder
    std::vector<std::string> fichiers;  ///< only container files that lie directly in ~mods
    Json speciales;                     ///< the stage list of the last whole install
    Json date;                          ///< set by each write
    Json build;                         ///< of the game at the last whole install

    [[nodiscard]] bool claims(std::string_view name) const;
    [[nodiscard]] bool claims_registry() const;
};

[[nodiscard]] inline bool is_registry_file(std::string_view name) { return name.starts_with(registry_container_name); }
[[nodiscard]] bool has_container_extension(std::string_view name);

/// A damaged marker counts as none.
[[nodiscard]] std::optional<InstallMarker> read_install_marker(const Path& mods);
[[nodiscard]] LibraryResult<> write_install_marker(const Path& mods, const InstallMarker& marker);

/// The order in which to delete claimed files: a container leaves the game with its .utoc, before its data goes.
[[nodiscard]] std::vector<std::string> tables_of_contents_first(std::vector<std::string> names);

/// Deletes a claimed file, with any copy of it that was cut short. False when the file was not there.
[[nodiscard]] IoResult<bool> remove_claimed_file(const Path& mods, std::string_view name);

/// The right to change ~mods, held by one install or uninstall at a time.
class InstallLock {
public:
    explicit InstallLock(std::unique_lock<std::mutex> lock);
    InstallLock(InstallLock&&) noexcept = default;
    InstallLock& operator=(InstallLock&&) = delete;
    ~InstallLock();

private:
    std::unique_lock<std::mutex> lock_;
};

/// Taken without waiting; `busy` is the message when somebody has it.
[[nodiscard]] LibraryResult<InstallLock> take_install_lock(std::string busy);

/// Whether an install or an uninstall is changing ~mods now. Asking does not take the lock, so that it never turns an
/// install away.
[[nodiscard]] bool install_under_way();

[[nodiscard]] LibraryFailure unknown_mods_error();

}  // namespace brix::app

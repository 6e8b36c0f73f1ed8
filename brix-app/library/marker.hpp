#pragma once

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brix-app/library/documents.hpp"
#include "brix-app/library/library.hpp"
#include "marl-base/platform/folder.hpp"

// The record, inside ~mods, of what Stagewright placed there. Nothing that it does not claim is ever overwritten or
// deleted, and it claims a file before that file is copied.

namespace brix::app {

inline constexpr std::string_view install_marker_name = ".brix-installe.json";
inline constexpr std::string_view registry_container_name = "zz_brix_registry_9999_P";
/// Follows a file's name while it is being copied into ~mods.
inline constexpr std::string_view copy_suffix = ".brix-tmp";
/// In the order of placing: the game takes a container for present once its .utoc is.
inline constexpr std::array<std::string_view, 3> container_extensions = {".ucas", ".pak", ".utoc"};

/// Why a marker cannot be used, in French. The reasons that are the reader's own also have a code and its values, which
/// the page words in its language; the JSON parser's and the system's messages have none and are shown as they are.
struct MarkerDamage {
    std::string text;
    Reason reason;  ///< none for the parser's and the system's messages
};

/// The marker's fields that an install, an uninstall or the game's state takes a value from, by the type that each must
/// have: one of another type makes the marker damaged, as one that does not parse. Its list of files, which all of them
/// go by, has words of its own (`no_file_list`).
inline constexpr std::array marker_fields = {
    UsedField{"cree", FieldType::boolean},  UsedField{"speciales", FieldType::list},
    UsedField{"date", FieldType::number},   UsedField{"build", FieldType::text},
    UsedField{"octets", FieldType::object}, UsedField{"empreintes", FieldType::object},
    UsedField{"inconnus", FieldType::list},
};

struct InstallMarker {
    bool cree = false;                  ///< Stagewright made the ~mods folder
    std::vector<std::string> fichiers;  ///< only container files that lie directly in ~mods
    Json speciales;                     ///< the stage list of the last whole install
    Json date;                          ///< set by each write
    Json build;                         ///< of the game at the last whole install
    /// The size of each file that the last whole install placed, by name: what stands at that name is its copy only
    /// while its size is this one. Empty in a marker of an earlier version, which recorded none.
    std::map<std::string, uint64_t, std::less<>> octets;
    /// The FNV-1a of each table of contents that it placed, by name: small, it is read whole where the data is not.
    std::map<std::string, uint64_t, std::less<>> empreintes;
    /// Why the file that stands at the marker's name cannot be read; `fichiers` then holds the names that its text
    /// still claims whole, and nothing else is known.
    std::optional<MarkerDamage> damage;
    /// What a damaged marker's list names besides our containers' files: never acted on, whatever stands there.
    std::vector<std::string> strangers;
    /// Files named as ours are that an uninstall over a damaged marker could not tell ours, and left: an uninstall
    /// that knows them for copies of what its library built removes them, an install of the very same bytes claims
    /// them, and nothing else touches them.
    std::vector<std::string> inconnus;

    [[nodiscard]] bool claims(std::string_view name) const;
    [[nodiscard]] bool claims_registry() const;
};

[[nodiscard]] inline bool is_registry_file(std::string_view name) { return name.starts_with(registry_container_name); }
[[nodiscard]] bool has_container_extension(std::string_view name);
/// Whether the name is one that an install gives a file in ~mods: of a stage's container ("brix_s_brixa_P.utoc") or
/// of the registry's. Anybody can write the marker, so nothing else that it names is ever placed, claimed or removed:
/// no path, no link's way out of ~mods, no other mod's or the game's own container.
[[nodiscard]] bool is_our_container_file(std::string_view name);

/// None when no marker stands; a damaged one is read for what it still claims, and says what is wrong with it.
[[nodiscard]] std::optional<InstallMarker> read_install_marker(const Path& mods);
/// The same in the held ~mods folder, whatever its path leads to by now.
[[nodiscard]] std::optional<InstallMarker> read_install_marker(const marl::Folder& mods);
/// The same of a marker's text at another name, such as the one that waits for its switch.
[[nodiscard]] std::optional<InstallMarker> read_marker_file(const Path& file);
[[nodiscard]] std::optional<InstallMarker> read_marker_file(const marl::Folder& mods, std::string_view name);
/// The same, where a damaged marker is an error that names it and tells the way out.
[[nodiscard]] LibraryResult<std::optional<InstallMarker>> read_usable_marker(const Path& mods);
[[nodiscard]] LibraryResult<std::optional<InstallMarker>> read_usable_marker(const marl::Folder& mods);
/// The refusal of the damaged marker `file`.
[[nodiscard]] LibraryFailure damaged_marker_error(const Path& file, const MarkerDamage& damage);
[[nodiscard]] LibraryResult<> write_install_marker(const Path& mods, const InstallMarker& marker);
[[nodiscard]] LibraryResult<> write_install_marker(const marl::Folder& mods, const InstallMarker& marker);

/// The container files of ~mods that are, byte for byte, what the library built and its registry as it stands:
/// whatever a damaged marker no longer says, those are surely ours. A container counts whole, each of its files that
/// stands being the copy: the empty .pak beside every container is the same, and alone it shows nothing.
[[nodiscard]] std::vector<std::string> copies_of_library(const marl::Folder& mods, const StageLibrary& library);
/// Claims the files that the marker records as maybe ours (`inconnus`) and that are such copies. An install does it
/// before `brix` writes the registry anew, which once it merges another mod no longer matches the copy that stands:
/// nothing would show that copy ours after, whatever stops the install. The caller holds the lock of ~mods and has
/// recovered it.
[[nodiscard]] LibraryResult<> claim_library_copies(const marl::Folder& mods, const StageLibrary& library);
/// What the marker's file holds, dated now.
[[nodiscard]] std::string install_marker_text(const InstallMarker& marker);

/// The right to change ~mods within this process, held by one install or uninstall at a time.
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

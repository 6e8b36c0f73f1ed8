#pragma once

#include <optional>
#include <string>
#include <vector>

#include "marl-base/path.hpp"
#include "marl-base/platform/process.hpp"
#include "tests/support/files.hpp"

namespace marl::test {

/// What a sweep of temporary files may meet in a folder of ours.
struct TemporaryNames {
    std::vector<std::string> killed;     ///< temporary files that writers killed before their move left: to go
    std::string live;                    ///< a temporary file that a writer at work holds: to stay
    std::vector<std::string> strangers;  ///< plain files of others at names like ours: to stay
    std::string link;    ///< a name of ours where a link to a file elsewhere stands: to stay, unfollowed
    std::string folder;  ///< a name of ours where a folder stands: to stay
};

/// Those names laid in a folder, the live one held by a child process as its writer holds it, for as long as this
/// lives. Each file holds a few bytes, as a temporary file cut short does.
class LaidTemporaries {
public:
    LaidTemporaries(const Path& folder, TemporaryNames names);
    LaidTemporaries(const LaidTemporaries&) = delete;
    LaidTemporaries& operator=(const LaidTemporaries&) = delete;
    ~LaidTemporaries();

    /// What a sound sweep leaves in the folder, sorted as `names_in` gives it: all but the killed writers' files.
    [[nodiscard]] std::vector<std::string> kept() const;
    /// Whether the file that the link leads to is still there, whole.
    [[nodiscard]] bool link_target_whole() const;

private:
    Path folder_;
    TemporaryNames names_;
    TempFolder elsewhere_;  ///< where the link leads
    std::optional<Process> writer_;
};

/// The names of whatever the folder holds, sorted; none for a folder that is not there.
[[nodiscard]] std::vector<std::string> names_in(const Path& folder);

/// Whether symbolic links are links there: Wine follows its host's as plain files.
inline constexpr bool links_are_links =
#ifdef _WIN32
    false;
#else
    true;
#endif

}  // namespace marl::test

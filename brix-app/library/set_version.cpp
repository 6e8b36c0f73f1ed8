/*
 * Gives a set of files a version only when it stands whole both before and after its members are
 * looked at, and reads single files with every failure turned into none.
 */
#include "brix-app/library/set_version.hpp"

#include "marl-base/file.hpp"
#include "marl-geo/route/folder.hpp"

namespace brix::app {

std::optional<uint64_t> whole_set_version(const Path& folder, const FileSet& set) {
    if (file_set_state(folder, set) != SetState::Whole) return std::nullopt;
    for (const std::string& key : set.keys) {
        const auto info = link_info(folder / to_path(key));
        // A key with no entry passes here; only an entry of another kind than a plain file, such
        // as a link, gives none.
        if (info && info->kind != FileKind::File) return std::nullopt;
    }
    const uint64_t version = set_identity(folder, set);
    // A switch that began while the members were looked at may have mixed two sets.
    if (file_set_state(folder, set) != SetState::Whole) return std::nullopt;
    return version;
}

std::optional<uint64_t> route_set_version(const StageFolder& stage) {
    return whole_set_version(stage.route_dir(), geo::route_file_set());
}

std::optional<std::string> read_plain_file(const Path& file, uint64_t max_bytes) {
    auto text = read_own_file(file, max_bytes);
    // A file over `max_bytes` ends here like a missing one: the caller cannot tell why.
    if (!text) return std::nullopt;
    return *std::move(text);
}

}  // namespace brix::app

#include "marl-base/platform/mounts.hpp"

namespace marl {

// A volume mounted at a folder is mounted whole: the identity of the folders on the way, the volume's own root among
// them, tells where such a path leads.
std::optional<uint64_t> mount_id(const Path&) { return std::nullopt; }

std::optional<MountTable> MountTable::read() { return std::nullopt; }

std::optional<VolumePlace> MountTable::place_of(const Path&) const { return std::nullopt; }

}  // namespace marl

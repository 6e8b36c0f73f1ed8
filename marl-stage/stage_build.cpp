/*
 * Finds a far ring by name, and adds the stage's pacenote table to the host's clone specification.
 */
#include "marl-stage/stage_build.hpp"

#include <algorithm>

#include "marl-stage/packages/host.hpp"

namespace marl::stage {

// The pointer leads into the caller's rings and is valid only while they stay in place.
const FarRing* find_ring(std::span<const FarRing> rings, std::string_view name) {
    const auto found = std::ranges::find(rings, name, &FarRing::name);
    return found == rings.end() ? nullptr : &*found;
}

CloneSpec stage_clone_spec(std::string_view id) {
    CloneSpec spec = host_clone_spec(id);
    spec.extra_pairs.push_back({std::string(HOST_LEVEL.pacenote_table), stage_pacenote_table_path(id)});
    return spec;
}

}  // namespace marl::stage

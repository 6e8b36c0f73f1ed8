#include "marl-stage/stage_build.hpp"

#include <algorithm>

#include "marl-stage/packages/host.hpp"

namespace marl::stage {

CloneSpec StageBuild::clone_spec() const {
    CloneSpec spec = host_clone_spec(id);
    spec.extra_pairs.push_back({std::string(HOST_LEVEL.pacenote_table), stage_pacenote_table_path(id)});
    return spec;
}

const FarRing* StageBuild::ring(std::string_view name) const {
    const auto found = std::ranges::find(rings, name, &FarRing::name);
    return found == rings.end() ? nullptr : &*found;
}

}  // namespace marl::stage

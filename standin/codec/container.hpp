#pragma once

#include "marl-iostore/container_set.hpp"

namespace standin::codec {

using namespace marl;

/// `iostore::write_container_set`, but with blocks compressed as in the game's own containers. They go through the
/// three formats in turn, and a block that does not shrink stays stored. The same chunks give the same files.
Result<> write_compressed_container_set(const Path& folder, std::string_view name, std::string_view mount_point,
                                        const iostore::FillContainer& fill);

}  // namespace standin::codec

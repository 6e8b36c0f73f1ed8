#pragma once

#include "marl-base/file.hpp"

namespace marl {

/// As `write_file`, and waits until the bytes are on the disk.
[[nodiscard]] IoResult<> write_and_flush(const Path& path, ByteView bytes);

}  // namespace marl

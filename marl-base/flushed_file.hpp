#pragma once

#include "marl-base/file.hpp"

namespace marl {

/// Writes a file under a temporary name, made as `create_temporary_file` makes it, and waits until the bytes are on
/// the disk.
[[nodiscard]] IoResult<> write_and_flush(const Path& path, ByteView bytes);

}  // namespace marl

#pragma once

#include <functional>
#include <optional>

#include "brix-app/api/http.hpp"

namespace brix::app {

/// Waits for some bytes of a connection and gives their count: 0 at its end, none on an error or a time-out.
using ByteSource = std::function<std::optional<size_t>(std::span<uint8_t> into)>;

/// Reads one request: 16 KiB of head, 64 headers and 1 MiB of body at most.
/// An error is to be sent to the client; none means that the client went away or fell silent.
[[nodiscard]] ApiResult<std::optional<Request>> read_request(const ByteSource& source);

}  // namespace brix::app

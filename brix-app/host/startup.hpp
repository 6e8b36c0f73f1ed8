#pragma once

#include <span>
#include <string>

#include "brix-app/host/page_files.hpp"

namespace brix::app {

/// The normal start: gets everything ready, then serves until the window closes and ends the process.
/// It returns only to say why Stagewright cannot start.
[[nodiscard]] TextResult<> run_app(std::span<const std::string> arguments, EmbeddedFiles embedded_page);

}  // namespace brix::app

#pragma once

#include "marl-base/text.hpp"

namespace marl {

/// Whether Windows takes this file name for a device, in any folder and whatever its extension: "aux", "COM1.txt".
[[nodiscard]] inline bool is_device_name(std::string_view name) {
    const std::string stem = ascii_lower(name.substr(0, name.find('.')));
    const bool is_port = stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && is_digit(stem[3]);
    return is_port || stem == "con" || stem == "prn" || stem == "aux" || stem == "nul";
}

}  // namespace marl

#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "marl-iostore/names.hpp"

namespace standin {

/// An object path without its last name; empty when it has only one.
[[nodiscard]] inline std::string_view outer_path(std::string_view path) {
    const size_t last = path.find_last_of(".:");
    return last == path.npos ? std::string_view{} : path.substr(0, last);
}

[[nodiscard]] inline bool is_script_path(std::string_view path) { return path.starts_with("/Script/"); }

/// "/Script/Engine.Actor" gives "/Script/Engine.Default__Actor".
[[nodiscard]] inline std::string default_object_path(std::string_view class_path) {
    return std::string(class_path).insert(class_path.find_last_of(".:") + 1, "Default__");
}

/// How the engine hashes the path of an object: with slashes between its names, whatever the case.
[[nodiscard]] inline uint64_t object_path_hash(std::string_view path) {
    std::string slashed{path};
    std::ranges::replace_if(
        slashed, [](char c) { return c == '.' || c == ':'; }, '/');
    return marl::iostore::package_id_from_name(slashed);
}

}  // namespace standin

/*
 * Declares a version as three numbers and an optional pre-release text, with its parsing, printing
 * and ordering.
 */
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brix::update {

struct UpdateVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    // Held without the leading hyphen, which version_text puts back; absent for a release.
    std::optional<std::string> pre;
};

/// "1.4.0" or "2.0.0-rc.1".
[[nodiscard]] std::optional<UpdateVersion> parse_update_version(std::string_view text);
[[nodiscard]] std::string version_text(const UpdateVersion& version);

/// The precedence of Semantic Versioning.
[[nodiscard]] std::strong_ordering compare_versions(const UpdateVersion& a, const UpdateVersion& b);

}  // namespace brix::update

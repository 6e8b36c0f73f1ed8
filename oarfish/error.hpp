#pragma once

#include <expected>
#include <string>

namespace oarfish {

/// Why a block was refused. The texts are static, so a failure allocates nothing.
struct CodecError {
    enum class Kind { Truncated, Corrupt, Unsupported };

    Kind kind = Kind::Truncated;
    const char* detail = "";  ///< What is corrupt, or the name of the unsupported feature.

    [[nodiscard]] std::string text() const;
};

template <class T = void>
using Decoded = std::expected<T, CodecError>;

[[nodiscard]] constexpr std::unexpected<CodecError> truncated() { return std::unexpected(CodecError{}); }

[[nodiscard]] constexpr std::unexpected<CodecError> corrupt(const char* message) {
    return std::unexpected(CodecError{CodecError::Kind::Corrupt, message});
}

[[nodiscard]] constexpr std::unexpected<CodecError> unsupported(const char* feature) {
    return std::unexpected(CodecError{CodecError::Kind::Unsupported, feature});
}

}  // namespace oarfish

#pragma once

#include <string>

#include "marl-base/result.hpp"

namespace marl::geo {

/// The failure of a geodata or route operation.
struct GeoError {
    enum class Kind { Io, Network, Message };

    GeoError(Kind kind, std::string detail) : kind(kind), detail(std::move(detail)) {}
    /// So that MARL_TRY takes the result of a file operation.
    GeoError(IoError error) : GeoError(Kind::Io, std::move(error.message)) {}

    Kind kind;
    std::string detail;  ///< Without the prefix that `text` adds.

    /// What the user reads: "E/S : …", "réseau : …", or the message alone.
    [[nodiscard]] std::string text() const {
        return (kind == Kind::Io ? "E/S : " : kind == Kind::Network ? "réseau : " : "") + detail;
    }

    /// So that a command passes it up as any other failure, in the words of `text`.
    operator ReadError() const { return ReadError::Stated{text()}; }
};

template <class T = void>
using GeoResult = Result<T, GeoError>;

[[nodiscard]] inline std::unexpected<GeoError> geo_message(std::string text) {
    return std::unexpected(GeoError{GeoError::Kind::Message, std::move(text)});
}

[[nodiscard]] inline std::unexpected<GeoError> geo_network(std::string text) {
    return std::unexpected(GeoError{GeoError::Kind::Network, std::move(text)});
}

}  // namespace marl::geo

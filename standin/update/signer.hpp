#pragma once

#include <array>
#include <string>
#include <string_view>

#include "marl-base/bytes.hpp"

namespace standin {

/// A release key that exists only for as long as this object, and signs as minisign does.
class Signer {
public:
    Signer();

    /// The base64 line that a build is given.
    [[nodiscard]] std::string public_key() const;
    [[nodiscard]] std::string sign(std::string_view message) const;

private:
    [[nodiscard]] std::string raw_signature(marl::ByteView message) const;

    std::string key_id_ = std::string(8, '\0');
    std::array<uint8_t, 32> public_{};
    std::array<uint8_t, 64> secret_{};
};

}  // namespace standin

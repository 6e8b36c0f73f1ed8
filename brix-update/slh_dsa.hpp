#pragma once

#include <string_view>

#include "marl-base/bytes.hpp"

namespace brix::update {

inline constexpr size_t slh_dsa_key_size = 32;
inline constexpr size_t slh_dsa_signature_size = 7856;

/// Verifies an SLH-DSA-SHA2-128s signature (FIPS 205) in its pure form. `context` has at most 255 bytes.
[[nodiscard]] bool slh_dsa_verify(marl::ByteView public_key, std::string_view context, marl::ByteView message,
                                  marl::ByteView signature);

}  // namespace brix::update

#pragma once

#include <span>

#include "brix-update/error.hpp"

namespace brix::update {

/// Verifies a signature in the minisign text format against any one of the keys, each as the base64 line of a public
/// key file. Two algorithms pass: Ed25519 over the BLAKE2b-512 digest ("ED"), and SLH-DSA-SHA2-128s ("SL").
[[nodiscard]] UpdateResult<> verify_signature(std::string_view message, std::string_view signature_text,
                                              std::span<const std::string> keys);

}  // namespace brix::update

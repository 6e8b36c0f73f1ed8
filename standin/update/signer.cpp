/*
 * Makes a fresh Ed25519 key pair with a random key id, and signs messages in minisign's text
 * format. The id stands in both the public key and the signature, so a verifier can match them.
 */
#include "standin/update/signer.hpp"

#include <sodium.h>

#include "marl-base/base64.hpp"
#include "marl-base/format.hpp"

namespace standin {

using namespace marl;

Signer::Signer() {
    // Must come before the other libsodium calls. A later Signer gets 1 here, which is no failure.
    if (sodium_init() < 0) fatal("libsodium does not start");
    randombytes_buf(key_id_.data(), key_id_.size());
    crypto_sign_keypair(public_.data(), secret_.data());
}

// 2 + 8 + 32 bytes make 56 base64 characters.
std::string Signer::public_key() const { return to_base64(as_bytes(format("Ed{}{}", key_id_, as_text(public_)))); }

// "ED" says that the BLAKE2b digest was signed and not the message itself. The second signature
// covers the first and the comment, which ties the two together.
std::string Signer::sign(std::string_view message) const {
    const std::string comment = "stand-in release";
    std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), as_bytes(message).data(), message.size(), nullptr, 0);
    const std::string signature = raw_signature(digest);
    return format("untrusted comment: -\n{}\ntrusted comment: {}\n{}\n",
                  to_base64(as_bytes("ED" + key_id_ + signature)), comment,
                  to_base64(as_bytes(raw_signature(as_bytes(signature + comment)))));
}

std::string Signer::raw_signature(ByteView message) const {
    std::array<uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_.data());
    return std::string(as_text(signature));
}

}  // namespace standin

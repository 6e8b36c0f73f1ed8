/*
 * Checks a message against a signature text and a list of keys, accepting the first key that fits.
 * The text and the keys share one base64 layout, read by read_blob; sizes are settled before any
 * bytes reach the cryptographic calls, which take bare pointers.
 */
#include "brix-update/signature.hpp"

#include <sodium.h>

#include <algorithm>

#include "brix-update/digest.hpp"
#include "brix-update/slh_dsa.hpp"
#include "marl-base/base64.hpp"
#include "marl-base/out.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

constexpr size_t key_size = 32;

/// A key or a signature as its base64 line holds it.
struct Blob {
    std::string algorithm;
    uint64_t key_id = 0;
    Bytes bytes;

    [[nodiscard]] bool is_ed25519() const { return algorithm == "Ed" || algorithm == "ED"; }
};

// Two bytes of algorithm, eight of key id, then the rest: a 42-byte key line leaves 32 bytes of
// key.
std::optional<Blob> read_blob(std::string_view line) {
    constexpr size_t algorithm_size = 2;
    constexpr size_t head_size = algorithm_size + sizeof(Blob::key_id);
    const auto decoded = from_base64(line);
    if (!decoded || decoded->size() < head_size) return std::nullopt;
    Blob blob{std::string(as_text(*decoded).substr(0, algorithm_size)), load<uint64_t>(&(*decoded)[algorithm_size]),
              to_bytes(ByteView(*decoded).subspan(head_size))};
    if (!blob.is_ed25519() && blob.algorithm != "SL") return std::nullopt;
    return blob;
}

struct Signature : Blob {
    // Points into the text given to read_signature, which must outlive this.
    std::string_view trusted_comment;
    Bytes global;  ///< Ed25519 only: signs the signature with its comment
};

std::optional<Signature> read_signature(std::string_view text) {
    auto lines = split(text, '\n');
    // A short text gets empty lines, so the indexing below holds and the missing parts fail their
    // own checks; lines past the fourth are ignored.
    lines.resize(4);
    for (std::string_view& line : lines) line = strip_suffix(line, "\r").value_or(line);

    const auto blob = read_blob(lines[1]);
    const auto comment = strip_prefix(lines[2], "trusted comment: ");
    if (!blob || !comment) return std::nullopt;
    const Signature signature{*blob, *comment, from_base64(lines[3]).value_or(Bytes())};
    const bool whole = blob->is_ed25519()
                           ? blob->bytes.size() == crypto_sign_BYTES && signature.global.size() == crypto_sign_BYTES
                           : blob->bytes.size() == slh_dsa_signature_size;
    return whole ? std::optional(signature) : std::nullopt;
}

Bytes with_comment(ByteView bytes, const Signature& signature) {
    Bytes joined = to_bytes(bytes);
    put_bytes(joined, as_bytes(signature.trusted_comment));
    return joined;
}

bool ed25519_verify(ByteView key, ByteView message, ByteView signature) {
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

bool is_signed_by(const Blob& key, ByteView message, const Signature& signature) {
    if (key.bytes.size() != key_size || key.key_id != signature.key_id || key.is_ed25519() != signature.is_ed25519()) {
        return false;
    }
    // The comment is joined to the digest here, so one signature covers both and `global` is
    // unused.
    if (signature.algorithm == "SL") {
        return slh_dsa_verify(key.bytes, "minisign", with_comment(sha256({message}), signature), signature.bytes);
    }
    // "Ed" is the algorithm that keys carry; as a signature's it parses but is refused here.
    // sodium_init returns 1 when already initialised, so only a negative result is a failure.
    if (signature.algorithm != "ED" || sodium_init() < 0) return false;
    std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
    // The first check covers the message, the second ties the comment to that signature, so
    // neither can be swapped alone.
    return ed25519_verify(key.bytes, digest, signature.bytes) &&
           ed25519_verify(key.bytes, with_comment(signature.bytes, signature), signature.global);
}

}  // namespace

UpdateResult<> verify_signature(std::string_view message, std::string_view signature_text,
                                std::span<const std::string> keys) {
    if (keys.empty()) return update_error("sans-cle", "aucune clé de mise à jour embarquée dans cette version");
    const auto signature = read_signature(signature_text);
    if (!signature) return update_error("signature", "signature illisible");
    for (const std::string& line : keys) {
        const auto key = read_blob(line);
        // An unreadable key line is skipped, and the remaining keys still get their turn.
        if (key && is_signed_by(*key, as_bytes(message), *signature)) return {};
    }
    return update_error("signature", "signature fausse : manifeste refusé");
}

}  // namespace brix::update

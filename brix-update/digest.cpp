/*
 * Computes SHA-256 digests with libsodium, of pieces in memory or of whole files, and compares a
 * file with the content expected of it. Both ways feed a Sha256Stream; files go through it block
 * by block, so a large one is never held in memory whole.
 */
#include "brix-update/digest.hpp"

#include <sodium.h>

#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

using namespace marl;

// Good for one digest: finish() closes the state, so neither add() nor a second finish() may
// follow it.
class Sha256Stream {
public:
    Sha256Stream() { crypto_hash_sha256_init(&state_); }

    void add(ByteView bytes) { crypto_hash_sha256_update(&state_, bytes.data(), bytes.size()); }

    Sha256 finish() {
        Sha256 digest;
        crypto_hash_sha256_final(&state_, digest.data());
        return digest;
    }

private:
    crypto_hash_sha256_state state_{};
};

}  // namespace

Sha256 sha256(std::initializer_list<ByteView> pieces) {
    Sha256Stream stream;
    for (const ByteView piece : pieces) stream.add(piece);
    return stream.finish();
}

namespace {

IoResult<Content> sha256_of(const File& file) {
    Sha256Stream stream;
    Bytes block(1 << 20);
    // `size` is both the next offset and the count of bytes hashed, so the size returned is what
    // was really read.
    for (uint64_t size = 0;;) {
        MARL_TRY(const size_t got, file.read_at(size, block));
        if (got == 0) return Content{size, to_hex(stream.finish())};
        stream.add(ByteView(block).first(got));
        size += got;
    }
}

}  // namespace

IoResult<Content> sha256_file(const Path& path) {
    MARL_TRY(const File file, File::open(path));
    return sha256_of(file);
}

bool file_matches(const Path& path, const Content& content) {
    const auto info = link_info(path);
    if (!info || info->kind != FileKind::File || info->size != content.taille) return false;
    // Opened as the name that was looked at: a link put there since is not followed.
    const auto file = File::open_plain(path);
    // The size is compared again along with the digest, and a failed read is no match. Digests are
    // compared as text, so the expected one must be in lower case.
    return file && sha256_of(*file) == content;
}

}  // namespace brix::update

/*
 * Offers a release over loopback HTTP. The folder is read into memory, a manifest lists each file
 * with its size and SHA-256, and the manifest's text is signed. A POST is answered with that text,
 * its signature and the address prefix under which other requests fetch the files. Requests arrive
 * on the server's threads, so the offer, the files and the tampering function are guarded by one
 * mutex.
 */
#include "standin/update/service.hpp"

#include <sodium.h>

#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace standin {
namespace {

constexpr std::string_view files_path = "/fichiers/";

// Walks the tree and names each file by its path from the top, with '/' on every platform: the
// file app in the folder bin becomes "bin/app". The first failure ends the walk.
IoResult<> add_files(const Path& folder, const std::string& prefix, ReleaseFiles& files) {
    MARL_TRY(const auto entries, list_folder(folder));
    for (const Path& entry : entries) {
        const std::string name = prefix + path_text(entry.filename());
        // The name compared with "maj" includes the prefix, so only a folder at the top is left
        // out; "data/maj" is still read.
        if (!is_folder(entry)) {
            MARL_TRY(files[name], read_text_file(entry));
        } else if (name != "maj") {
            MARL_TRY(add_files(entry, name + '/', files));
        }
    }
    return {};
}

Json file_entry(const ReleaseFiles::value_type& file) {
    std::array<uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), as_bytes(file.second).data(), file.second.size());
    return Json::object({{"chemin", file.first}, {"taille", file.second.size()}, {"sha256", to_hex(digest)}});
}

/// The whole file, or its end for "Range: bytes=N-".
ServedReply file_reply(const std::string& contents, const HttpHeaders& headers) {
    const auto range = strip_prefix(find_header(headers, "Range").value_or(""), "bytes=");
    if (!range) return {.body = contents};
    // Only the number before the '-' counts, and one that cannot be parsed becomes the size, which
    // leads to 416. For 10 bytes, "bytes=4-" sends the last 6 with "bytes 4-9/10".
    const uint64_t start = parse_u64(split(*range, '-').front()).value_or(contents.size());
    // Also turns away any range of an empty file, for which size() - 1 below would wrap round.
    if (start >= contents.size()) return {.status = 416};
    return {206,
            contents.substr(start),
            {{"Content-Range", format("bytes {}-{}/{}", start, contents.size() - 1, contents.size())}}};
}

}  // namespace

IoResult<ReleaseFiles> read_release(const Path& folder) {
    ReleaseFiles files;
    MARL_TRY(add_files(folder, "", files));
    return files;
}

// The date is the moment of the call, so two manifests of the same files can differ, and so can
// their signatures.
Json release_manifest(std::string_view version, const ReleaseFiles& files) {
    return Json::object({
        {"format", "stagewright-maj/1"},
        {"produit", "stagewright"},
        {"plateforme", on_windows ? "windows-x86_64" : "linux-x86_64"},
        {"canal", "stable"},
        {"version", version},
        {"date", unix_seconds()},
        {"notes", Json::object({{"fr", "Une version pour essayer."}, {"en", "A version to try."}})},
        {"fichiers", Json::array_of(files, file_entry)},
    });
}

UpdateService::UpdateService() {
    auto server = LoopbackServer::start([this](const ServedRequest& request) {
        // Held while the tampering function runs, so that function must not call offer or tamper
        // on this service: the mutex is not recursive. It is released before the server gets the
        // reply, so a stalled reply blocks nobody else here.
        const std::lock_guard lock(mutex_);
        ServedReply reply = answer(request);
        if (tampering_) tampering_(request, reply);
        return reply;
    });
    if (!server) fatal(server.error().text());
    server_ = *std::move(server);
}

void UpdateService::offer_manifest(const Json& manifest, ReleaseFiles files) {
    const std::lock_guard lock(mutex_);
    // The text is made once, and the same string is signed and sent. It travels as a JSON string,
    // so the client can verify exactly those bytes without writing the manifest out again.
    const std::string text = manifest.text();
    offer_ = Json::object(
        {{"manifeste", text}, {"signature", signer_.sign(text)}, {"fichiers", server_->url().append(files_path)}});
    files_ = std::move(files);
}

// An empty function turns tampering off.
void UpdateService::tamper(Tampering tampering) {
    const std::lock_guard lock(mutex_);
    tampering_ = std::move(tampering);
}

// The caller must hold the mutex. A body that is not JSON is treated like an unknown product.
ServedReply UpdateService::answer(const ServedRequest& request) const {
    if (request.method == "POST") {
        const bool known = parse_json(request.body).value_or(Json())["produit"] == "stagewright";
        const Json reply = known ? Json::object({{"ok", true}, {"maj", offer_}})
                                 : Json::object({{"ok", false}, {"error", "produit inconnu"}});
        return {.body = reply.text()};
    }
    // The name is a key of the map and not a path on disk: /fichiers/bin/app looks up "bin/app",
    // and a name that was not offered gets 404.
    const auto file = files_.find(std::string(strip_prefix(request.path(), files_path).value_or("")));
    return file == files_.end() ? ServedReply{.status = 404} : file_reply(file->second, request.headers);
}

Result<> play_update(std::span<const std::string> arguments) {
    if (arguments.size() != 2) return invalid("usage", "standin update DIR VERSION");
    MARL_TRY(const ReleaseFiles files, read_release(to_path(arguments[0])));
    UpdateService service;
    service.offer(arguments[1], files);
    println("BRIX_UPDATE_ADDRESS={}", service.address());
    println("BRIX_UPDATE_KEYS={}", service.signer().public_key());
    // The server's threads do the answering. This one only keeps the service alive, as returning
    // would destroy it along with its key.
    for (;;) system_clock().wait(3600);
}

}  // namespace standin

#pragma once

#include <map>
#include <mutex>
#include <span>

#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "standin/http/server.hpp"
#include "standin/update/signer.hpp"

namespace standin {

/// The contents of a release's files, by path.
using ReleaseFiles = std::map<std::string, std::string>;

/// Every file under a folder, but for an application's own "maj" folder.
[[nodiscard]] IoResult<ReleaseFiles> read_release(const Path& folder);

/// The manifest of those files, for this platform's stable channel.
[[nodiscard]] Json release_manifest(std::string_view version, const ReleaseFiles& files);

/// The update service on loopback, with a key of its own, for as long as it lives.
class UpdateService {
public:
    /// Changes a reply before it goes out.
    using Tampering = std::function<void(const ServedRequest&, ServedReply&)>;

    UpdateService();

    [[nodiscard]] std::string address() const { return server_->url() + "/maj"; }
    [[nodiscard]] const Signer& signer() const { return signer_; }

    /// Signs the manifest as it is, and offers it from now on.
    void offer_manifest(const Json& manifest, ReleaseFiles files);
    void offer(std::string_view version, const ReleaseFiles& files) {
        offer_manifest(release_manifest(version, files), files);
    }

    void tamper(Tampering tampering);

private:
    ServedReply answer(const ServedRequest& request) const;

    Signer signer_;
    std::mutex mutex_;
    Json offer_;
    ReleaseFiles files_;
    Tampering tampering_;
    std::unique_ptr<LoopbackServer> server_;  ///< Last, so that it stops first.
};

/// `standin update DIR VERSION`: prints the two settings that a build needs, then offers DIR until it is ended.
[[nodiscard]] Result<> play_update(std::span<const std::string> arguments);

}  // namespace standin

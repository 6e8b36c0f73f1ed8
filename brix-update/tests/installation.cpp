/*
 * Builds the installation that the tests start from: the old release's files, and a signed
 * envelope that says version 1.0.0 is installed. The context trusts the service's own key, so its
 * offers verify.
 */
#include "brix-update/tests/installation.hpp"

namespace brix::update {

const ReleaseFiles old_release = {
    {"app.exe", "old program"}, {"kept.txt", "same"}, {"data/a.txt", "old"}, {"gone.dll", "x"}};
const ReleaseFiles new_release = {{"app.exe", "the new program"},
                                  {"kept.txt", "same"},
                                  {"data/a.txt", ""},
                                  {"new/deep/b.txt", "twice"},
                                  {"new/c.txt", "twice"}};

Installation::Installation(standin::UpdateService& service)
    : context(
          read_update_channel({"0.1.0", service.address(), service.signer().public_key()}, root.path(), "app.exe")) {
    // With the fake clock, waits for a lock or a retry are counted and do not slow the tests.
    folder.clock = &clock;
    for (const auto& [path, contents] : old_release) root.write(path, contents);
    // Signed like a real release, so that the installed version can be read back from it.
    const std::string manifest = standin::release_manifest("1.0.0", old_release).text();
    root.write("maj/installe.json", envelope_to_json({manifest, service.signer().sign(manifest)}).text());
}

UpdateResult<UpdateOffer> Installation::download(bool ancienne) const {
    return download_update(context, ancienne, [](DownloadProgress) {});
}

}  // namespace brix::update

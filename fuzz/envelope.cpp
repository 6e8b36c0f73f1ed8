/*
 * Feeds arbitrary text to the readers of the update code, and stops the run if a signature that
 * the test key didn't make is accepted.
 */
#include "brix-update/agent.hpp"
#include "brix-update/manifest.hpp"
#include "brix-update/signature.hpp"
#include "standin/update/signer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brix::update;
    // Static, so that one key pair serves the whole run and the key list always matches the
    // signer.
    static const standin::Signer signer;
    static const std::vector<std::string> keys = {signer.public_key()};
    const std::string text(as_text({data, size}));

    // As an envelope, as a signature, and as a manifest that a trusted key did sign.
    if (const auto envelope = read_envelope(parse_json(text).value_or(Json()))) {
        if (verify_manifest(*envelope, keys, "p", std::nullopt)) fatal("a forged envelope passed");
    }
    if (verify_signature("", text, keys)) fatal("a forged signature passed");
    std::ignore = verify_manifest({text, signer.sign(text)}, keys, "p", std::nullopt);
    std::ignore = parse_update_version(text);
    std::ignore = service_origin(text);
    return 0;
}

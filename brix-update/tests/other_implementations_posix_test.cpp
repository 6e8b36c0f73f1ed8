/*
 * Checks the signature code against the minisign program and a Node script, which must be
 * installed, and checks that a download refuses a link in the application's folder.
 */
#include <gtest/gtest.h>

#include "brix-update/signature.hpp"
#include "brix-update/tests/installation.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

TEST(Minisign, MakesSignaturesThatVerify) {
    const TempFolder folder;
    folder.write("manifest", "text");
    const auto minisign = [&](std::vector<std::string> arguments) {
        ASSERT_EQ(must(run_process({"minisign", std::move(arguments), {}, folder.path()})).code, 0);
    };
    // -W makes a key without a password, so nothing waits for input.
    minisign({"-G", "-W", "-p", "public", "-s", "secret"});
    minisign({"-S", "-s", "secret", "-m", "manifest", "-x", "prehashed"});
    minisign({"-S", "-l", "-s", "secret", "-m", "manifest", "-x", "legacy"});

    // The key is the second line of minisign's public file; the first is a comment.
    const std::vector keys{std::string(split(must(read_text_file(folder / "public")), '\n').at(1))};
    EXPECT_TRUE(verify_signature("text", must(read_text_file(folder / "prehashed")), keys));
    // The older form is refused even though the right key made it: only the prehashed form counts.
    EXPECT_EQ(error_of(verify_signature("text", must(read_text_file(folder / "legacy")), keys)),
              "signature fausse : manifeste refusé");
}

TEST(SlhDsa, AgreesWithAnotherImplementation) {
    const Finished node =
        must(run_process({"node", {path_text(source_file("brix-update/tests/slh_dsa_vectors.mjs"))}}));
    ASSERT_EQ(node.code, 0) << node.errors;
    const Json made = json(node.output);
    const std::vector keys{std::string(*made["key"].as_string())};
    // At least one vector must be valid, or a verifier that refuses everything could pass.
    ASSERT_EQ(made["vectors"][0]["valid"], true);
    for (const Json& vector : made["vectors"].items()) {
        const auto verified = verify_signature(*vector["message"].as_string(), *vector["signature"].as_string(), keys);
        EXPECT_EQ(vector["valid"], verified.has_value());
    }
}

TEST(Link, InTheApplicationsFolderIsNeverFollowed) {
    standin::UpdateService service;
    const Installation app(service);
    const TempFolder elsewhere;
    // The release has files under "new", so following the link would write them outside the
    // folder.
    std::filesystem::create_directory_symlink(elsewhere.path(), app.root / "new");
    service.offer("2.0.0", new_release);
    EXPECT_EQ(app.download().error().code, "lien");
}

}  // namespace
}  // namespace brix::update

/*
 * Tests the rules that decide whether a release is acceptable: version numbers, paths, the
 * service's address, signatures and the manifest's fields. Most tests run a table of inputs that
 * sit just on either side of a limit, so a changed rule shows up as one named case.
 */
#include <gtest/gtest.h>

#include "brix-update/agent.hpp"
#include "brix-update/path_rule.hpp"
#include "brix-update/signature.hpp"
#include "brix-update/tests/installation.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

TEST(Version, IsReadStrictlyAndOrderedByPrecedence) {
    for (const char* text :
         {"01.2.3", "1.2", "1.2.3.4", "1.2.3-", "1.2.3-a..b", "1.2.3+7", "1.+2.3", "1234567890.0.0"}) {
        EXPECT_FALSE(parse_update_version(text)) << text;
    }
    // Numbers compare as numbers, so 0.9.9 comes before 0.10.0 and beta.2 before beta.11. A
    // numeric label ranks below a word, a shorter label below its extension, and every label below
    // the plain release.
    const auto rising =
        split_words("0.9.9 0.10.0 1.0.0-2 1.0.0-alpha 1.0.0-alpha.1 1.0.0-alpha.beta 1.0.0-beta.2 1.0.0-beta.11 1.0.0");
    for (size_t a = 0; a < rising.size(); ++a) {
        const UpdateVersion version = parse_update_version(rising[a]).value();
        EXPECT_EQ(version_text(version), rising[a]);
        for (size_t b = 0; b < rising.size(); ++b) {
            // Each pair is compared both ways and with itself, so the order of the indexes must
            // match in sign and in equality.
            EXPECT_TRUE(compare_versions(version, *parse_update_version(rising[b])) == (a <=> b))
                << rising[a] << rising[b];
        }
    }
}

TEST(PathRule, KeepsAnUpdateInsideItsFolder) {
    // These look like refused names but are not: "maj" is reserved only at the top, and com10 and
    // aux-tool are not Windows device names.
    for (const char* path : {"a/b/c.txt", "x/maj/y", "com10", "aux-tool.exe", "a/a/a/a/a/a/a/a/a/a/a/a"}) {
        EXPECT_TRUE(check_update_path(path)) << path;
    }
    // Device names are refused in any case and with any extension, and so is a path one level
    // deeper than the deepest accepted above.
    for (const char* path : {"", "/a", "a/", "a//b", "..", "a/../b", "a\\b", "C:a", ".git/x", "x./y", "MAJ/x",
                             "Com1.dll", "aux.tar.gz", "a b", "é", "a/a/a/a/a/a/a/a/a/a/a/a/a"}) {
        EXPECT_FALSE(check_update_path(path)) << path;
    }
}

TEST(Origin, IsHttpsOrThisMachine) {
    // The origin keeps scheme, host and port only: the host is put in lower case, and a missing
    // port becomes 443 or 80.
    EXPECT_EQ(service_origin("https://Updates.Example/a?b"), "https://updates.example:443");
    EXPECT_EQ(service_origin("http://localhost:8080/a"), "http://localhost:8080");
    EXPECT_EQ(service_origin("http://[::1]"), "http://[::1]:80");
    // In several of these "localhost" is only a user name or the start of a longer host name, so a
    // test on the text's beginning would accept them.
    for (const char* address :
         {"http://192.168.1.2/", "http://localhost@evil.example/", "http://localhost:80@evil.example/",
          "http://localhost.evil.example/", "https://a.example\\@b.example/", "ftp://localhost/", "https:///a"}) {
        EXPECT_FALSE(service_origin(address)) << address;
    }
}

TEST(Signature, HoldsOnlyForATrustedKeyAndUnchangedTexts) {
    const standin::Signer signer;
    // The right key is last: an unreadable key and a foreign one before it must not end the
    // search.
    const std::vector<std::string> keys = {"junk", standin::Signer().public_key(), signer.public_key()};
    const std::string good = signer.sign("text");
    EXPECT_TRUE(verify_signature("text", good, keys));
    EXPECT_TRUE(verify_signature("text", replace_all(good, "\n", "\r\n"), keys));

    const std::string wrong = "signature fausse : manifeste refusé";
    EXPECT_EQ(error_of(verify_signature("texts", good, keys)), wrong);
    EXPECT_EQ(error_of(verify_signature("text", good, std::span(keys).first(2))), wrong);
    EXPECT_EQ(error_of(verify_signature("text", replace_all(good, "stand-in", "another"), keys)), wrong);
    // A signature cut short is reported as unreadable, not as false.
    EXPECT_EQ(error_of(verify_signature("text", good.substr(0, good.size() - 9), keys)), "signature illisible");
    EXPECT_EQ(verify_signature("text", good, {}).error().code, "sans-cle");
}

TEST(Manifest, IsRefusedForItsFirstFault) {
    const auto files = [](std::initializer_list<std::string> paths, uint64_t size = 1, char digit = 'a') {
        return Json::array_of(paths, [&](const std::string& path) {
            return Json::object({{"chemin", path}, {"taille", size}, {"sha256", std::string(64, digit)}});
        });
    };
    // 4 GiB for one file. Four such files, 16 GiB, still pass in the table below; five, 20 GiB,
    // exceed the total.
    constexpr uint64_t largest = uint64_t{4} << 30;
    const std::tuple<std::string, Json, std::string> cases[] = {
        {"fichiers", files({"a", "b", "c", "d"}, largest), "(no error)"},
        {"format", 1, "champ « format » absent"},
        {"produit", "autre", "ce manifeste est celui d'un autre produit"},
        {"plateforme", "mac", "manifeste pour mac, pas pour p"},
        {"canal", "essai", "manifeste du canal essai, pas stable"},
        {"version", "1.2", "numéro de version illisible"},
        {"date", 1.0, "date absente"},
        {"notes", json(R"({"fra":"x"})"), "notes : langue ou longueur"},
        {"fichiers", files({}), "de 1 à 4096 fichiers"},
        {"fichiers", files({"a"}, largest + 1), "a : taille"},
        {"fichiers", files({"a"}, 1, 'A'), "a : empreinte"},
        {"fichiers", files({"a", "b", "c", "d", "e"}, largest), "taille totale démesurée"},
        {"fichiers", files({"..\\x\n"}), R"(chemin refusé dans le manifeste : « ..\\x\n »)"},
        {"fichiers", files({"App.exe", "app.exe"}), "chemin en double dans le manifeste : « app.exe »"},
        {"fichiers", files({"Lib", "lib/x.dll"}), "« lib » est à la fois un fichier et un dossier"},
    };
    const standin::Signer signer;
    // Each case changes one field of a valid manifest. The platform is set first, so that the case
    // on that field can replace it, and the signature is made last, so that the refusal comes from
    // the field and not from the signature.
    for (const auto& [key, value, error] : cases) {
        Json manifest = standin::release_manifest("1.0.0", old_release);
        manifest.set("plateforme", "p");
        manifest.set(key, value);
        const UpdateEnvelope envelope{manifest.text(), signer.sign(manifest.text())};
        EXPECT_EQ(error_of(verify_manifest(envelope, std::vector{signer.public_key()}, "p", "stable")), error);
    }
}

}  // namespace
}  // namespace brix::update

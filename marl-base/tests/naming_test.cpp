/*
 * Checks how a read error takes on the path of the file being read: read_from words each kind of
 * error with the path in it exactly once, even when applied twice, and words_after takes a leading
 * path off again.
 */
#include "marl-base/naming.hpp"

#include <gtest/gtest.h>

#include "tests/support/must.hpp"

namespace marl::test {
namespace {

/// A path goes on an error once, before its words, whatever a call beneath put there already.
TEST(Naming, PutsThePathOnceBeforeTheWords) {
    const Path path = to_path("/tmp/é/liste.json");
    const std::string at = "/tmp/é/liste.json : ";
    const IoError system{std::make_error_code(std::errc::io_error), "Input/output error"};
    // A system error reads as « lecture impossible », while damaged or unsupported content falls
    // under « conteneur invalide ». An inner subject such as « bloc de compression » moves behind
    // the path, but « conteneur » itself is not repeated. Where the words already begin with the
    // path, the error keeps its own subject, as « retouches » does.
    const std::pair<ReadError, std::string> cases[] = {
        {system, "lecture impossible : " + at + "Input/output error"},
        {named(path, system), "lecture impossible : " + at + "Input/output error"},
        {ReadError::Truncated{"toc magic", 0, 16, 3},
         "conteneur invalide : " + at + "fichier tronqué (toc magic à l'octet 0 : 16 attendus, 3 restants)"},
        {ReadError::Invalid{"conteneur", "bloc 7 hors limites"}, "conteneur invalide : " + at + "bloc 7 hors limites"},
        {ReadError::Invalid{"bloc de compression", "bloc 7 hors limites"},
         "conteneur invalide : " + at + "bloc de compression invalide : bloc 7 hors limites"},
        {ReadError::Unsupported{"conteneur chiffré"},
         "conteneur invalide : " + at + "non pris en charge : conteneur chiffré"},
        {ReadError::Invalid{"retouches", at + "JSON invalide"}, "retouches invalide : " + at + "JSON invalide"},
        {ReadError::Stated{at + "a grossi"}, at + "a grossi"},
    };
    for (const auto& [error, text] : cases) {
        const ReadError once = read_from("conteneur", path, error);
        EXPECT_EQ(once.text(), text);
        // Named again at another boundary of the same file, it says the path no more often.
        EXPECT_EQ(read_from("conteneur", path, once).text(), text);
    }
    EXPECT_EQ(words_after(path_text(path), at + "Input/output error"), "Input/output error");
    EXPECT_EQ(words_after(path_text(path), "Input/output error"), "Input/output error");
    // The path runs straight on into "x" here, so it is only the start of a longer name and
    // nothing is taken off.
    EXPECT_EQ(words_after(path_text(path), path_text(path) + "x : y"), path_text(path) + "x : y");
}

}  // namespace
}  // namespace marl::test

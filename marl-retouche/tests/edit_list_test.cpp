/*
 * Checks the reading of an edit list from JSON text or from a file: what each kind of edit
 * becomes, which message a refusal gives, and how the relief edits are reduced to a fingerprint.
 * Small helpers wrap a fragment of JSON into a whole document, so that a case states only the keys
 * it is about. Accepted edits are compared through their text form and refusals through their
 * exact French message, so a change of wording or of the order of the checks shows up here.
 */
#include <gmock/gmock.h>

#include "marl-base/text.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-retouche/edit_text.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::retouche {
namespace {

using test::error_of;
using test::must;

std::string document_of(std::string_view edits) {
    // Doubled braces come out as single ones; the lone pair takes the edits, which may be an empty
    // string.
    return format(R"({{"format": "brix-retouches/1", "retouches": [{}]}})", edits);
}

// The fixed id leaves room for one edit per document, since ids may not repeat.
std::string one_edit(std::string_view keys) { return document_of(format(R"({{"id": "e", {}}})", keys)); }

TEST(EditList, ReadsEveryKindIntoItsTextForm) {
    const std::string geo = "Geo { lat: 45.5, lon: 4.25 }";
    // Holds the keys of every shape at once, since a kind reads its own and ignores the others. It
    // ends with a comma because the keys of the case follow it. The odd numbers test the text
    // form: 0.00001 is written 1e-5, -0.0 keeps its sign and 12 becomes 12.0.
    const std::string shapes = R"("o": [45.5, 4.25], "pos": [45.5, 4.25], "de": [45.5, 4.25], "vers": [45.50001, -0.0],
        "pts": [0, 0, 10, 2.5], "rayon": 12, "force": 0.00001, "douceur": 1, "poly": [0, 0, 20, 0, 20, 15],
        "hauteur": 12, "bord": 10, "densite": 200, "modele": "cone", "angle": 90, )";
    const std::string trait =
        "t: Trait { o: " + geo + ", pts: [[0.0, 0.0], [10.0, 2.5]], rayon: 12.0, force: 1e-5, douceur: 1.0 }";
    const std::string zone = "zone: Zone { o: " + geo + ", poly: [[0.0, 0.0], [20.0, 0.0], [20.0, 15.0]] }";
    const std::string move = "de: " + geo + ", vers: Geo { lat: 45.50001, lon: -0.0 }";
    // Some keys count only for some tools: the height of 12 is dropped for `monter` but kept for
    // `aplanir`, and an eraser gets density and height 0 and no species, without its unknown
    // species "?" being refused.
    const std::pair<std::string, std::string> cases[] = {
        {R"("type": "relief", "outil": "monter")", "Relief { outil: Monter, " + trait + ", hauteur: None }"},
        {R"("type": "relief", "outil": "aplanir")", "Relief { outil: Aplanir, " + trait + ", hauteur: Some(12.0) }"},
        {R"("type": "zone-plane")", "ZonePlane { " + zone + ", hauteur: 12.0, bord: 10.0 }"},
        {R"("type": "foret", "outil": "peindre", "essence": null)",
         "Foret { gomme: false, " + trait + ", densite: 200.0, hauteur: 12.0, essence: None }"},
        {R"("type": "foret", "outil": "gommer", "essence": "?")",
         "Foret { gomme: true, " + trait + ", densite: 0.0, hauteur: 0.0, essence: None }"},
        {R"("type": "foret-zone", "essence": "melangee")",
         "ForetZone { " + zone + ", densite: 200.0, hauteur: 12.0, essence: Some(Melangee) }"},
        {R"("type": "herbe", "outil": "gommer")", "Herbe { gomme: true, " + trait + " }"},
        {R"("type": "arbre", "action": "ajouter", "essence": "sapins")",
         "ArbreAjoute { pos: " + geo + ", hauteur: 12.0, essence: Some(Sapins) }"},
        {R"("type": "arbre", "action": "retirer")", "ArbreRetire { pos: " + geo + " }"},
        {R"("type": "arbre", "action": "deplacer")", "ArbreDeplace { " + move + " }"},
        {R"("type": "vide")", "Vide { " + zone + " }"},
        {R"("type": "repere", "quoi": "depart")", "Repere { quoi: Depart, pos: " + geo + " }"},
        {R"("type": "objet", "action": "ajouter")", "ObjetAjoute { modele: \"cone\", pos: " + geo + ", angle: 90.0 }"},
        {R"("type": "objet", "action": "retirer")", "ObjetRetire { modele: \"cone\", pos: " + geo + " }"},
        {R"("type": "objet", "action": "deplacer")", "ObjetDeplace { modele: \"cone\", " + move + ", angle: 90.0 }"},
    };
    for (const auto& [keys, text] : cases) {
        EXPECT_EQ(edit_text(must(parse_retouches(one_edit(shapes + keys))).retouches.at(0).kind), text);
    }
}

TEST(EditList, RefusesABadDocument) {
    const std::string marker = R"({"id": "e01", "cachee": true, "type": "repere", "quoi": "stop", "pos": [0, 0]})";
    // Each text passes the checks that come before the one it fails. 9007199254740991, or 2^53 -
    // 1, is the largest version accepted: its case gets as far as the absent list, while one more
    // is refused as no integer, like 1.0. The 4001 edits are mere zeros, so the count must be
    // checked before any edit is read. Messages number the edits from 1.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(max_retouches_bytes + 1, ' '), "1048577 octets, 1048576 au plus"},
        {"[]", "format null inconnu (attendu brix-retouches/1)"},
        {R"({"format": "x"})", R"(format "x" inconnu (attendu brix-retouches/1))"},
        {R"({"format": "brix-retouches/1", "version": 1.0})", "version : entier attendu"},
        {R"({"format": "brix-retouches/1", "version": 9007199254740992})", "version : entier attendu"},
        {R"({"format": "brix-retouches/1", "version": 9007199254740991})", "liste « retouches » absente"},
        {document_of(replace_all(std::string(4000, '#'), "#", "0,") + "0"), "4001 retouches, 4000 au plus"},
        {document_of(marker + "," + marker), "identifiant e01 en double"},
        {document_of(marker + R"(, {"id": "a b"})"), "retouche 2 : id : lettres, chiffres, - et _"},
        {document_of(R"({"id": ")" + std::string(33, 'a') + "\"}"), "retouche 1 : id : mot attendu"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(error_of(parse_retouches(text)), message);
    // In our words, not the JSON parser's.
    EXPECT_EQ(error_of(parse_retouches(document_of("") + "x")), "JSON invalide ligne 1, colonne 48");
}

TEST(EditList, IsReadFromItsFileWithTheTextAsStored) {
    const test::TempFolder folder;
    const std::string list = document_of(R"({"id": "e01", "type": "repere", "quoi": "stop", "pos": [0, 0]})");
    // There are two levels of result: the outer one is for reading the file, the inner `document`
    // for parsing its text.
    const EditListFile read = must(read_edit_list_file(folder.write("retouches.json", list)));
    EXPECT_EQ(read.text, list);
    EXPECT_EQ(must(read.document).retouches.size(), 1);

    // A refused document is no failure of the read, so the caller still gets the text as stored.
    const EditListFile refused = must(read_edit_list_file(folder.write("autre.json", "[]")));
    EXPECT_EQ(refused.text, "[]");
    EXPECT_EQ(error_of(refused.document), "format null inconnu (attendu brix-retouches/1)");

    const Path large = folder.write("grosse.json", std::string(max_retouches_bytes + 1, ' '));
    // The size limit of the parser holds here too, but it fails the read itself, so that no text
    // comes back.
    EXPECT_EQ(read_edit_list_file(large).error().code, std::errc::file_too_large);
    EXPECT_TRUE(read_edit_list_file(folder / "absente.json").error().not_found());
}

TEST(EditList, RefusesABadEdit) {
    // An edit may have several faults, and the message names the first one met. `aplanir` without
    // any shape complains of its height, so the height is read before the stroke; `[90, 200]`
    // complains of the latitude, so that comes before the longitude. A missing number gets the
    // same message as one out of range.
    const std::pair<std::string, std::string> cases[] = {
        {R"("cachee": 1)", "cachee : vrai ou faux"},
        {R"("type": "lac")", "type lac inconnu"},
        {R"("type": "herbe", "outil": "monter")", "outil monter inconnu"},
        {R"("type": "arbre", "action": "x")", "action x inconnue"},
        {R"("type": "repere", "quoi": "x")", "repère x inconnu"},
        {R"("type": "objet", "modele": "Cone")", "modele : lettres minuscules, chiffres et tirets"},
        {R"("type": "relief", "outil": "aplanir")", "hauteur : nombre de -500 à 9000 attendu"},
        {R"("type": "foret", "outil": "peindre", "densite": 10, "hauteur": 4, "essence": "if")", "essence if inconnue"},
        {R"("type": "vide", "o": [0, 0, 0])", "o : [lat, lon] attendu"},
        {R"("type": "vide", "o": [90, 200])", "o : nombre de -89 à 89 attendu"},
        {R"("type": "vide", "o": [0, 0])", "poly : liste attendue"},
        {R"("type": "vide", "o": [0, 0], "poly": [0, 0, 1, 1])", "poly : de 3 à 256 points (x, y)"},
        {R"("type": "herbe", "outil": "gommer", "o": [0, 0], "pts": [0, 0, 1])", "pts : de 1 à 4000 points (x, y)"},
        {R"("type": "herbe", "outil": "gommer", "o": [0, 0], "pts": [0, 20001])",
         "pts : nombre de -20000 à 20000 attendu"},
        {R"("type": "herbe", "outil": "gommer", "o": [0, 0], "pts": [0, 0])", "rayon : nombre de 0.5 à 150 attendu"},
    };
    for (const auto& [keys, message] : cases) {
        EXPECT_EQ(error_of(parse_retouches(one_edit(keys))), "retouche 1 : " + message);
    }
}

TEST(EditList, CapsThePointsOfTheWholeDocument) {
    // Writes `points` - 1 pairs that end in a comma and a last one that does not, so `points` must
    // be at least 1.
    const auto grass = [](int id, size_t points) {
        return format(R"({{"id": "{}", "type": "herbe", "outil": "gommer", "o": [0, 0], "rayon": 1, "force": 1,
                          "douceur": 0, "pts": [{}0,0]}})",
                      id, replace_all(std::string(points - 1, '#'), "#", "0,0,"));
    };
    // 50 strokes of 3000 points make exactly the 150000 allowed. Each stroke stays under its own
    // limit of 4000 points and the text, about 600 kB, under the limit of bytes, so only the total
    // can refuse the document. One more point in a 51st stroke does.
    std::string edits = grass(0, 3000);
    for (int id = 1; id < 50; ++id) edits += "," + grass(id, 3000);
    EXPECT_TRUE(parse_retouches(document_of(edits)));
    EXPECT_EQ(error_of(parse_retouches(document_of(edits + "," + grass(50, 1)))),
              "retouche 51 : plus de 150000 points en tout");
}

TEST(ReliefFingerprint, FollowsOnlyTheVisibleReliefEditsAndTheirOrder) {
    auto list = must(parse_retouches(must(read_text_file(test::source_file("examples/edits.json")))));
    EXPECT_EQ(list.version, 13U);
    // The value is tied to the relief edits of examples/edits.json: whoever changes these, or how
    // they are hashed, has to renew it here and below.
    EXPECT_EQ(relief_fingerprint(list), "958836e3753a5d3e");
    // The same edits in another order give other ground, as later ones act on what earlier ones
    // left, so the fingerprint must change.
    std::swap(list.retouches[0], list.retouches[1]);
    EXPECT_NE(relief_fingerprint(list), "958836e3753a5d3e");
    // The edits stay in the list but no longer count once hidden.
    list.retouches[0].cachee = list.retouches[1].cachee = true;
    EXPECT_EQ(relief_fingerprint(list), "cbf29ce484222325");
}

}  // namespace
}  // namespace marl::retouche

/*
 * Pins the reading of a stage list, from JSON already parsed and from a file. The tests cover the
 * defaults given to absent members, the trimming of names, the bounds of each figure and the exact
 * French messages shown to the user. Menu cases start from one valid entry and replace a member at
 * a time, so that a refusal can only come from that member.
 */
#include "marl-registry/stage_list.hpp"

#include <gmock/gmock.h>

#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::registry {
namespace {

using namespace test;
using namespace testing;

// The count is of pieces, not bytes: 120 times "é" is 240 bytes of UTF-8, which shows that name
// limits are counted in characters.
std::string repeated(std::string_view piece, size_t count) {
    std::string text;
    while (count-- > 0) text += piece;
    return text;
}

/// A list of one valid stage whose menu has these members replaced.
Json with_menu(std::string_view members) {
    // These figures are valid but sit at or near the edges: equal altitudes, no sector, a km of
    // 0.01 and a negative zero. The members argument comes without its braces, which the format
    // call below adds.
    Json menu = json(R"({"altitude":[5,5],"secteurs":[],"km":0.01,"largeur":40,"asphalte":-0.0})");
    const Json replaced = json(format("{{{}}}", members));
    for (const auto& [key, value] : replaced.members()) menu.set(key, value);
    return Json::array({Json::object({{"id", "Brix"}, {"menu", menu}})});
}

TEST(StageList, FillsInWhatAnEntryLeavesOut) {
    // The text passes through format, hence the doubled braces. The \n is a JSON escape, so the
    // name really ends in a line break, and it is trimmed away rather than refused as a control
    // character.
    const auto stages = must(parse_stage_list(json(format(R"([
        {{"id":"Brix","lieu":null,"menu":null,"km":1000}},
        {{"id":"BrixCol","nom":" {}\n","lieu":{{"cle":"BrixAlpes","nom":" Alpes "}},"km":12}}])",
                                                          repeated("é", 120)))));
    EXPECT_EQ(stages[0].nom, "Brix");
    EXPECT_EQ(stages[0].lieu, (StagePlace{"BrixLieuStagewright", "Stagewright"}));
    // A null menu counts as none, and a km of 1000 outside the menu is dropped without an error,
    // unlike a figure out of bounds inside the menu.
    EXPECT_FALSE(stages[0].menu || stages[0].km || stages[0].menu_images);
    EXPECT_EQ(stages[1].nom, repeated("é", 120));
    EXPECT_EQ(stages[1].lieu, (StagePlace{"BrixAlpes", "Alpes"}));
    EXPECT_EQ(stages[1].km, 12);
    EXPECT_EQ(stages[1].level_path, "/Game/BRIX/Stages/BrixCol/BrixCol");

    // Only a real true asks for pictures; the number 1 is accepted and means none. Index 1 is the
    // variant map, between the map and the elevation.
    EXPECT_FALSE(must(parse_stage_list(with_menu(R"("images":1)")))[0].menu_images);
    EXPECT_EQ(must(parse_stage_list(with_menu(R"("images":true)")))[0].menu_images.value()[1],
              "/Game/BRIX/Stages/Brix/UI/T_BrixMapVariant.T_BrixMapVariant");
}

TEST(StageList, TellsItsFirstFault) {
    // The list of 501 zeros shows that the length is checked before the entries, since a zero
    // would fail as an entry too. An entry that is no object, such as 7, is reported with an empty
    // identifier.
    const std::pair<std::string, std::string> cases[] = {
        {"{}", "liste attendue"},
        {"[" + repeated("0,", 500) + "0]", "501 spéciales, 500 au plus"},
        {"[7]", R"(identifiant "" : Brix puis lettres et chiffres ASCII, une seule fois)"},
        {R"([{"id":"brixCol"}])", R"(identifiant "brixCol")"},
        {R"([{"id":"Brix/\""}])", R"(identifiant "Brix/\"")"},
        {R"([{"id":"Brix)" + repeated("a", 45) + "\"}]", "identifiant"},
        {R"([{"id":"Brix"},{"id":"Brix"}])", R"(identifiant "Brix")"},
        {R"([{"id":"Brix","nom":"  "}])", "nom de Brix : 1 à 120 caractères, sans caractère de contrôle"},
        {R"([{"id":"Brix","nom":"a\tb"}])", "nom de Brix"},
        {R"([{"id":"Brix","nom":")" + repeated("é", 121) + "\"}]", "nom de Brix"},
        {R"([{"id":"Brix","lieu":{}}])", "lieu de Brix : clé Brix… ASCII, nom de 1 à 120 caractères"},
        {R"([{"id":"Brix","lieu":{"cle":" BrixA","nom":"A"}}])", "lieu de Brix"},
    };
    for (const auto& [list, error] : cases) {
        // Only the start is compared, so a case can stop once its message is told apart from the
        // others.
        EXPECT_THAT(error_of(parse_stage_list(json(list))), StartsWith("--stages invalide : " + error));
    }
    // Each case breaks one rule: descending altitudes, a missing value, an object where an array
    // is due, a thirteenth sector, a start without z. A null secteurs is refused, although a null
    // lieu or menu is accepted.
    for (const char* members :
         {R"("altitude":[6,5])", R"("altitude":[5])", R"("altitude":[5,9001])", R"("altitude":{"a":1,"b":2})",
          R"("secteurs":[0])", R"("secteurs":null)", R"("secteurs":[1,1,1,1,1,1,1,1,1,1,1,1,1])", R"("km":0.009)",
          R"("depart":{"lat":1,"lon":1})", R"("depart":{"lat":91,"lon":1,"z":1})", R"("largeur":0.9)",
          R"("asphalte":1.01)"}) {
        EXPECT_EQ(error_of(parse_stage_list(with_menu(members))),
                  "--stages invalide : menu de Brix : valeurs hors bornes")
            << members;
    }
}

/// A mebibyte at most, of UTF-8 and JSON, and each refusal names the file once.
TEST(StageList, IsReadUpToAMebibyteOfUtf8) {
    const TempFolder folder;
    const std::string list = path_text(folder / "list.json");
    const auto read = [&](std::string_view text) { return error_of(read_stage_list(folder.write("list.json", text))); };
    // The two brackets and 1048574 spaces make exactly 1048576 bytes, the largest file accepted.
    EXPECT_EQ(read("[" + std::string((1 << 20) - 2, ' ') + "]"), "(no error)");
    // The first mebibyte is a complete list by itself, so a reader that merely cut the file there
    // would accept it.
    EXPECT_EQ(read("[" + std::string((1 << 20) - 2, ' ') + "]ignored"),
              format("--stages invalide : {} : plus de 1048576 octets", list));
    EXPECT_EQ(read("[" + std::string((1 << 20) - 1, ' ') + "]"),
              format("--stages invalide : {} : plus de 1048576 octets", list));
    // The text has 13 characters and ends inside a string, hence column 13.
    EXPECT_EQ(read("[{\"id\": \"Brix"), format("--stages invalide : {} : JSON invalide ligne 1, colonne 13", list));
    EXPECT_EQ(read("[{}]"),
              format("--stages invalide : {} : identifiant \"\" : Brix puis lettres et chiffres ASCII, une seule fois",
                     list));
    // The byte FF never occurs in UTF-8. This fails as a read error, with another opening than the
    // faults of the list.
    EXPECT_EQ(read("[\"\xFF\"]"), format("lecture impossible : {} : stream did not contain valid UTF-8", list));
}

}  // namespace
}  // namespace marl::registry

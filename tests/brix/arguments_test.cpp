/*
 * Runs brix on command lines that it has to refuse, and compares the error text and the exit code.
 * A table pairs the words of each line with its message, and the messages that recur are built
 * ahead of it. Many rows hold two mistakes at once, or an option where a value belongs, which pins
 * down the order in which a command looks at its words.
 */
#include <gtest/gtest.h>

#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "tests/support/files.hpp"

namespace marl::test {
namespace {

// line holds the words after brix. errors is the whole expected text, or just its beginning when
// it ends in a colon and a space.
struct Refusal {
    std::vector<std::string> line;
    std::string errors;
};

// Each command walks its arguments by its own rules: what a repeated option keeps, how a missing value or an
// argument too many is worded, and which refusal of a line comes first.
TEST(Arguments, EachCommandRefusesItsLineByItsOwnRules) {
    // The processes started here would otherwise inherit a usmap set on the machine, and the rows
    // that expect none would fail.
    set_environment("BRIX_USMAP", std::nullopt);
    const TempFolder folder;
    // A readable file that describes no type: it gets a line past the usmap check, and a structure
    // asked for after that is absent.
    const std::string types = path_text(folder.write("types.usmap", as_text(uasset::write_usmap({}, {}))));
    const std::string empty = path_text(folder.write("empty.usmap", ""));

    // dump wants exactly two words besides its options. In dump --game --hex a, --game takes --hex
    // as its value and one word is left; an unknown option such as --fast counts as a word, here
    // the third. A bad or absent value is told before the count is looked at.
    const std::string dump_usage = "erreur : usage invalide : brix dump <conteneur.utoc> <asset> [options]\n";
    // schema looks for the usmap before the structure's name, and a final --usmap without a value
    // undoes an earlier good one.
    const std::string no_usmap = "erreur : usmap invalide : donner --usmap <fichier> ou BRIX_USMAP\n";
    // Of two --usmap options dump keeps the last: given types and then empty, it complains about
    // empty.
    const std::string empty_usmap = format(
        "erreur : usmap invalide : {} : fichier tronqué (usmap magic à l'octet 0 : 2 attendus, 0 restants)\n", empty);
    // mappings stops at the first word it cannot place: in a b -o, b is refused before the value
    // that -o lacks.
    const std::string mappings_usage =
        "erreur : usage invalide : brix mappings <marl.exe> [-o sortie.usmap] [--compare autre.usmap]\n";
    // route reads its words in order, so --way 0 --bogus is refused for the 0. It looks for --out
    // once the words are read, and for the mode after that.
    const auto route = [](std::string_view problem) {
        return format(
            "erreur : usage invalide : {}\n  brix route (--way <id>[,<id>…] | --from <lat,lon> "
            "[--via \"<lat,lon> …\"] --to <lat,lon> | --plan <plan.json> [--retouches <retouches.json>]) "
            "--out <dossier> [--name <texte>]\n",
            problem);
    };
    // Also the answer when modes are mixed, as in --plan with --way, or when --via stands beside
    // --way. A blank --via counts as none, so its row gets as far as the rule on --retouches.
    const std::string no_mode = route("--way, ou bien --from et --to, ou bien --plan");
    // Applies where the word stands as an option. Right after --id or --export it is that option's
    // value, and a different refusal follows. route has no such wording and calls --out=o unknown.
    const auto joined = [](std::string_view word, std::string_view option) {
        return format("erreur : argument invalide : « {} » : {} s'écrit sans « = »\n", word, option);
    };

    const Refusal cases[] = {
        {{"dump"}, dump_usage},
        {{"dump", "a"}, dump_usage},
        {{"dump", "a", "b", "c"}, dump_usage},
        {{"dump", "a", "b", "--fast"}, dump_usage},
        {{"dump", "-x", "--full", "b", "--export", "x"}, no_usmap},
        {{"dump", "--game", "--hex", "a"}, dump_usage},
        {{"dump", "--hex", "+12", "a"}, dump_usage},
        {{"dump", "--hex", "abc"}, "erreur : --hex invalide : abc\n"},
        {{"dump", "--max-array", "-1", "a", "b"}, "erreur : --max-array invalide : -1\n"},
        {{"dump", "--max-array"}, "erreur : argument invalide : --max-array sans valeur\n"},
        {{"dump", "--hex", "abc", "--game"}, "erreur : --hex invalide : abc\n"},
        {{"dump", "a", "b", "c", "--usmap"}, "erreur : argument invalide : --usmap sans valeur\n"},
        {{"dump", "a", "b"}, no_usmap},
        {{"dump", "a", "b", "--usmap", types, "--usmap", empty}, empty_usmap},
        {{"schema"}, no_usmap},
        {{"schema", "Actor"}, no_usmap},
        {{"schema", "--usmap"}, no_usmap},
        {{"schema", "--usmap", types, "Actor", "--usmap"}, no_usmap},
        {{"schema", "--usmap", types}, "erreur : usage invalide : brix schema <Structure>\n"},
        {{"schema", "--usmap", types, "A", "B"}, "erreur : structure invalide : B absente\n"},
        {{"schema", "--zap", "--usmap", types}, "erreur : structure invalide : --zap absente\n"},
        {{"schema", "X", "--usmap", empty, "--usmap", types}, "erreur : structure invalide : X absente\n"},
        {{"mappings"}, mappings_usage},
        {{"mappings", "-o", "out"}, mappings_usage},
        {{"mappings", "--compare"}, "erreur : argument invalide : --compare sans valeur\n"},
        {{"mappings", "a", "-o"}, "erreur : argument invalide : -o sans valeur\n"},
        {{"mappings", "a", "b", "-o"}, "erreur : argument invalide : « b » inattendu\n"},
        {{"mappings", "-x", "--y"}, "erreur : argument invalide : « --y » inattendu\n"},
        {{"route"}, route("--out manquant")},
        {{"route", "--way", "1"}, route("--out manquant")},
        {{"route", "x"}, route("option inconnue « x »")},
        {{"route", "--out=o"}, route("option inconnue « --out=o »")},
        {{"route", "--way", "1", "--bogus"}, route("option inconnue « --bogus »")},
        {{"route", "--way", "0", "--bogus"}, route("--way : identifiants de voies OSM attendus")},
        {{"route", "--out", "--name", "x"}, route("option inconnue « x »")},
        {{"route", "--way", "1", "--to"}, route("--to sans valeur")},
        {{"route", "--way", "0", "--to"}, route("--way : identifiants de voies OSM attendus")},
        {{"route", "--way", "0", "--way", "1", "--out", "o"}, route("--way : identifiants de voies OSM attendus")},
        {{"route", "--way", "12,12"}, route("--way : de 1 à 200 voies, chacune une fois")},
        {{"route", "--from", "45"}, route("« 45 » : lat,lon attendus (degrés décimaux)")},
        {{"route", "--from", "45, 5", "--out", "o"}, no_mode},
        {{"route", "--via", "45,5 45,5", "--via", "45,5", "--way", "1", "--out", "o"}, no_mode},
        {{"route", "--plan", "p", "--way", "1", "--out", "o"}, no_mode},
        {{"route", "--via", "  ", "--retouches", "r", "--way", "1", "--out", "o"}, route("--retouches va avec --plan")},
        {{"route", "--way", "1", "--out", "o", "--retouches"}, route("--retouches sans valeur")},
        // A known option written with its value after "=" is the user's, mistyped, and no other word.
        {{"stage", "p", "r", "o", "--retouches=r.json"}, joined("--retouches=r.json", "--retouches")},
        {{"stage", "p", "r", "o", "--id=Col"}, joined("--id=Col", "--id")},
        {{"stage", "p", "r", "o", "--id", "--id=Col"}, "erreur : id invalide : --id=Col : lettres et chiffres ASCII\n"},
        {{"clone", "p", "o", "--cells=none"}, joined("--cells=none", "--cells")},
        {{"clone", "p", "o", "--x", "--id=Col"}, "erreur : lecture impossible : "},
        {{"registry", "p", "o", "--stages=s.json"}, joined("--stages=s.json", "--stages")},
        {{"registry", "--test-stage=", "p", "o"}, joined("--test-stage=", "--test-stage")},
        {{"dump", "a", "b", "--usmap=t.usmap"}, joined("--usmap=t.usmap", "--usmap")},
        {{"dump", "--export", "--usmap=t.usmap", "a", "b"}, no_usmap},
        {{"dump", "a", "b", "--full=1"}, joined("--full=1", "--full")},
        {{"schema", "--usmap=t.usmap", "Actor"}, joined("--usmap=t.usmap", "--usmap")},
        {{"mappings", "-o=out.usmap", "marl.exe"}, joined("-o=out.usmap", "-o")},
        {{"roundtrip", "--exports=1", "Paks"}, joined("--exports=1", "--exports")},
    };
    for (const auto& [line, errors] : cases) {
        const Finished brix = run("brix", line);
        // The rest of such a message is left open. substr accepts a text shorter than the expected
        // beginning, which then shows as a plain difference.
        if (errors.ends_with(": ")) {
            EXPECT_EQ(brix.errors.substr(0, errors.size()), errors) << join(line, " ");
        } else {
            EXPECT_EQ(brix.errors, errors) << join(line, " ");
        }
        EXPECT_EQ(brix.code, 1) << join(line, " ");
    }
    // The variable names a readable file here, yet the option without a value still wins over it.
    EXPECT_EQ(run("brix", {"schema", "Actor", "--usmap"}, {{"BRIX_USMAP", types}}).errors, no_usmap);
}

}  // namespace
}  // namespace marl::test

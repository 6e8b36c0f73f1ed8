#include <gmock/gmock.h>

#include <filesystem>

#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "standin/game/host.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// Every command, given a folder where a file must stand, a missing file, a file where a folder must stand, a table of
/// contents without its data beside it or a document it cannot read, names that path before the system's words.
class ReadFailures : public Test {
protected:
    ReadFailures() {
        game = must(standin::write_game(standin::describe_game(), folder / "game"));
        must(standin::write_route(standin::straight_route(720), folder / "route"));
        must(create_folders(folder / "out"));
        must(create_folders(folder / "dossier.utoc"));
        std::filesystem::copy_file(game.paks / "pakchunk0-Windows.utoc", folder / "seul.utoc");
    }

    [[nodiscard]] std::string at(std::string_view name) const { return path_text(folder / name); }

    const TempFolder folder;
    standin::InstalledGame game;
};

/// The system's words for a failure, as brix prints them on this system.
std::string words(std::errc code) { return std::make_error_code(code).message(); }

TEST_F(ReadFailures, NameThePathThatCannotBeRead) {
    const std::string paks = path_text(game.paks), out = at("out"), route = at("route");
    const std::string directory = at("dossier.utoc"), missing = at("absent.utoc"), file = at("seul.utoc");
    const std::string below_file = at("seul.utoc/x.utoc"), ucas = at("seul.ucas");
    const std::string chunk = "../../../marl/Content/Crowds/BC_Marshal.uasset";
    const auto unread = [](const std::string& path, std::errc code) {
        return format("erreur : lecture impossible : {} : {}\n", path, words(code));
    };

    const std::pair<std::vector<std::string>, std::string> cases[] = {
        // A folder for a file.
        {{"toc", directory}, unread(directory, std::errc::is_a_directory)},
        {{"ls", directory}, unread(directory, std::errc::is_a_directory)},
        {{"cat", directory, chunk}, unread(directory, std::errc::is_a_directory)},
        {{"check", directory}, unread(directory, std::errc::is_a_directory)},
        {{"dump", directory, "a"}, unread(directory, std::errc::is_a_directory)},
        {{"repack", directory, out}, unread(directory, std::errc::is_a_directory)},
        {{"mappings", directory}, unread(directory, std::errc::is_a_directory)},
        {{"schema", "X", "--usmap", directory}, unread(directory, std::errc::is_a_directory)},
        // A missing file.
        {{"toc", missing}, unread(missing, std::errc::no_such_file_or_directory)},
        {{"ls", missing}, unread(missing, std::errc::no_such_file_or_directory)},
        {{"check", missing}, unread(missing, std::errc::no_such_file_or_directory)},
        {{"mappings", missing}, unread(missing, std::errc::no_such_file_or_directory)},
        {{"dump", file, "a", "--usmap", missing}, unread(missing, std::errc::no_such_file_or_directory)},
        {{"registry", paks, out, "--stages", missing}, unread(missing, std::errc::no_such_file_or_directory)},
        {{"stage", paks, route, out, "--retouches", missing}, unread(missing, std::errc::no_such_file_or_directory)},
        // A file for a folder, or on the way to one.
        {{"toc", below_file}, unread(below_file, std::errc::not_a_directory)},
        {{"paks", file}, unread(file, std::errc::not_a_directory)},
        {{"registry", file, out}, unread(file, std::errc::not_a_directory)},
        {{"clone", file, out}, unread(file, std::errc::not_a_directory)},
        {{"stage", paks, file, out}, unread(path_text(to_path(file) / "route.json"), std::errc::not_a_directory)},
        {{"stage", paks, at("absent"), out}, unread(at("absent/route.json"), std::errc::no_such_file_or_directory)},
        // A table of contents whose data is missing.
        {{"cat", file, chunk}, unread(ucas, std::errc::no_such_file_or_directory)},
        {{"repack", file, out}, unread(ucas, std::errc::no_such_file_or_directory)},
        // The route's inputs, in the words of its geodata.
        {{"route", "--plan", missing, "--out", out},
         format("erreur : E/S : {} : {}\n", missing, words(std::errc::no_such_file_or_directory))},
        {{"route", "--plan", directory, "--out", out},
         format("erreur : E/S : {} : {}\n", directory, words(std::errc::is_a_directory))},
    };
    for (const auto& [arguments, refusal] : cases) {
        const Finished brix = run("brix", arguments, {{"BRIX_USMAP", path_text(game.usmap)}});
        if (on_windows) {
            // The system's words are its own there.
            EXPECT_THAT(brix.errors, StartsWith(refusal.substr(0, refusal.rfind(" : ") + 3))) << join(arguments, " ");
        } else {
            EXPECT_THAT(brix.errors, EndsWith(refusal)) << join(arguments, " ");
        }
        EXPECT_EQ(brix.code, 1) << join(arguments, " ");
    }
    // Each chunk that check cannot read names the data file too.
    const Finished check = run("brix", {"check", file});
    EXPECT_THAT(check.output, HasSubstr(format(":ExportBundleData : lecture impossible : {} : ", ucas)));
}

/// A file that the system will not let brix read: the command names it.
TEST_F(ReadFailures, NameAFileThatMayNotBeRead) {
    const auto setpriv = run_process({"setpriv", {"--version"}});
    if (on_windows || !setpriv || setpriv->code != 0) GTEST_SKIP() << "setpriv is missing";
    const std::string file = at("seul.utoc");
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(to_path(file), std::filesystem::perms::none);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"toc", file}, {"ls", file}}) {
        std::vector<std::string> words{"--reuid=65534", "--regid=65534", "--clear-groups", path_text(program("brix"))};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const Finished brix = must(run_process({"setpriv", words}));
        EXPECT_EQ(brix.errors, format("erreur : lecture impossible : {} : Permission denied\n", file))
            << join(arguments, " ");
        EXPECT_EQ(brix.code, 1);
    }
}

/// A damaged plan or edit list is named, after the words that the command gives its kind of document.
TEST_F(ReadFailures, NameADamagedDocument) {
    const std::string paks = path_text(game.paks), out = at("out"), route = at("route");
    const std::string plan = path_text(folder.write("plan.json", "{\"points\": [")),
                      edits = path_text(folder.write("retouches.json", "[1"));
    // Only a plan on an invented world reads its edits.
    const std::string world = path_text(source_file("examples/plan-2km.json"));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"route", "--plan", plan, "--out", out}, format("erreur : plan : {} : ", plan)},
        {{"route", "--plan", world, "--out", out, "--retouches", edits}, format("erreur : retouches : {} : ", edits)},
        {{"stage", paks, route, out, "--retouches", edits}, format("erreur : retouches invalide : {} : ", edits)},
    };
    for (const auto& [arguments, refusal] : cases) {
        const Finished brix = run("brix", arguments, {{"BRIX_USMAP", path_text(game.usmap)}});
        EXPECT_THAT(brix.errors, HasSubstr(refusal)) << join(arguments, " ");
        EXPECT_EQ(brix.code, 1) << join(arguments, " ");
    }
}

/// The times that `part` stands in `text`.
size_t count_of(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

/// The words of the libraries that read for brix, which it puts in its own.
constexpr std::string_view library_words[] = {" at line ",  "parse error",      "syntax error",
                                              "unexpected", "Unknown frame",    "Data corruption",
                                              "detected",   "incomplete frame", "orrupted"};

/// Every command that reads a damaged file, whose damage it finds only once it has opened that file (a table of
/// contents cut short, its data cut short or changed, a damaged type mapping, a list that does not parse or runs past
/// its cap, a game without its global data), names that file, once, and says what is wrong in its own words.
TEST_F(ReadFailures, NameTheDamagedFileOnce) {
    const std::string paks = path_text(game.paks), out = at("out");
    const std::string chunk = "../../../marl/Content/Crowds/BC_Marshal.uasset";
    const Path utoc = game.paks / "pakchunk0-Windows.utoc", ucas = Path(utoc).replace_extension(".ucas");
    const Bytes data = must(read_file(ucas));

    // A table of contents cut short.
    const std::string cut_toc = path_text(folder.write("court.utoc", "IoS"));
    // Its data cut short, so that a block lies past its end; and changed, so that no hash matches.
    std::filesystem::copy_file(utoc, folder / "bloc.utoc");
    must(write_file(folder / "bloc.ucas", ByteView(data).first(16)));
    const std::string cut_data = at("bloc.ucas");
    std::filesystem::copy_file(utoc, folder / "faux.utoc");
    Bytes changed = data;
    for (size_t at = 0; at < changed.size(); ++at) changed[at] ^= 0x5a;
    must(write_file(folder / "faux.ucas", changed));
    const std::string changed_data = at("faux.ucas");
    // A file table damaged so that a path of it ends on a folder, which the copy's writer refuses.
    Bytes table = must(read_file(utoc));
    std::fill_n(table.begin() + 2802, 256, uint8_t{0});
    must(write_file(folder / "index.utoc", table));
    std::filesystem::copy_file(ucas, folder / "index.ucas");
    const std::string damaged_table = at("index.utoc");
    // Type mappings whose zstd body is damaged once its frame has begun.
    const std::string mappings = at("casse.usmap");
    using namespace std::string_view_literals;
    must(write_file(to_path(mappings),
                    "\xc4\x30\x00\x03\x0d\x00\x00\x00\x10\x00\x00\x00"
                    "\x28\xb5\x2f\xfd\x20\x10\x25\x00\x00\xff\xff\xff\xff"sv));
    // Lists that do not parse, or run past their cap.
    const std::string list = path_text(folder.write("liste.json", "[{\"id\": \"Brix"));
    const std::string long_list = path_text(folder.write("longue.json", "[" + std::string(1 << 20, ' ') + "]"));
    const std::string names = path_text(folder.write("noms.json", "[\"a\""));
    // A game whose global data is gone.
    std::filesystem::copy(game.paks, folder / "sans-global", std::filesystem::copy_options::recursive);
    std::filesystem::remove(folder / "sans-global" / "global.ucas");
    const std::string no_global = at("sans-global/global.ucas");

    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"toc", cut_toc}, cut_toc},
        {{"ls", cut_toc}, cut_toc},
        {{"check", cut_toc}, cut_toc},
        {{"cat", cut_toc, chunk}, cut_toc},
        {{"repack", cut_toc, out}, cut_toc},
        {{"dump", cut_toc, "a"}, cut_toc},
        {{"cat", at("bloc.utoc"), chunk}, cut_data},
        {{"repack", at("bloc.utoc"), out}, cut_data},
        {{"cat", at("faux.utoc"), chunk}, changed_data},
        {{"repack", at("faux.utoc"), out}, changed_data},
        {{"repack", damaged_table, out}, damaged_table},
        {{"dump", at("seul.utoc"), "a", "--usmap", mappings}, mappings},
        {{"schema", "X", "--usmap", mappings}, mappings},
        {{"registry", paks, out, "--stages", list}, list},
        {{"registry", paks, out, "--stages", long_list}, long_list},
        {{"registry", paks, out, "--hors-mods", names}, names},
        {{"registry", at("sans-global"), out}, no_global},
    };
    for (const auto& [arguments, file] : cases) {
        const Finished brix = run("brix", arguments, {{"BRIX_USMAP", path_text(game.usmap)}});
        EXPECT_EQ(count_of(brix.errors, file), 1U) << join(arguments, " ") << "\n" << brix.errors;
        for (const std::string_view words : library_words) {
            EXPECT_FALSE(brix.errors.contains(words)) << join(arguments, " ") << "\n" << brix.errors;
        }
        EXPECT_EQ(brix.code, 1) << join(arguments, " ");
    }
    // Check goes on past a chunk that it cannot read, and names the data file on each.
    for (const std::string& damaged : {at("bloc.utoc"), at("faux.utoc")}) {
        const Finished check = run("brix", {"check", damaged});
        const std::string data_file = path_text(to_path(damaged).replace_extension(".ucas"));
        for (const std::string_view line : split(check.output, '\n')) {
            if (line.contains(" invalide") || line.contains(" impossible")) {
                EXPECT_EQ(count_of(line, data_file), 1U) << line;
            }
        }
        EXPECT_EQ(check.code, 1);
    }
}

/// Data whose compressed block the decoder finds damaged within it is told of in brix's words, as the damage that the
/// readers of the block's frame find, where the decoder's own English came through.
TEST_F(ReadFailures, TellADamagedCompressedBlockInOurWords) {
    const Path utoc = game.paks / "pakchunk0-Windows.utoc";
    std::filesystem::copy_file(utoc, folder / "milieu.utoc");
    Bytes data = must(read_file(Path(utoc).replace_extension(".ucas")));
    data[data.size() / 2] ^= 0xff;
    must(write_file(folder / "milieu.ucas", data));
    const std::string damaged = at("milieu.utoc");
    const std::vector<std::string> cases[] = {{"check", damaged}, {"repack", damaged, at("out")}};
    for (const auto& arguments : cases) {
        const Finished brix = run("brix", arguments);
        const std::string said = brix.output + brix.errors;
        EXPECT_THAT(said, HasSubstr("bloc Oodle invalide")) << join(arguments, " ");
        for (const std::string_view words : {"corrupt stream", "unsupported feature", "unexpectedly"}) {
            EXPECT_FALSE(said.contains(words)) << join(arguments, " ") << "\n" << said;
        }
        EXPECT_EQ(brix.code, 1) << join(arguments, " ");
    }
}

/// A game whose global table of contents is gone, its data left: each command that needs the game's script objects
/// names that game, and once, where the registry blamed a table and the stage its level without naming a file.
TEST_F(ReadFailures, NameTheGameWhoseGlobalTableIsGone) {
    const Path paks = folder / "sans-table-globale";
    std::filesystem::copy(game.paks, paks, std::filesystem::copy_options::recursive);
    std::filesystem::remove(paks / "global.utoc");
    const std::string given = path_text(paks), out = at("out");
    const std::vector<std::string> cases[] = {
        {"registry", given, out},
        {"stage", given, at("route"), out},
    };
    for (const auto& arguments : cases) {
        const Finished brix = run("brix", arguments, {{"BRIX_USMAP", path_text(game.usmap)}});
        EXPECT_EQ(count_of(brix.errors, given), 1U) << join(arguments, " ") << "\n" << brix.errors;
        EXPECT_EQ(brix.code, 1) << join(arguments, " ");
    }
}

/// What a command looks for in a container, or in the containers of a game, and does not find there: the refusal names
/// the container, or the game's Paks folder, that lacks it.
TEST_F(ReadFailures, NameTheContainerThatLacksWhatIsLookedFor) {
    const std::string utoc = path_text(game.paks / "pakchunk0-Windows.utoc"), out = at("out");
    // A game whose containers hold neither the host level nor its packages.
    const Path lean = folder / "sans-niveau";
    must(create_folders(lean));
    for (const std::string_view name : {"global", "pakchunk0-Windows"}) {
        for (const std::string_view extension : {".utoc", ".ucas", ".pak"}) {
            const Path file = game.paks / to_path(format("{}{}", name, extension));
            if (is_file(file)) std::filesystem::copy_file(file, lean / file.filename());
        }
    }
    const std::string lean_paks = path_text(lean);
    const std::pair<std::vector<std::string>, Matcher<std::string>> cases[] = {
        {{"cat", utoc, "x"}, Eq(format("erreur : chemin invalide : x absent du conteneur {}\n", utoc))},
        {{"dump", utoc, "X"}, Eq(format("erreur : chemin invalide : X.umap absent du conteneur {}\n", utoc))},
        {{"clone", lean_paks, out},
         Eq(format("erreur : clone invalide : /Game/Levels/WalesS4HafrenSouth absent des conteneurs de {}\n",
                   lean_paks))},
        {{"stage", lean_paks, at("route"), out},
         AllOf(StartsWith("erreur : paquet invalide : "),
               EndsWith(format(" absent des conteneurs de {}\n", lean_paks)))},
    };
    for (const auto& [arguments, refusal] : cases) {
        const Finished brix = run("brix", arguments, {{"BRIX_USMAP", path_text(game.usmap)}});
        EXPECT_THAT(brix.errors, refusal) << join(arguments, " ");
        EXPECT_EQ(brix.code, 1) << join(arguments, " ");
    }
}

}  // namespace
}  // namespace marl::test

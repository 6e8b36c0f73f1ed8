#include <gmock/gmock.h>

#include <csignal>

#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "standin/update/service.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"
#include "tests/support/temporaries.hpp"

namespace marl::test {
namespace {

const std::string exe_name = format("stagewright{}", program_suffix);

/// A relaunched application is nobody's child. On Windows it stays in the job of the first, and ends with that.
void end_programs_under([[maybe_unused]] const Path& folder) {
#ifndef _WIN32
    for (const Path& process : must(list_folder("/proc"))) {
        const auto id = parse_u32(path_text(process.filename()));
        const auto exe = id ? canonical_path(process / "exe").value_or(Path()) : Path();
        if (path_text(exe).starts_with(path_text(folder))) ::kill(static_cast<pid_t>(*id), SIGKILL);
    }
#endif
}

/// Version 0.1.0 runs from a folder of its own, started from another folder with a relative library.
struct Update : testing::Test {
    Update() {
        must(make_executable(home.write("app/" + exe_name, old_program)));
        command.program = home / ("app/" + exe_name);
        command.folder = home.path();
        first.emplace(command);
        // From now on the application is to come back on the address that it was given.
        command.arguments.insert(command.arguments.end(), {"--ecoute", first->address});
        first.reset();
        first.emplace(command);
    }
    ~Update() override { end_programs_under(home.path()); }

    /// A build of that version, made for this test's service and key.
    std::string build(std::string_view version) const {
        std::string bytes = must(read_text_file(program("stagewright-blank")));
        const std::pair<std::string, std::string> settings[] = {{"<version>  ", std::string(version)},
                                                                {"<address>  ", service.address()},
                                                                {"<keys>  ", service.signer().public_key()}};
        for (const auto& [blank, value] : settings) {
            const std::string padded = format("{:{}}", value, blank.size());
            bytes.replace(bytes.find(blank), padded.size(), padded);
        }
        return bytes;
    }

    void download(const std::string& new_program) {
        service.offer("0.2.0", {{exe_name, new_program}, {"notes/new.txt", "new"}});
        first->post("maj/verifier");
        ASSERT_TRUE(eventually([&] { return first->get("maj")["offre"]["sens"] == "nouvelle"; }));
        first->post("maj/telecharger");
        ASSERT_TRUE(eventually([&] { return first->get("maj")["pret"]["version"] == "0.2.0"; }));
    }

    Json refusal_of(std::string_view api_path) {
        const auto reply = first->request(api_path, Json::object());
        return reply ? json(as_text(reply->body))["erreur"] : "(gone)";
    }

    /// Waits for the application to end and for the next one to serve, as the page does.
    void come_back() {
        EXPECT_EQ(must(first->process.wait()), 0);
        ASSERT_TRUE(eventually([&] { return first->open_page(); }, 120)) << relay_log();
    }

    std::string relay_log() const { return read_text_file(home / "app/maj/journal.txt").value_or(""); }

    TempFolder home;
    standin::UpdateService service;
    std::string old_program = build("0.1.0");
    Command command = stagewright_command(home.path(), {"--sans-fenetre", "--bibliotheque", "mes spéciales"});
    std::optional<RunningApp> first;
};

TEST_F(Update, SwitchesToTheNewVersionWhichThePageConfirms) {
    EXPECT_EQ(refusal_of("maj/redemarrer"), "aucune mise à jour téléchargée");
    EXPECT_EQ(first->get("maj")["erreur"]["code"], "rien");
    const std::string new_program = build("0.2.0");
    download(new_program);

    EXPECT_EQ(first->post("maj/redemarrer").text(), R"({"ok":true,"version":"0.2.0"})");
    for (const char* action : {"maj/abandonner", "maj/redemarrer"}) {
        const Json refusal = refusal_of(action);
        EXPECT_TRUE(refusal == "Stagewright se ferme pour se mettre à jour" || refusal == "(gone)") << refusal.text();
    }
    come_back();

    EXPECT_EQ(first->get("maj")["evenements"]["essai"], true);
    EXPECT_EQ(first->get("etat")["bibliotheque"], path_text(home / "mes spéciales"));
    const Json state = first->get("maj");
    EXPECT_EQ(state["version"], "0.2.0");
    EXPECT_EQ(state["evenements"]["derniere"]["de"], "0.1.0");
    EXPECT_TRUE(state["pret"].is_null());
    EXPECT_TRUE(must(read_text_file(command.program)) == new_program);
    EXPECT_TRUE(eventually([&] { return relay_log().contains("premier démarrage confirmé"); }));
}

TEST_F(Update, ComesBackFromAVersionThatEndsAtItsStart) {
    download(must(read_text_file(program("puppet"))));
    first->post("maj/redemarrer");
    come_back();

    const Json state = first->get("maj");
    EXPECT_EQ(state["version"], "0.1.0");
    EXPECT_EQ(state["evenements"]["echec"]["raison"], "la nouvelle version s'est arrêtée au démarrage (exit code: 0)");
    EXPECT_TRUE(must(read_text_file(command.program)) == old_program);
    EXPECT_FALSE(is_file(home / "app/notes/new.txt"));
}

TEST_F(Update, ThatWasInterruptedIsUndoneAtTheNextStart) {
    first->process.kill_tree();
    home.write("app/half.txt", "new");
    home.write("app/maj/ancien/half.txt", "old");
    home.write("app/maj/bascule.json", R"({"entrees":[{"chemin":"half.txt","existait":true}]})");
    must(first->process.wait());

    first->process = must(Process::start(command));
    EXPECT_EQ(read_until_line(first->process.output, ""),
              "bascule interrompue : retour à la version précédente, Stagewright se relance\n");
    come_back();
    EXPECT_EQ(must(read_text_file(home / "app/half.txt")), "old");
}

TEST_F(Update, WhoseJournalCannotBeReadIsSetAsideAndNoLongerHoldsTheStartsBack) {
    first->process.kill_tree();
    const std::string damaged = R"({"entrees":[{"chemin":)";
    home.write("app/maj/bascule.json", damaged);
    must(first->process.wait());

    first->process = must(Process::start(command));
    EXPECT_EQ(read_until_line(first->process.output, ""),
              "bascule interrompue : retour à la version précédente, Stagewright se relance\n");
    come_back();
    EXPECT_FALSE(link_info(home / "app/maj/bascule.json"));
    EXPECT_EQ(read_text_file(home / "app/maj/bascule-illisible.json").value_or(""), damaged);
    EXPECT_TRUE(relay_log().contains("journal illisible")) << relay_log();
}

TEST_F(Update, StartTakesAwayTheTemporaryFilesOfItsStatesThatNoWriterHolds) {
    first.reset();
    const Path maj = home / "app/maj";
    const LaidTemporaries laid(maj, {.killed = {"pret.tmp4242", "installe.tmp4242"},
                                     .live = "echec.tmp77",
                                     .strangers = {"pret.tmp", "pret.json.tmp4242"}});
    first.emplace(command);
    EXPECT_THAT(names_in(maj), testing::IsSupersetOf(laid.kept()));
    EXPECT_FALSE(link_info(maj / "pret.tmp4242"));
    EXPECT_FALSE(link_info(maj / "installe.tmp4242"));
}

TEST_F(Update, ThatCannotBeUndoneFailsVisiblyAndDoesNotLoop) {
    first.reset();
    // A journal that reads well, but whose backup cannot go back.
    home.write("app/in-the-way", "");
    home.write("app/maj/ancien/in-the-way/a", "");
    home.write("app/maj/bascule.json", R"({"entrees":[{"chemin":"in-the-way/a","existait":true}]})");
    const Finished relay =
        run("stagewright", {"--relais-maj", "revenir", path_text(home / "app"), "absent.exe", "reason", "--"});
    EXPECT_EQ(relay.output, "PRET\n");
    EXPECT_EQ(relay.code, 1);
    EXPECT_TRUE(relay_log().ends_with("n'est pas un dossier : mise à jour refusée\n")) << "it tried to relaunch";
}

}  // namespace
}  // namespace marl::test

#include "marl-base/file_set.hpp"

#include <gmock/gmock.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "marl-base/file.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/folder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// A container with two side files, as a stage build leaves it.
const FileSet stage_set{"s",
                        {{"s.ucas", ".s.ucas.tmp"},
                         {"s.pak", ".s.pak.tmp"},
                         {"s.utoc", ".s.utoc.tmp"},
                         {"objets.json", "objets.json.tmp"},
                         {"menu.json", "menu.json.tmp"}},
                        {"s.utoc"}};
/// Two containers and a marker, as an install places them.
const FileSet mods_set{"pose",
                       {{"a.ucas", "a.ucas.part"},
                        {"a.utoc", "a.utoc.part"},
                        {"b.ucas", "b.ucas.part"},
                        {"b.utoc", "b.utoc.part"},
                        {"marque.json", "marque.json.part"}},
                       {"a.utoc", "b.utoc"}};

using Contents = std::map<std::string, std::string>;

/// Everything in the folder, by name.
Contents contents_of(const Path& folder) {
    Contents contents;
    for (const Path& path : must(list_folder(folder)))
        contents[path_text(path.filename())] = is_folder(path) ? "(dossier)" : must(read_text_file(path));
    return contents;
}

/// What a reader sees: all but the temporary files.
Contents visible(Contents contents, const FileSet& set) {
    for (const std::string& name : set_temporary_names(set)) contents.erase(name);
    return contents;
}

/// Writes `files` as one replacement of the set; a member that is not among them goes.
Result<> replace(const Path& folder, const Contents& files, const FileSet& set = stage_set) {
    MARL_TRY(SetReplacement replacement, begin_replacement(folder, set));
    for (const auto& [name, text] : files) MARL_TRY(replacement.write(name, text));
    return std::move(replacement).switch_set();
}

/// What the game sees, which knows no journal: the keys that stand are of one side, and stand beside the other members
/// of that side, and only those.
bool keys_stand_beside_their_files(const Contents& cut, const FileSet& set, const Contents& side) {
    return std::ranges::all_of(set.members, [&](const SetMember& member) {
        const auto standing = cut.find(member.name);
        const auto wanted = side.find(member.name);
        const bool is_key = std::ranges::find(set.keys, member.name) != set.keys.end();
        if (standing == cut.end()) return is_key || wanted == side.end();
        return wanted != side.end() && standing->second == wanted->second;
    });
}

bool game_sees_one_side(const Contents& cut, const FileSet& set, const Contents& before, const Contents& after) {
    const bool no_key = std::ranges::none_of(set.keys, [&](const std::string& key) { return cut.contains(key); });
    return no_key || keys_stand_beside_their_files(cut, set, before) || keys_stand_beside_their_files(cut, set, after);
}

struct FileSetTest : Test {
    const TempFolder folder;
    const Path dir = folder.path();
    /// A file of somebody else, which no switch or recovery may touch.
    const Contents others{{"speciale.json", "{}"}};
    const Contents earlier{{"s.ucas", "old data"},
                           {"s.pak", "old pak"},
                           {"s.utoc", "old toc"},
                           {"objets.json", "old objects"},
                           {"menu.json", "old menu"}};
    /// Without a menu, so that the earlier one must go.
    const Contents newer{{"s.ucas", "new data, longer"},
                         {"s.pak", "new pak, longer"},
                         {"s.utoc", "new toc"},
                         {"objets.json", "new objects"}};

    void write_earlier() const {
        for (const auto& [name, text] : others) folder.write(name, text);
        must(replace(dir, earlier));
    }

    static Contents with(Contents set, const Contents& more) {
        set.insert(more.begin(), more.end());
        return set;
    }
};

TEST_F(FileSetTest, ReplacesTheWholeSetAndRemovesTheMembersNotWritten) {
    write_earlier();
    EXPECT_EQ(contents_of(dir), with(earlier, others));
    EXPECT_EQ(file_set_state(dir, stage_set), SetState::Whole);
    must(replace(dir, newer));
    EXPECT_EQ(contents_of(dir), with(newer, others));
    EXPECT_EQ(file_set_state(dir, stage_set), SetState::Whole);
    EXPECT_EQ(file_set_state(folder / "absent", stage_set), SetState::Absent);
}

TEST_F(FileSetTest, GoesWhenNothingIsWritten) {
    write_earlier();
    must(replace(dir, {}));
    EXPECT_EQ(contents_of(dir), others);
    EXPECT_EQ(file_set_state(dir, stage_set), SetState::Absent);
}

TEST_F(FileSetTest, LeavesTheMembersNotWrittenWhenAskedTo) {
    write_earlier();
    SetReplacement replacement = must(begin_replacement(dir, stage_set));
    must(replacement.write("s.utoc", "new toc"));
    must(std::move(replacement).switch_set(SetReplacement::UnwrittenMembers::Keep));
    Contents expected = with(earlier, others);
    expected["s.utoc"] = "new toc";
    EXPECT_EQ(contents_of(dir), expected);
}

/// A reader that looks at the set before and after it reads learns whether a writer replaced any of it between, even
/// with the very same bytes.
TEST_F(FileSetTest, ItsIdentityChangesWithEveryReplacementOfAMember) {
    write_earlier();
    const uint64_t identity = set_identity(dir, stage_set);
    EXPECT_EQ(must(read_text_file(dir / "s.utoc")), earlier.at("s.utoc"));
    folder.write("beside.txt", "not of the set");
    EXPECT_EQ(set_identity(dir, stage_set), identity);
    must(replace(dir, earlier));
    EXPECT_NE(set_identity(dir, stage_set), identity);
}

/// An install of hundreds of stages names thousands of files in its journal, which its recovery must read whole.
TEST_F(FileSetTest, FinishesTheSwitchOfAThousandFiles) {
    FileSet large{"pose", {}, {}};
    Contents files;
    for (int stage = 0; stage < 400; ++stage) {
        for (const char* extension : {"ucas", "pak", "utoc"}) {
            const std::string name = format("brix_s_speciale{:03}_P.{}", stage, extension);
            large.members.push_back({name, name + ".brix-tmp"});
            files[name] = name;
        }
        large.keys.push_back(format("brix_s_speciale{:03}_P.utoc", stage));
    }
    // The changes that write the files, before the switch; then each change of the switch in turn is cut, until one
    // is cut once its journal stands.
    arm_file_faults({});
    {
        SetReplacement replacement = must(begin_replacement(dir, large));
        for (const auto& [name, text] : files) must(replacement.write(name, text));
    }
    const uint64_t writes = file_operations_counted();
    disarm_file_faults();
    const Path journal = set_journal_path(dir, large);
    for (uint64_t point = writes + 1; !is_file(journal); ++point) {
        ASSERT_LT(point, writes + 50) << "the switch never wrote its journal";
        must(recover_file_set(dir, large));
        arm_file_faults({.fail_at = point, .and_after = true});
        const auto cut = replace(dir, files, large);
        disarm_file_faults();
        ASSERT_FALSE(cut);
    }
    must(recover_file_set(dir, large));
    EXPECT_EQ(contents_of(dir), files);
}

TEST_F(FileSetTest, IsFinishedByAReaderThroughALinkToItsFolder) {
    write_earlier();
    // Each change of the replacement in turn is cut, until one is cut once its journal stands.
    for (uint64_t point = 1; !switch_recorded(dir, stage_set); ++point) {
        ASSERT_LT(point, 50U) << "the switch never wrote its journal";
        must(recover_file_set(dir, stage_set));
        arm_file_faults({.fail_at = point, .and_after = true});
        const auto cut = replace(dir, newer);
        disarm_file_faults();
        ASSERT_FALSE(cut);
    }
    const TempFolder elsewhere;
    const Path link = elsewhere / "link";
    std::error_code linked;
    std::filesystem::create_directory_symlink(dir, link, linked);
    if (linked) GTEST_SKIP() << "no links here";
    {
        const auto held = must(lock_folder(dir, folder_lock_name));
        ASSERT_TRUE(held);
        EXPECT_EQ(must(finish_cut_switch(link, stage_set)), CutSwitch::held);
        EXPECT_EQ(must(finish_cut_switch_for_reader(link, stage_set, folder_lock_name, "s.utoc", "qui ?")),
                  format("s.utoc : un autre brix écrit dans {} et la finira : attends qu'il finisse", path_text(link)));
    }
    EXPECT_EQ(must(finish_cut_switch_for_reader(link, stage_set, folder_lock_name, "s.utoc", "qui ?")), std::nullopt);
    Contents left = contents_of(dir);
    left.erase(std::string(folder_lock_name));
    EXPECT_EQ(left, with(newer, others));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(FileSetTest, RefusesAFolderAtAMemberNameBeforeItTouchesTheEarlierSet) {
    // A folder at a name that the switch moves a file to, or removes, would stop it after the earlier keys went.
    for (const std::string_view name : {"menu.json", "s.pak"}) {
        write_earlier();
        must(remove_file(dir / to_path(name)));
        must(create_folders(dir / to_path(name)));
        const Contents before = visible(contents_of(dir), stage_set);
        const Contents files = name == "menu.json" ? newer : Contents{{"s.utoc", "new toc"}};
        const auto replaced = replace(dir, files);
        ASSERT_FALSE(replaced) << name;
        EXPECT_THAT(replaced.error().text(), HasSubstr(path_text(dir / to_path(name))));
        EXPECT_EQ(visible(contents_of(dir), stage_set), before) << name;
        EXPECT_EQ(file_set_state(dir, stage_set), SetState::Whole) << name;
        must(remove_tree(dir / to_path(name)));
    }
}

/// A replacement cut short at each of its file operations in turn, either by a kill (every later operation fails
/// too) or by one failure such as a full disk; then a recovery, itself killed at each of its own points before one
/// runs to its end. The folder must then hold the earlier set or the new one, whole, and nothing else of the set.
TEST_F(FileSetTest, IsEarlierOrNewerWholeAfterAnyCutAndRecovery) {
    struct Case {
        const FileSet& set;
        Contents earlier;
        Contents newer;
    };
    const Case cases[] = {
        {stage_set, earlier, newer},
        // One container goes and the other is replaced.
        {mods_set,
         {{"a.ucas", "old a data"}, {"a.utoc", "old a"}, {"b.ucas", "b data"}, {"b.utoc", "b"}, {"marque.json", "ab"}},
         {{"a.ucas", "new a data, longer"}, {"a.utoc", "new a"}, {"marque.json", "a"}}},
    };
    size_t cuts = 0;
    size_t finished = 0;
    for (const auto& [set, earlier_set, newer_set] : cases) {
        const Contents before = with(earlier_set, others);
        const Contents after = with(newer_set, others);
        for (const bool killed : {true, false}) {
            for (uint64_t point = 1;; ++point) {
                ASSERT_LT(point, 200U) << "the replacement never ran to its end";
                must(remove_tree(dir));
                must(create_folders(dir));
                for (const auto& [name, text] : before) folder.write(name, text);

                arm_file_faults({.fail_at = point, .and_after = killed});
                const auto replaced = replace(dir, newer_set, set);
                disarm_file_faults();
                if (replaced) {
                    EXPECT_EQ(contents_of(dir), after) << set.name << " " << point;
                    break;
                }
                ++cuts;
                const std::string name = format("{} {}{}", set.name, point, killed ? " killed" : " failed");
                const Contents cut = contents_of(dir);
                const SetState state = file_set_state(dir, set);
                if (state != SetState::Interrupted) {
                    EXPECT_THAT(visible(cut, set), AnyOf(Eq(before), Eq(after))) << name << ": taken as whole";
                }
                EXPECT_EQ(cut.contains(format(".{}.bascule", set.name)), state == SetState::Interrupted);
                EXPECT_TRUE(game_sees_one_side(cut, set, before, after)) << name;

                // The recovery too is killed at each of its points until one runs to its end.
                for (uint64_t recovery_point = 1;; ++recovery_point) {
                    ASSERT_LT(recovery_point, 100U);
                    arm_file_faults({.fail_at = recovery_point, .and_after = true});
                    const auto recovered = recover_file_set(dir, set);
                    disarm_file_faults();
                    if (recovered) break;
                }
                const Contents left = contents_of(dir);
                EXPECT_THAT(left, AnyOf(Eq(before), Eq(after))) << name;
                EXPECT_EQ(file_set_state(dir, set), SetState::Whole) << name;
                if (left == after) ++finished;
                // Once the journal is on the disk, the switch may only go forward.
                if (state == SetState::Interrupted) {
                    EXPECT_EQ(left, after) << name;
                }
            }
        }
        must(recover_file_set(dir, set));
        EXPECT_EQ(contents_of(dir), after) << "recovery of a whole set changes nothing";
    }
    EXPECT_GT(cuts, 60U);
    EXPECT_GT(finished, 16U);
}

/// What a cut of the power may take back, told from the changes that a switch makes in its folder: a file's bytes
/// until the file is flushed, a name's coming or going until the folder is. A kill takes back neither, so the sweeps
/// above cannot see a flush left out. Each step that relies on an earlier change must come once that change is sure.
class PowerCut {
public:
    explicit PowerCut(const FileSet& set) : set_(set), journal_(path_text(set_journal_path({}, set))) {}

    void seen(const FileChange& change) {
        const std::string name = path_text(change.path.filename());
        switch (change.kind) {
            case FileChange::Kind::Create:
                bytes_.insert(name);
                names_.insert(name);
                break;
            case FileChange::Kind::Write: bytes_.insert(name); break;
            case FileChange::Kind::Flush: bytes_.erase(name); break;
            case FileChange::Kind::FlushFolder: names_.clear(); break;
            case FileChange::Kind::Rename: renamed(name, path_text(change.to.filename())); break;
            case FileChange::Kind::Remove:
                if (name == journal_) require(!any_of_members(names_), "the journal goes before the moves are sure");
                if (is_member(name)) require(!names_.contains(journal_), "a member goes before the journal is sure");
                bytes_.erase(name);
                names_.insert(name);
                break;
            default: break;
        }
    }

    std::vector<std::string> faults;

private:
    void renamed(const std::string& from, const std::string& to) {
        require(!bytes_.contains(from), from + " takes its name before its bytes are sure");
        if (to == journal_) {
            const bool waiting_sure = std::ranges::none_of(set_.members, [&](const SetMember& member) {
                return names_.contains(member.temporary) || bytes_.contains(member.temporary);
            });
            require(waiting_sure, "the journal comes before the files it names are sure");
        }
        if (is_member(to)) require(!names_.contains(journal_), to + " moves before the journal is sure");
        if (is_key(to)) {
            const bool others_sure =
                std::ranges::none_of(names_, [&](const auto& name) { return is_member(name) && !is_key(name); });
            require(others_sure, to + ", a key, comes before the other members are sure");
        }
        if (bytes_.erase(from) > 0) bytes_.insert(to);
        names_.insert(from);
        names_.insert(to);
    }
    bool is_member(const std::string& name) const {
        return std::ranges::any_of(set_.members, [&](const SetMember& member) { return member.name == name; });
    }
    bool is_key(const std::string& name) const { return std::ranges::find(set_.keys, name) != set_.keys.end(); }
    bool any_of_members(const std::set<std::string>& names) const {
        return std::ranges::any_of(names, [&](const std::string& name) { return is_member(name); });
    }
    void require(bool holds, const std::string& fault) {
        if (!holds) faults.push_back(fault);
    }

    const FileSet& set_;
    const std::string journal_;
    std::set<std::string> bytes_;  ///< files whose bytes a cut may take back
    std::set<std::string> names_;  ///< names whose coming or going a cut may take back
};

TEST_F(FileSetTest, MakesEachChangeSureBeforeTheStepThatReliesOnIt) {
    write_earlier();
    const TempFolder elsewhere;
    const Path copied = elsewhere.write("objets.json", newer.at("objets.json"));
    PowerCut cut(stage_set);
    arm_file_faults({.watch = [&](const FileChange& change) { cut.seen(change); }});
    const auto replaced = [&]() -> Result<> {
        MARL_TRY(SetReplacement replacement, begin_replacement(dir, stage_set));
        for (const auto& [name, text] : newer) {
            MARL_TRY(name == "objets.json" ? replacement.copy(name, copied) : replacement.write(name, text));
        }
        return std::move(replacement).switch_set();
    }();
    disarm_file_faults();
    must(replaced);
    EXPECT_EQ(contents_of(dir), with(newer, others));
    EXPECT_THAT(cut.faults, IsEmpty());
}

TEST_F(FileSetTest, EndsASwitchWhoseJournalAnotherProgramTookAwayFirst) {
    // Taken away once the files are in place, just before the switch removes it: the switch is done, and says so.
    write_earlier();
    const Path journal = set_journal_path(dir, stage_set);
    arm_file_faults({.watch = [&](const FileChange& change) {
        std::error_code ignored;
        if (change.kind == FileChange::Kind::Remove && change.path == journal)
            std::filesystem::remove(journal, ignored);
    }});
    const auto replaced = [&]() -> Result<> {
        MARL_TRY(SetReplacement replacement, begin_replacement(dir, stage_set));
        for (const auto& [name, text] : newer) MARL_TRY(replacement.write(name, text));
        return std::move(replacement).switch_set();
    }();
    disarm_file_faults();
    EXPECT_TRUE(replaced) << error_of(replaced);
    EXPECT_EQ(contents_of(dir), with(newer, others));
}

/// Whatever stands at the journal's name, if no switch of the set could have written it, nothing in it is acted on: it
/// goes with the temporary files, the set stays as its key says, and the recovery says so once, naming the journal.
TEST_F(FileSetTest, ClearsAJournalThatNoSwitchWroteAndSaysSoOnce) {
    const Path journal = set_journal_path(dir, stage_set);
    const auto journal_of = [](std::string_view moves, std::string_view removals) {
        return format(R"({{"format": "brix-bascule/1", "poser": [{}], "oter": [{}]}})", moves, removals);
    };
    const std::string key = R"({"de": ".s.utoc.tmp", "vers": "s.utoc", "octets": 7})";
    const auto text = [&](std::string content) { return [&, content] { must(write_file(journal, content)); }; };
    struct Case {
        std::function<void()> plant;
        std::string why;
    };
    std::vector<Case> cases = {
        {text(R"({"format": "brix-bascule/1", "poser": [)"), "JSON invalide ligne 1, colonne 39"},
        {text(R"({"format": "autre/1", "poser": [], "oter": []})"), "format inconnu"},
        {text(R"({"format": "brix-bascule/1", "poser": {}, "oter": []})"), "listes absentes"},
        {text(journal_of(R"({"de": ".s.utoc.tmp", "vers": "../s.utoc", "octets": 7})", "")), "fichier hors du jeu"},
        {text(journal_of(key + R"(, {"de": "speciale.json", "vers": "s.pak", "octets": 2})", "")),
         "fichier hors du jeu"},
        {text(journal_of(key, R"("speciale.json")")), "fichier hors du jeu"},
        {text(journal_of(key, R"("/s.pak")")), "fichier hors du jeu"},
        {text(journal_of(key, R"("../s.pak")")), "fichier hors du jeu"},
        {text(journal_of(R"({"de": ".s.utoc.tmp", "vers": "s.utoc", "octets": -1})", "")), "fichier hors du jeu"},
        {text(journal_of(key, R"("s.utoc")")), "fichier nommé deux fois"},
        {text(journal_of("", R"("s.pak", "s.pak")")), "fichier nommé deux fois"},
        // Only the key or one file taken away would leave the rest of the set without its key, or the key alone.
        {text(journal_of("", R"("s.utoc")")), "une partie du jeu seulement ôtée"},
        {text(std::string((1 << 21) + 1, ' ')), "octets"},
        {[&] { must(create_folders(journal)); }, "pas un fichier ordinaire"},
#ifndef _WIN32
        {[&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }, "pas un fichier ordinaire"},
        {[&] { ASSERT_EQ(::symlink((dir / "speciale.json").c_str(), journal.c_str()), 0); },
         "pas un fichier ordinaire"},
        {[&] { ASSERT_EQ(::link((dir / "speciale.json").c_str(), journal.c_str()), 0); }, "format inconnu"},
#endif
    };
    for (const bool key_stands : {true, false}) {
        for (const auto& [plant, why] : cases) {
            must(remove_tree(dir));
            must(create_folders(dir));
            write_earlier();
            if (!key_stands) must(remove_file(dir / "s.utoc"));
            const Contents set_before = contents_of(dir);
            folder.write(".s.ucas.tmp", "waiting");
            folder.write(".s.bascule.tmp", "half a journal");
            plant();
            ASSERT_EQ(file_set_state(dir, stage_set), SetState::Interrupted) << why;

            const std::string said = error_of(recover_file_set(dir, stage_set));
            EXPECT_THAT(said, AllOf(StartsWith(format("bascule invalide : {} : ", path_text(journal))), HasSubstr(why),
                                    EndsWith(format("s reste {} : relance", key_stands ? "entier" : "absent"))))
                << why;
            EXPECT_EQ(contents_of(dir), set_before) << why;
            EXPECT_EQ(file_set_state(dir, stage_set), key_stands ? SetState::Whole : SetState::Absent) << why;
            must(recover_file_set(dir, stage_set));
            must(replace(dir, newer));
            EXPECT_EQ(contents_of(dir), with(newer, others)) << why;
        }
    }
}

TEST_F(FileSetTest, ClearsAJournalThatNoSwitchWroteThoughAnotherProgramTakesItAwayFirst) {
    // Gone by the time the recovery removes it: what was to be done is done, and the recovery says so as ever.
    write_earlier();
    const Path journal = set_journal_path(dir, stage_set);
    must(write_file(journal, "pas du json"));
    arm_file_faults({.before = [&](uint64_t) {
        std::error_code ignored;
        std::filesystem::remove(journal, ignored);
    }});
    const std::string said = error_of(recover_file_set(dir, stage_set));
    disarm_file_faults();
    EXPECT_THAT(said, AllOf(StartsWith(format("bascule invalide : {} : ", path_text(journal))),
                            EndsWith("s reste entier : relance")));
    EXPECT_EQ(file_set_state(dir, stage_set), SetState::Whole);
}

TEST_F(FileSetTest, RefusesAFolderAtTheJournalThatIsNotEmptyAndTouchesNothing) {
    write_earlier();
    folder.write(".s.ucas.tmp", "waiting");
    const Path journal = set_journal_path(dir, stage_set);
    must(create_folders(journal));
    must(write_file(journal / "a file", "of somebody"));
    const Contents standing = contents_of(dir);
    EXPECT_THAT(error_of(recover_file_set(dir, stage_set)),
                AllOf(StartsWith(format("bascule invalide : {} : pas un fichier ordinaire ; retrait impossible : ",
                                        path_text(journal))),
                      Not(HasSubstr(format("impossible : {}", path_text(journal))))));
    EXPECT_EQ(contents_of(dir), standing);
    EXPECT_EQ(must(read_text_file(journal / "a file")), "of somebody");
    EXPECT_FALSE(begin_replacement(dir, stage_set));
}

TEST_F(FileSetTest, LeavesAnAbsentSetRatherThanAMixWhenAWaitingFileIsTakenAway) {
    // Killed once the new data has moved and while the new pak waits: members move in the order of the set.
    for (uint64_t point = 1;; ++point) {
        ASSERT_LT(point, 100U);
        must(remove_tree(dir));
        must(create_folders(dir));
        write_earlier();
        SetReplacement replacement = must(begin_replacement(dir, stage_set));
        for (const auto& [name, text] : newer) must(replacement.write(name, text));
        arm_file_faults({.fail_at = point, .and_after = true});
        const auto switched = std::move(replacement).switch_set();
        disarm_file_faults();
        ASSERT_FALSE(switched);
        if (file_set_state(dir, stage_set) == SetState::Interrupted && !is_file(dir / ".s.ucas.tmp")) break;
    }
    ASSERT_TRUE(is_file(dir / ".s.pak.tmp"));
    must(remove_file(dir / ".s.pak.tmp"));

    must(recover_file_set(dir, stage_set));
    EXPECT_EQ(file_set_state(dir, stage_set), SetState::Absent);
    EXPECT_FALSE(is_file(dir / "s.utoc"));
    must(replace(dir, newer));
    EXPECT_EQ(contents_of(dir), with(newer, others));
}

TEST_F(FileSetTest, RefusesMembersThatAreNotPlainNames) {
    for (const std::string name : {"../s.utoc", "a/b", "a\\b", "c:x", "..", ""}) {
        const FileSet sets[] = {{"s", {{"s.utoc", ".s.utoc.tmp"}, {"other", name}}, {"s.utoc"}},
                                {"s", {{"s.utoc", ".s.utoc.tmp"}, {name, "other.tmp"}}, {"s.utoc"}},
                                {name, {{"s.utoc", ".s.utoc.tmp"}}, {"s.utoc"}}};
        for (const FileSet& set : sets) {
            EXPECT_FALSE(begin_replacement(dir, set)) << name;
            EXPECT_FALSE(recover_file_set(dir, set)) << name;
        }
    }
    EXPECT_FALSE(begin_replacement(dir, FileSet{"s", {{"s.utoc", ".s.utoc.tmp"}}, {"absent"}})) << "a key outside";
}

TEST_F(FileSetTest, NamesEveryTemporaryFile) {
    EXPECT_THAT(set_temporary_names(stage_set),
                ElementsAre(".s.ucas.tmp", ".s.pak.tmp", ".s.utoc.tmp", "objets.json.tmp", "menu.json.tmp",
                            ".s.bascule", ".s.bascule.tmp"));
}

TEST(FolderLock, HasOneHolderAtATime) {
    const TempFolder folder;
    auto first = must(lock_folder(folder.path(), ".verrou"));
    ASSERT_TRUE(first);
    EXPECT_FALSE(must(lock_folder(folder.path(), ".verrou")));
    first.reset();
    EXPECT_TRUE(must(lock_folder(folder.path(), ".verrou")));
}

#ifndef _WIN32
TEST(FolderLock, IsTakenOverWhateverWasLeftAtItsNameAndWritesNothing) {
    const TempFolder folder;
    const Path lock = folder / ".verrou";
    const Path victim = folder.write("victime", "untouched");
    const std::pair<std::string_view, std::function<void()>> cases[] = {
        {"pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"empty folder", [&] { must(create_folders(lock)); }},
        {"symbolic link", [&] { ASSERT_EQ(::symlink(victim.c_str(), lock.c_str()), 0); }},
        {"hard link", [&] { ASSERT_EQ(::link(victim.c_str(), lock.c_str()), 0); }},
    };
    for (const auto& [what, plant] : cases) {
        plant();
        auto first = must(lock_folder(folder.path(), ".verrou"));
        ASSERT_TRUE(first) << what;
        EXPECT_FALSE(must(lock_folder(folder.path(), ".verrou"))) << what;
        first.reset();
        EXPECT_EQ(must(read_text_file(victim)), "untouched") << what;
        must(remove_file(lock));
    }
}

/// Lockers that meet the same thing at the lock's name at once each take it away: the one that finds it gone already
/// takes the lock or finds it held, and none fails.
TEST(FolderLock, IsTakenOverByOneOfLockersThatMeetWhatWasLeftAtItsNameAtOnce) {
    const TempFolder folder;
    const Path lock = folder / ".verrou";
    const std::pair<std::string_view, std::function<void()>> cases[] = {
        {"pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"empty folder", [&] { must(create_folders(lock)); }},
        {"dangling link", [&] { ASSERT_EQ(::symlink("absent", lock.c_str()), 0); }},
    };
    constexpr int lockers = 8;
    for (const auto& [what, plant] : cases) {
        for (int round = 0; round < 100; ++round) {
            plant();
            std::atomic<int> ready = 0;
            std::vector<IoResult<std::optional<File>>> taken(lockers);
            {
                std::vector<std::jthread> threads;
                for (int locker = 0; locker < lockers; ++locker) {
                    threads.emplace_back([&, locker] {
                        ++ready;
                        while (ready < lockers) std::this_thread::yield();
                        taken[locker] = lock_folder(folder.path(), ".verrou");
                    });
                }
            }
            int holders = 0;
            for (const auto& result : taken) {
                ASSERT_TRUE(result) << what << ": " << result.error().text();
                holders += result->has_value() ? 1 : 0;
            }
            EXPECT_LE(holders, 1) << what;
            taken.clear();
            must(remove_file(lock));
        }
    }
}

/// Another program that keeps the folder itself locked holds nobody back for long.
TEST(FolderLock, IsTakenOverWhatWasLeftAtItsNameWhileAnotherKeepsTheFolderLocked) {
    const TempFolder folder;
    const Path lock = folder / ".verrou";
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    const Folder held = must(Folder::open(folder.path()));
    auto other = must(held.try_lock_itself());
    ASSERT_TRUE(other);
    auto taking = std::async(std::launch::async, [&] { return lock_folder(folder.path(), ".verrou"); });
    const bool ended = taking.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    other.reset();
    EXPECT_TRUE(ended) << "it waited for the other's lock";
    EXPECT_TRUE(must(taking.get()));
}

/// Two folders whose lock files are one file under two names, as a backup by links leaves them: each folder still has
/// one holder at a time, and holding one keeps nobody out of the other.
TEST(FolderLock, SharedByTwoFoldersThroughASecondNameLocksEachApart) {
    const TempFolder folder;
    must(create_folders(folder / "a"));
    must(create_folders(folder / "b"));
    folder.write("a/.verrou", "");
    std::filesystem::create_hard_link(folder / "a/.verrou", folder / "b/.verrou");

    auto a = must(lock_folder(folder / "a", ".verrou"));
    ASSERT_TRUE(a);
    auto b = must(lock_folder(folder / "b", ".verrou"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(must(lock_folder(folder / "a", ".verrou")));
    EXPECT_FALSE(must(lock_folder(folder / "b", ".verrou")));
    for (const char* lock : {"a/.verrou", "b/.verrou"}) EXPECT_EQ(must(link_info(folder / lock)).names, 1U) << lock;
    EXPECT_EQ(must(list_folder(folder / "a")), std::vector<Path>{folder / "a/.verrou"});
    a.reset();
    EXPECT_TRUE(must(lock_folder(folder / "a", ".verrou")));
    EXPECT_FALSE(must(lock_folder(folder / "b", ".verrou")));
}

/// The shared file held under the other name, by a program that takes it as it stands, keeps this folder out too:
/// that holder may be writing here.
TEST(FolderLock, SharedAndHeldUnderItsOtherNameIsNotTaken) {
    const TempFolder folder;
    must(create_folders(folder / "a"));
    must(create_folders(folder / "b"));
    folder.write("a/.verrou", "");
    std::filesystem::create_hard_link(folder / "a/.verrou", folder / "b/.verrou");
    File other = must(File::open(folder / "b/.verrou"));
    ASSERT_TRUE(must(other.try_lock()));
    EXPECT_FALSE(must(lock_folder(folder / "a", ".verrou")));
}
#endif

}  // namespace
}  // namespace marl::test

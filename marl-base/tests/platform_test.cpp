#include <gmock/gmock.h>

#ifdef _WIN32
#include "marl-base/platform/windows.hpp"
#else
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "marl-base/flushed_file.hpp"
#include "marl-base/image.hpp"
#include "marl-base/number.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/https.hpp"
#include "marl-base/platform/mounts.hpp"
#include "marl-base/platform/socket.hpp"
#include "marl-base/platform/system.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/mounts.hpp"
#include "tests/support/must.hpp"
#include "tests/support/temporaries.hpp"

namespace marl::test {
namespace {

TEST(File, IsReplacedWholeOrNotAtAll) {
    const TempFolder folder;
    const Path file = folder.write("dossier à part/œuvre.json", "old");
    must(replace_file(file, "new"));
    EXPECT_EQ(must(read_text_file(file)), "new");

    must(create_folders(with_suffix(file, ".tmp")));
    EXPECT_FALSE(replace_file(file, "newer"));
    EXPECT_EQ(must(read_text_file(file, 3)), "new");
    EXPECT_EQ(read_file(file, 2).error().code, std::errc::file_too_large);
    EXPECT_TRUE(read_file(folder / "absent/x").error().not_found());

    EXPECT_FALSE(replace_file(file.parent_path(), "a file over a folder"));
    EXPECT_EQ(must(list_folder(folder.path())), std::vector{file.parent_path()});
}

TEST(File, IsReadWholeUnderItsCapOrRefusedByName) {
    const TempFolder folder;
    const Path file = folder.write("liste à part.json", "12345");
    EXPECT_EQ(must(read_file_capped(file, 5)), "12345");
    EXPECT_EQ(error_of(read_file_capped(file, 4)), path_text(file) + " : 5 octets, 4 au plus");
    const auto refused = read_file_capped(file, 4);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, std::errc::file_too_large);
    const auto absent = read_file_capped(folder / "absent", 4);
    ASSERT_FALSE(absent);
    EXPECT_TRUE(absent.error().not_found());
#ifdef __linux__
    // The system says that such a file is empty, then gives its text: as a file that grows while it is read.
    EXPECT_EQ(error_of(read_file_capped("/proc/self/status", 1 << 20)),
              "/proc/self/status : a grossi pendant la lecture");
#endif
}

/// Files are compared a piece of a megabyte at a time: a difference in any piece, the first, one in the middle or the
/// last, a short one, tells them apart.
TEST(File, ComparesContentsPieceByPiece) {
    const TempFolder folder;
    const std::string piece(1 << 20, 'a');
    const std::string three = piece + piece + piece;
    const auto changed = [](std::string text, size_t at) {
        text[at] = 'b';
        return text;
    };
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {three, three, true},
        {three + "x", three + "x", true},
        {three, changed(three, 0), false},
        {three, changed(three, piece.size() + 5), false},
        {three, changed(three, three.size() - 1), false},
        {three + "x", changed(three, 10) + "x", false},
    };
    for (const auto& [first, second, same] : cases) {
        const Path a = folder.write("a", first);
        const Path b = folder.write("b", second);
        EXPECT_EQ(must(same_contents(a, b)), same) << first.size() << " and " << second.size() << " bytes";
    }
    EXPECT_TRUE(same_contents(folder / "a", folder / "absent").error().not_found());
}

TEST(File, IsOpenedOnlyWhenItIsAPlainFile) {
#ifdef _WIN32
    const Path devices[] = {"NUL", "CON"};
#else
    const TempFolder folder;
    const Path pipe = folder / "tube.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const Path devices[] = {pipe, "/dev/null", "/dev/zero"};
#endif
    // Each would wait for somebody at the other end, or give bytes without end.
    for (const Path& device : devices) {
        EXPECT_FALSE(File::open(device)) << device;
        EXPECT_FALSE(File::append(device)) << device;
        EXPECT_FALSE(read_file_capped(device, 1 << 20)) << device;
    }
}

TEST(File, ReadsAsItsOwnOnlyAPlainFileThatStandsAtTheName) {
    const TempFolder folder;
    const Path victim = folder.write("ailleurs/secret.txt", "secret");
    const Path name = folder / "cache.json";
    for (const Standing standing : standings) {
        // A second name of a file is a plain file, but not one of ours.
        const bool plain = standing == Standing::HardLink;
        if (!stand(standing, name, victim)) continue;
        const std::string_view label = standing_name(standing);
        auto reading = std::async(std::launch::async, [&] {
            return std::array{read_plain_file_capped(name, 1000), read_own_file(name, 1000)};
        });
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << label;
        const auto [as_plain, as_own] = reading.get();
        EXPECT_EQ(as_plain.value_or("-"), plain ? "secret" : "-") << label;
        EXPECT_FALSE(as_own) << label;
        EXPECT_EQ(File::open_plain(name).has_value(), plain) << label;
        std::ignore = remove_tree(name);
    }
    must(replace_file(name, "ours"));
    EXPECT_EQ(must(read_own_file(name, 1000)), "ours");
    EXPECT_EQ(must(read_plain_file_capped(name, 1000)), "ours");
    EXPECT_EQ(error_of(read_own_file(name, 3)), path_text(name) + " : 4 octets, 3 au plus");
    EXPECT_TRUE(read_own_file(folder / "absent.json", 1000).error().not_found());
#ifndef _WIN32
    std::ignore = remove_file(name);
    set_trap(Trap::SymbolicLink, name, victim);
    EXPECT_EQ(error_of(read_own_file(name, 1000)), path_text(name) + " : pas un fichier ordinaire");
#endif
}

/// Each writer of a file under a temporary name, and the name that it writes.
struct TemporaryWriter {
    std::string_view name;
    std::string_view temporary;  ///< after the file's own name
    bool moves_into_place = false;
    std::function<IoResult<>(const Path& file)> write;
};

TEST(File, WritesNoTemporaryFileThroughALink) {
    const TemporaryWriter writers[] = {
        {"replace_file", ".tmp", true, [](const Path& file) { return replace_file(file, "new"); }},
        {"replace_file with a suffix", ".1.tmp", true,
         [](const Path& file) { return replace_file(file, "new", ".1.tmp"); }},
        {"write_and_flush", ".part", false,
         [](const Path& file) { return write_and_flush(with_suffix(file, ".part"), as_bytes("new")); }},
        {"copy_contents", ".copie", false,
         [](const Path& file) {
             must(write_file(with_suffix(file, ".source"), "new"));
             return copy_contents(with_suffix(file, ".source"), with_suffix(file, ".copie"));
         }},
    };
    for (const TemporaryWriter& writer : writers) {
        for (const Trap trap : traps) {
            for (const bool victim_exists : {true, false}) {
                if (trap == Trap::HardLink && !victim_exists) continue;
                const std::string label =
                    format("{}, {}{}", writer.name, trap_name(trap), victim_exists ? "" : " to nothing");
                const TempFolder folder;
                const Path victim = folder / "ailleurs/victime.bin";
                must(create_folders(victim.parent_path()));
                if (victim_exists) must(write_file(victim, "precious"));
                const Path file = folder / "dossier/œuvre.json";
                set_trap(trap, with_suffix(file, writer.temporary), victim);

                if (const auto written = writer.write(file); !written) {
                    ADD_FAILURE() << label << ": " << written.error().text();
                    continue;
                }
                EXPECT_EQ(read_text_file(victim).value_or("(absent)"), victim_exists ? "precious" : "(absent)")
                    << label;
                const Path written = writer.moves_into_place ? file : with_suffix(file, writer.temporary);
                const FileInfo info = must(link_info(written));
                EXPECT_EQ(info.kind, FileKind::File) << label;
                EXPECT_EQ(info.names, 1u) << label;
                EXPECT_EQ(must(read_text_file(written)), "new") << label;
            }
        }
    }
}

/// Writes `file` again as a writer killed between its write and its move leaves it, and gives the temporary file's
/// name: the same write is first counted in a folder of its own, then cut short at its last operation, the move.
std::string write_cut_before_move(const Path& file) {
    const TempFolder dry;
    arm_file_faults({});
    must(replace_shared_file(dry / "f", "new"));
    const uint64_t move = file_operations_counted();
    const auto before = names_in(file.parent_path());
    arm_file_faults({.fail_at = move, .and_after = true});
    const auto written = replace_shared_file(file, "new");
    disarm_file_faults();
    EXPECT_FALSE(written);
    std::vector<std::string> left;
    std::ranges::set_difference(names_in(file.parent_path()), before, std::back_inserter(left));
    if (left.size() != 1) throw std::runtime_error("the write cut short left no single temporary file");
    return left.front();
}

TEST(File, ASweepTakesAwayTheTemporaryFilesOfSharedFilesThatNoWriterHolds) {
    const std::vector<std::string> strangers = {"œuvre.bin.tmp",      "œuvre.bin.12-3.tmp.old", "œuvre.bin.12-x.tmp",
                                                "œuvre.bin.-3.tmp",   "œuvre.bin.12_3.tmp",     ".12-3.tmp",
                                                "œuvre.bin.12-3.TMP", "œuvre.bin.12-3"};
    const TempFolder folder;
    const Path file = folder / "cache/œuvre.bin";
    must(create_folders(file.parent_path()));
    const std::string cut = write_cut_before_move(file);
    EXPECT_TRUE(is_shared_temporary(cut, "œuvre.bin")) << cut;
    const LaidTemporaries laid(file.parent_path(), {.killed = {"œuvre.bin.4242-7.tmp", "autre.bin.12-0.tmp"},
                                                    .live = "œuvre.bin.99-1.tmp",
                                                    .strangers = strangers,
                                                    .link = "œuvre.bin.5-5.tmp",
                                                    .folder = "œuvre.bin.6-6.tmp"});
    sweep_shared_temporaries(must(Folder::open(file.parent_path())));
    EXPECT_EQ(names_in(file.parent_path()), laid.kept());
    EXPECT_TRUE(laid.link_target_whole());
}

TEST(File, MakesATemporaryFileOnlyWhereNothingStandsOnceItIsRemoved) {
    const TempFolder folder;
    const Path file = folder.write("œuvre.tmp", "old");
    EXPECT_EQ(File::create_new(file).error().code, std::errc::file_exists);
    File made = must(create_temporary_file(file));
    must(made.write(as_bytes("new")));
    EXPECT_EQ(must(read_text_file(file)), "new");

    // A link to a folder goes as a link to a file does, and the folder stays whole.
    const Path elsewhere = folder.write("ailleurs/gardé.bin", "kept").parent_path();
    set_trap(Trap::SymbolicLink, folder / "dossier.tmp", elsewhere);
    must(must(create_temporary_file(folder / "dossier.tmp")).write(as_bytes("new")));
    EXPECT_EQ(must(link_info(folder / "dossier.tmp")).kind, FileKind::File);
    EXPECT_EQ(must(list_folder(elsewhere)), std::vector{elsewhere / to_path("gardé.bin")});
}

TEST(File, AppendsOnlyToAPlainFileOfOneName) {
    const TempFolder folder;
    const Path victim = folder.write("ailleurs/victime.log", "precious\n");
    const Path log = folder / "journal.log";
    for (const Trap trap : traps) {
#ifdef _WIN32
        // Wine's symbolic links are its host's, which it follows as plain files.
        if (trap == Trap::SymbolicLink) continue;
#endif
        set_trap(trap, log, victim);
        EXPECT_FALSE(File::append(log)) << trap_name(trap);
        must(remove_file(log));
    }
#ifndef _WIN32
    set_trap(Trap::SymbolicLink, log, folder / "ailleurs/absent.log");
    EXPECT_FALSE(File::append(log));
    EXPECT_FALSE(link_info(folder / "ailleurs/absent.log"));
    must(remove_file(log));
#endif
    EXPECT_EQ(must(read_text_file(victim)), "precious\n");

    for (const char* line : {"a\n", "b\n"}) must(must(File::append(log)).write(as_bytes(line)));
    EXPECT_EQ(must(read_text_file(log)), "a\nb\n");
}

TEST(File, SaysWhetherItCouldNotReadOrCouldNotWrite) {
    const TempFolder folder;
    const Path file = folder.write("œuvre.json", "old");
    must(create_folders(folder / "dossier.tmp/sous"));
    const std::pair<IoResult<>, std::string_view> cases[] = {
        {must(File::open(file)).write(as_bytes("x")), "écriture"},
        {replace_file(folder / "dossier", "new"), "écriture"},
        {create_folders(file / "sous"), "écriture"},
        {rename_file(folder / "absent", folder / "ailleurs"), "écriture"},
        {std::unexpected(read_file(folder / "absent").error()), "lecture"},
    };
    for (const auto& [result, kind] : cases) {
        ASSERT_FALSE(result) << kind;
        EXPECT_THAT(ReadError(result.error()).text(), testing::StartsWith(format("{} impossible : ", kind)));
    }
}

#ifdef __linux__
/// Writes more than the limit on a file's size lets through, which fails as a full disk does.
IoResult<> write_past_the_size_limit(const Path& path) {
    const auto earlier_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit earlier{};
    ::getrlimit(RLIMIT_FSIZE, &earlier);
    rlimit small = earlier;
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto result = must(File::create(path)).write(as_bytes("more than four bytes"));
    ::setrlimit(RLIMIT_FSIZE, &earlier);
    std::signal(SIGXFSZ, earlier_handler);
    return result;
}
#endif

TEST(File, NamesThePathThatItCouldNotWrite) {
    const TempFolder folder;
    const Path file = folder.write("œuvre.json", "old");
    must(create_folders(folder / "dossier.tmp/sous"));
    const std::pair<IoResult<>, std::string> cases[] = {
        {must(File::open(file)).write(as_bytes("x")), path_text(file)},
        {replace_file(folder / "dossier", "new"), path_text(folder / "dossier.tmp")},
        {remove_empty_folder(folder / "dossier.tmp"), path_text(folder / "dossier.tmp")},
        {rename_file(folder / "absent", folder / "ailleurs"),
         format("{} → {}", path_text(folder / "absent"), path_text(folder / "ailleurs"))},
#ifdef __linux__
        {write_past_the_size_limit(folder / "grand.bin"), path_text(folder / "grand.bin")},
#endif
    };
    for (const auto& [result, path] : cases) {
        ASSERT_FALSE(result) << path;
        EXPECT_THAT(ReadError(result.error()).text(), testing::StartsWith(format("écriture impossible : {} : ", path)));
    }
}

TEST(File, KnowsWhatLiesInsideAFolder) {
    const TempFolder folder;
    folder.write("jeu/Paks/a", "");
    const std::pair<std::string, bool> cases[] = {{"jeu/Paks", true},
                                                  {"jeu/Paks/neuf/sous", true},
                                                  {"neuf/../jeu/Paks/x", true},
                                                  {"jeu/Paks2", false},
                                                  {"jeu/Paks/neuf/../..", false}};
    for (const auto& [path, inside] : cases)
        EXPECT_EQ(must(is_inside(folder / path, folder / "jeu/Paks/")), inside) << path;
}

TEST(File, OpensForReadingOnlyAPlainFile) {
    const TempFolder folder;
    const auto opened_folder = File::open(folder.path());
#ifdef _WIN32
    EXPECT_FALSE(opened_folder);  // refused as any folder is without backup semantics
#else
    EXPECT_EQ(opened_folder ? std::error_code() : opened_folder.error().code, std::errc::is_a_directory);
#endif
#ifndef _WIN32
    // With no writer on the other end, a FIFO would keep its reader waiting for ever.
    const Path fifo = folder / "Evil_P.utoc";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto opening = std::async(std::launch::async, [&] { return read_file_capped(fifo, 1000); });
    if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        const File writer = must(File::append(fifo));  // lets the reader go
        FAIL() << "the FIFO is waited for";
    }
    EXPECT_EQ(error_of(opening.get()), path_text(fifo) + " : pas un fichier ordinaire");
#endif
}

TEST(File, HasOneLockHolderAtATime) {
    for (const auto lock : {&File::try_lock, &File::try_lock_past_end}) {
        const TempFolder folder;
        std::optional<File> first = must(File::append(folder / "verrou"));
        File second = must(File::append(folder / "verrou"));
        EXPECT_TRUE(must((*first.*lock)()));
        EXPECT_FALSE(must((second.*lock)()));
        first.reset();
        EXPECT_TRUE(must((second.*lock)()));
    }
}

TEST(File, HeldPastItsEndIsReadByOthers) {
    // As a temporary file moved into place before its writer closes it is.
    const TempFolder folder;
    const Path file = folder.write("œuvre.bin", "written");
    File held = must(File::append(file));
    ASSERT_TRUE(must(held.try_lock_past_end()));
    EXPECT_EQ(must(read_text_file(file)), "written");
}

TEST(Process, ReceivesItsArgumentsAndEnvironmentUnchanged) {
    const Finished child =
        run("puppet", {"say", "", "say", R"(é "a b\" c\)", "env", "VARIABLE", "warn", "x", "exit", "3"},
            {{"VARIABLE", "à b"}});
    EXPECT_EQ(child.output, "\né \"a b\\\" c\\\nà b\n");
    EXPECT_EQ(child.errors, "x\n");
    EXPECT_EQ(child.code, 3);
    EXPECT_TRUE(Process::start({program("absent")}).error().not_found());
}

TEST(Process, EndsWithItsWholeTree) {
    const TempFolder folder;
    Process child = must(Process::start({program("puppet"), {"child", "hold", path_text(folder / "verrou")}}));
    File lock = must(File::append(folder / "verrou"));
    ASSERT_TRUE(eventually([&] { return is_file(folder / "verrou.held"); }));
    EXPECT_FALSE(must(lock.try_lock()));
    EXPECT_FALSE(must(child.try_wait()));

    child.kill_tree();
    EXPECT_NE(must(child.wait()), 0);
    EXPECT_TRUE(eventually([&] { return must(lock.try_lock()); })) << "the grandchild still runs";
}

TEST(Process, ThatOutrunsItsTimeIsEndedWithItsTree) {
    const TempFolder folder;
    const Command holding{program("puppet"), {"child", "hold", path_text(folder / "verrou")}};
    // A slow system (Wine on a busy machine) may not have started the grandchild within a second: its tree is then
    // given twice the time, until the grandchild was there to be ended.
    for (int limit = 1; !is_file(folder / "verrou.held"); limit *= 2) {
        ASSERT_LE(limit, 16) << "the grandchild never started";
        const auto ended = run_process(holding, limit);
        ASSERT_FALSE(ended);
        EXPECT_EQ(ended.error().code, std::errc::timed_out);
        EXPECT_EQ(ended.error().text(), format("pas fini au bout de {} s : arrêté", limit));
    }
    File lock = must(File::append(folder / "verrou"));
    EXPECT_TRUE(eventually([&] { return must(lock.try_lock()); })) << "the grandchild still runs";

    const Finished quick = must(run_process({program("puppet"), {"say", "fini", "warn", "x", "exit", "4"}}, 60));
    EXPECT_EQ(quick.output, "fini\n");
    EXPECT_EQ(quick.errors, "x\n");
    EXPECT_EQ(quick.code, 4);
}

/// As a user or the system kills a program: the process alone, by its id.
void kill_process_only(uint32_t id) {
#ifdef _WIN32
    const HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, id);
    if (!handle) return;
    TerminateProcess(handle, 9);
    CloseHandle(handle);
#else
    ::kill(static_cast<pid_t>(id), SIGKILL);
#endif
}
void kill_process_only(const Process& process) { kill_process_only(process.id()); }

#if defined(__linux__)
size_t resident_bytes() {
    size_t pages = 0;
    size_t resident_pages = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident_pages;
    return resident_pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(Memory, FreedLargeBlocksLeaveTheProcess) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks a while, to catch their use";
#endif
    give_back_large_blocks();
    const auto touched_block = [](size_t size) {
        char* block = static_cast<char*>(std::malloc(size));
        std::memset(block, 1, size);
        asm volatile("" : : "r"(block) : "memory");  // the block is used: the compiler keeps it
        return block;
    };
    const size_t before = resident_bytes();
    // Freeing a block larger than any after it is what taught the C library to keep blocks of up to that size.
    std::free(touched_block(size_t{24} << 20));
    std::vector<char*> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(touched_block(size_t{4} << 20));
    // The last one stays, so that a heap could not give back the others by shrinking from its end.
    for (size_t i = 0; i + 1 < blocks.size(); ++i) std::free(blocks[i]);
    EXPECT_LT(resident_bytes(), before + (size_t{16} << 20));
    std::free(blocks.back());
}
#endif

/// Ends, however the test ends, a parent that it started and the grandchild that holds the lock `lock`, where that one
/// still holds it, by the id that it wrote beside it: no tree that the parent ends reaches a child that may outlive it,
/// which would otherwise hold the lock, in a folder gone, for as long as it holds (300 s). Made before any other file
/// of the lock is opened, and so let go of after it, since this process's own hold would be taken for the
/// grandchild's.
class EndsParentAndHolder {
public:
    EndsParentAndHolder(Process& parent, Path lock) : parent_(parent), lock_(std::move(lock)) {}
    EndsParentAndHolder(const EndsParentAndHolder&) = delete;
    EndsParentAndHolder& operator=(const EndsParentAndHolder&) = delete;
    ~EndsParentAndHolder() {
        // Only while it runs: once it has been waited for, its id may be another's.
        if (!parent_.try_wait().value_or(std::nullopt)) {
            parent_.kill_tree();
            std::ignore = parent_.wait();
        }
        const auto holder = parse_u32(read_text_file(with_suffix(lock_, ".held")).value_or(""));
        auto file = File::append(lock_);
        if (!holder || !file || file->try_lock().value_or(true)) return;
        kill_process_only(*holder);
        // Until it is gone: on Windows its folder cannot be removed before.
        std::ignore = eventually([&] { return file->try_lock().value_or(false); });
    }

private:
    Process& parent_;
    Path lock_;
};

TEST(Process, EndsWithItsParentWhenTheParentIsKilledUnlessItMayOutliveIt) {
    // The grandchild holds the lock; only its parent is killed, not the tree.
    for (const bool outliving : {false, true}) {
        const TempFolder folder;
        const std::vector<std::string> words = {outliving ? "outliving" : "child", "hold",
                                                path_text(folder / "verrou")};
        Process parent = must(Process::start({program("puppet"), words}));
        const EndsParentAndHolder ending(parent, folder / "verrou");
        ASSERT_TRUE(eventually([&] { return is_file(folder / "verrou.held"); }));
        kill_process_only(parent);
        EXPECT_NE(must(parent.wait()), 0);
        File lock = must(File::append(folder / "verrou"));
        if (!outliving) {
            EXPECT_TRUE(eventually([&] { return must(lock.try_lock()); })) << "the grandchild still runs";
        } else {
            EXPECT_FALSE(must(lock.try_lock())) << "a child that may outlive its parent did not";
        }
    }
}

#ifdef __linux__
/// Whether a signal to end the process is pending: "ShdPnd:\t0000000000000100" holds SIGKILL.
bool kill_pending(uint32_t id) {
    std::ifstream file(format("/proc/{}/status", id));
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with("ShdPnd:") && !line.starts_with("SigPnd:")) continue;
        const uint64_t pending = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
        if (pending & ((1ULL << (SIGKILL - 1)) | (1ULL << (SIGTERM - 1)))) return true;
    }
    return false;
}
#endif

TEST(Process, OutlivesTheThreadThatStartedIt) {
    const TempFolder folder;
    std::optional<Process> child;
    [[maybe_unused]] uint64_t starter = 0;
    std::thread([&] {
#ifdef __linux__
        starter = static_cast<uint64_t>(::gettid());
#endif
        child = must(Process::start({program("puppet"), {"hold", path_text(folder / "verrou")}}));
        ASSERT_TRUE(eventually([&] { return is_file(folder / "verrou.held"); }));
    }).join();
#ifdef __linux__
    // A signal that the thread's end sends its children is sent before the thread is gone from the process.
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(format("/proc/self/task/{}", starter)); }));
    EXPECT_FALSE(kill_pending(child->id()));
#endif
    EXPECT_FALSE(must(child->try_wait()));
    child->kill_tree();
    EXPECT_NE(must(child->wait()), 0);
}

#ifndef _WIN32  // there, a held folder cannot be moved: the child is given its name
/// A child reaches the very folders it is handed, whatever their names lead to by the time it opens them, and what it
/// prints of their paths reads as their names.
TEST(Process, ReachesTheFoldersItIsHandedWhateverTheirNamesLeadTo) {
    const TempFolder folder;
    for (const char* name : {"out", "elsewhere"}) must(create_folders(folder / name));
    folder.write("in/x", "read ");
    const Folder out = must(Folder::open(folder / "out"));
    const Folder in = must(Folder::open(folder / "in"));
    Command command{program("puppet")};
    const Path written = hand_folder_to_child(command, out) / "x";
    const Path read = hand_folder_to_child(command, in) / "x";
    const std::string printed = path_text(written) + " " + path_text(read.parent_path()) + "5";
    command.arguments = {"await", path_text(folder / "go"), "write", path_text(written),
                         "cat",   path_text(read),          "say",   printed};
    Process child = must(Process::start(command));

    std::filesystem::rename(folder / "out", folder / "moved");
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "out");
    std::filesystem::rename(folder / "in", folder / "in.moved");
    folder.write("in/x", "not this ");
    folder.write("go", "");
    const std::string output = child.output.read_to_end();
    EXPECT_EQ(must(child.wait()), 0);

    EXPECT_EQ(must(read_text_file(folder / "moved/x")), "new");
    EXPECT_FALSE(link_info(folder / "elsewhere/x"));
    // A descriptor's path is not named back inside another's.
    EXPECT_EQ(named_back(command, output),
              format("read {} {}5\n", path_text(folder / "out/x"), path_text(read.parent_path())));
}

/// Only paths that the child was handed are named back: not the start of another descriptor's, nor a text that the
/// child quotes as it quotes the texts it is given (a name « /proc/self/fd/4 »).
TEST(Process, NamesBackOnlyThePathsItHanded) {
    const TempFolder folder;
    const Folder out = must(Folder::open(folder.path()));
    Command command;
    const std::string handed = path_text(hand_folder_to_child(command, out));
    const std::string name = path_text(folder.path());
    const std::pair<std::string, std::string> cases[] = {
        {handed + "/x.utoc", name + "/x.utoc"},
        {"écrit : " + handed + " : fini", "écrit : " + name + " : fini"},
        {handed + "5/x", handed + "5/x"},
        {"route « " + handed + " et " + handed + "/x » : " + handed,
         "route « " + handed + " et " + handed + "/x » : " + name},
        // A « that no » closes on its line, as a name may hold, quotes nothing, there or on the lines after.
        {"spéciale a«b : " + handed + "\n" + handed + "/x", "spéciale a«b : " + name + "\n" + name + "/x"},
        {"« a«b » " + handed + " « c", "« a«b » " + name + " « c"},
        {"« a\n" + handed + " »", "« a\n" + name + " »"},
    };
    for (const auto& [text, named] : cases) EXPECT_EQ(named_back(command, text), named) << text;
}
#endif

TEST(Listener, HasItsPortToItselfAndGetsItBackAtOnce) {
    std::optional<Listener> listener = must(Listener::bind("127.0.0.1:0"));
    const std::string address = listener->address();
    EXPECT_FALSE(Listener::bind(address));
    {
        const Socket client = must(Socket::connect(address, 30));
        must(listener->accept(30));  // the side that closes first is the one that lingers
    }
    listener.reset();
    EXPECT_TRUE(Listener::bind(address));
}

/// Answers one request with fixed bytes, then closes the connection or keeps silent.
Result<HttpReply, HttpError> fetch_from(std::string_view answer, bool stall, uint64_t limit = 100) {
    Listener listener = must(Listener::bind("127.0.0.1:0"));
    std::optional<Socket> peer;
    const std::jthread server([&] {
        peer = must(listener.accept(30));
        Bytes request(4096);
        std::ignore = peer->receive(request, 30);
        std::ignore = peer->send(as_bytes(answer), 30);
        if (!stall) peer.reset();
    });
    return HttpClient("test").fetch({.url = "http://" + listener.address() + "/a?b=%20", .timeout_s = stall ? 0.5 : 30},
                                    limit);
}

TEST(Https, GivesRepliesAndTellsFailuresApart) {
    const HttpReply reply = must(fetch_from("HTTP/1.1 404 No\r\nX-Name: a b\r\nContent-Length: 2\r\n\r\nhi", false));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(find_header(reply.headers, "x-name"), "a b");
    EXPECT_EQ(as_text(reply.body), "hi");

    using enum HttpError::Kind;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
    EXPECT_EQ(fetch_from(head + "four", false, 3).error().kind, TooLarge);
    EXPECT_EQ(fetch_from(head + "fo", false).error().kind, Cut);
    EXPECT_EQ(fetch_from(head + "fo", true).error().kind, Timeout);
    EXPECT_EQ(fetch_from("", true).error().kind, Timeout);
}

TEST(Parallel, VisitsEachIndexOnceAndPassesOnAnException) {
    std::vector<std::atomic<int>> visits(1000);
    parallel_batches(visits.size(), 64, [&](size_t begin, size_t end) {
        parallel_for(end - begin, [&](size_t i) { ++visits[begin + i]; });
    });
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 1000);
    EXPECT_THROW(parallel_for(100, [](size_t i) { std::ignore = std::vector<int>(50).at(i); }), std::out_of_range);
}

TEST(Parallel, ACallThatFindsEveryWorkerBusyElsewhereStillEnds) {
    set_worker_count(4);
    std::atomic<bool> released = false;
    std::atomic<size_t> blocked = 0;
    std::jthread other([&] {
        parallel_for(4, [&](size_t) {
            ++blocked;
            while (!released) std::this_thread::yield();
        });
    });
    EXPECT_TRUE(eventually([&] { return blocked >= 1; }));
    std::vector<std::atomic<int>> visits(100);
    parallel_for(visits.size(), [&](size_t i) { ++visits[i]; });
    released = true;
    other.join();
    set_worker_count(0);
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 100);
}

#ifndef _WIN32
TEST(Parallel, KeepsItsThreadsFromOneCallToTheNext) {
    set_worker_count(4);
    std::mutex mutex;
    std::set<pid_t> threads;
    const auto calls = [&] {
        for (int call = 0; call < 20; ++call) {
            parallel_for(8, [&](size_t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const std::scoped_lock lock(mutex);
                threads.insert(gettid());
            });
        }
    };
    calls();
    std::set<pid_t> running;
    for (const Path& task : must(list_folder("/proc/self/task"))) {
        running.insert(static_cast<pid_t>(parse_u64(path_text(task.filename())).value()));
    }
    threads.clear();
    calls();
    set_worker_count(0);
    EXPECT_GT(threads.size(), 1U);
    for (const pid_t thread : threads) EXPECT_TRUE(running.contains(thread)) << "started afresh: " << thread;
}

TEST(Parallel, CountsOnlyTheProcessorsThatItMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(worker_count(), static_cast<size_t>(CPU_COUNT(&all)));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(worker_count(), 1U);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
#endif

TEST(Jpeg, RefusesWhatIsCutShortOrTooLarge) {
    Image image{.width = 64, .height = 48};
    for (size_t i = 0; i < 64 * 48 * 3; ++i) image.pixels.push_back(static_cast<uint8_t>(i % 3 * 60 + i / 192 * 2));
    const Bytes jpeg = must(encode_jpeg(image, 90));
    const Image decoded = must(decode_jpeg(jpeg, 64, 48));
    ASSERT_EQ(decoded.pixels.size(), image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); i += 97) EXPECT_NEAR(decoded.pixels[i], image.pixels[i], 3);

    EXPECT_FALSE(decode_jpeg(jpeg, 63, 48));
    EXPECT_FALSE(decode_jpeg(ByteView(jpeg).first(jpeg.size() - 40), 64, 48));
    EXPECT_FALSE(decode_jpeg(as_bytes("<html>"), 64, 48));
}

TEST(MountTable, ReadsLinuxMountinfoWithItsEscapes) {
    const auto table = MountTable::parse(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "52 22 0:7 net:[4026531833] /run/netns/a rw - nsfs nsfs rw\n"
        "40 22 259:3 /jeux/a\\040b /mnt/x\\134y\\011z rw master:2 - ext4 /dev/nvme0n1p3 rw\n");
    // A mount whose root is no folder, such as a namespace's file, is left out; the others are read.
    ASSERT_EQ(table.mounts().size(), 2u);
    const MountTable::Mount& mount = table.mounts()[1];
    EXPECT_EQ(mount.id, 40u);
    EXPECT_EQ(mount.volume, uint64_t{259} << 32 | 3);
    EXPECT_EQ(path_text(mount.root), "/jeux/a b");
    EXPECT_EQ(path_text(mount.point), "/mnt/x\\y\tz");
    for (const std::string_view damaged : {"22 1 8:1 /", "22 1 8 / / rw - ext4 x rw", "22 1 8:1 /a\\09 / rw - x y z",
                                           "22 1 8:1 a / rw - x y z", "x 1 8:1 / / rw - x y z"}) {
        EXPECT_EQ(MountTable::parse(damaged).mounts().size(), 0u) << damaged;
    }
}

TEST(VolumePlace, LiesInAFolderOfItsVolumeComponentByComponent) {
    const VolumePlace place{1, "/jeux/Jeu/Content"};
    EXPECT_TRUE(lies_in(place, {1, "/jeux/Jeu"}));
    EXPECT_TRUE(lies_in(place, {1, "/jeux/Jeu/Content/"}));
    EXPECT_TRUE(lies_in(place, {1, "/"}));
    EXPECT_FALSE(lies_in(place, {1, "/jeux/Je"}));
    EXPECT_FALSE(lies_in(place, {1, "/jeux/Jeu/Content/Paks"}));
    EXPECT_FALSE(lies_in(place, {2, "/jeux/Jeu"}));
}

#ifdef __linux__
TEST(MountTable, PlacesAFolderOnTheVolumeOfItsMount) {
    const TempFolder folder;
    const auto table = MountTable::read();
    ASSERT_TRUE(table);
    const auto place = table->place_of(folder.path());
    ASSERT_TRUE(place);
    // On its volume the folder's path ends as its own path does.
    EXPECT_TRUE(path_text(place->path).ends_with(path_text(folder.path().filename()))) << path_text(place->path);
    EXPECT_EQ(table->place_of(folder / "absent"), std::nullopt);
}

/// A tree is removed down to the folders mounted in it, which keep what they hold, and is then refused as it stands.
TEST(RemoveTree, StopsAtAFolderMountedInsideTheTree) {
    const TempFolder folder;
    folder.write("other/keep.txt", "another's");
    folder.write("tree/a/file.txt", "ours");
    must(create_folders(folder / "tree/b/mounted"));
    std::string why_not;
    auto bound = BindMount::make(folder / "other", folder / "tree/b/mounted", why_not);
    if (!bound) GTEST_SKIP() << why_not;
    EXPECT_FALSE(remove_tree(folder / "tree"));
    EXPECT_TRUE(is_file(folder / "other/keep.txt"));
    EXPECT_TRUE(is_file(folder / "tree/b/mounted/keep.txt"));
    bound.reset();
    must(remove_tree(folder / "tree"));
    EXPECT_FALSE(is_folder(folder / "tree"));
}
#endif

}  // namespace
}  // namespace marl::test

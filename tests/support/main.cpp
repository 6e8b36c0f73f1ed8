// puppet: a child process for tests, which does what its arguments say, each verb with one operand.

#include <algorithm>
#include <thread>

#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/format.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/process.hpp"
#include "marl-base/platform/system.hpp"

namespace marl {
namespace {

/// Says that the lock `path` is held with a second file, which holds the holder's process id: a test that cannot end
/// the holder through its parent ends it by that id.
void say_held(const Path& path) {
    std::ignore = replace_file(with_suffix(path, ".held"), format("{}", own_process_id()));
}

/// Takes a file's lock, says so with a second file, and keeps it for as long as it lives.
void hold(const Path& path) {
    auto file = File::append(path);
    if (file && file->try_lock().value_or(false)) say_held(path);
    system_clock().wait(300);
}

/// Holds a temporary file as its writer holds it until it is moved, says so with a second file, and keeps it for as
/// long as it lives.
void hold_temporary(const Path& path) {
    auto file = File::append(path);
    if (file && file->try_lock_past_end().value_or(false)) say_held(path);
    system_clock().wait(300);
}

/// Waits until something stands at `path`, as long as `hold` holds at most.
void await(const Path& path) {
    for (const Stopwatch waited; !link_info(path) && waited.seconds() < 300;) system_clock().wait(0.01);
}

/// Makes `folder` where it is missing, as `brix` makes its output folder, going on through what stands at its names,
/// and writes the file "x.utoc" in it as a writer of a set does.
void fill(const Path& folder) {
    if (create_folders(folder)) std::ignore = replace_file(folder / "x.utoc", "new");
}

/// Started as a program that takes over from ours is.
int outliving_child(std::vector<std::string> words) {
    Process child = *Process::start({*own_executable(), std::move(words)}, Process::Mode::Outliving);
    const std::jthread errors([&] { std::ignore = child.errors.read_to_end(); });
    std::ignore = child.output.read_to_end();
    return child.wait().value_or(1);
}

/// The folder that `brix` writes its set into, for the commands that the app runs.
std::optional<Path> brix_output(const std::vector<std::string>& words) {
    if (words.empty()) return std::nullopt;
    const auto out = std::ranges::find(words, "--out");
    if (words[0] == "route" && out != words.end() && out + 1 != words.end()) return to_path(out[1]);
    if (words[0] == "registry" && words.size() > 2) return to_path(words[2]);
    if (words[0] == "stage" && words.size() > 3) return to_path(words[3]);
    return std::nullopt;
}

/// Plays a `brix` command that the app runs, as far as the app sees it: the files of its output folder are written
/// again, with the same bytes, as new files renamed into place.
void rewrite_output(const Path& folder) {
    for (const Path& file : list_folder(folder).value_or(std::vector<Path>())) {
        if (path_text(file.filename()).starts_with('.') || !is_file(file)) continue;
        if (const auto bytes = read_file(file)) std::ignore = replace_file(file, *bytes);
    }
}

int perform(const std::vector<std::string>& words) {
    end_with_parent();  // as brix does
    if (const auto output = brix_output(words)) {
        rewrite_output(*output);
        return 0;
    }
    for (auto word = words.begin(); words.end() - word >= 2; word += 2) {
        const std::string& verb = word[0];
        const std::string& operand = word[1];
        if (verb == "say") println("{}", operand);
        if (verb == "warn") eprintln("{}", operand);
        if (verb == "env") println("{}", environment(operand).value_or(""));
        if (verb == "cat") write_output(read_text_file(to_path(operand)).value_or(""));
        if (verb == "write") std::ignore = replace_file(to_path(operand), "new");  // as a writer of a set does
        if (verb == "fill") fill(to_path(operand));
        if (verb == "hold") hold(to_path(operand));
        if (verb == "hold-temporary") hold_temporary(to_path(operand));
        if (verb == "await") await(to_path(operand));
        if (verb == "exit") return static_cast<int>(parse_u32(operand).value_or(0));
        if (verb == "child") return run_process({*own_executable(), {word + 1, words.end()}})->code;
        if (verb == "outliving") return outliving_child({word + 1, words.end()});
    }
    return 0;
}

}  // namespace
}  // namespace marl

int main(int argc, char** argv) { return marl::perform(*marl::start_program(argc, argv)); }

/*
 * Parts one test case among processes that share nothing but files named after the list. The
 * counting step writes the list and the marked set-up, shards read both and leave one tallies file
 * each, and the last step adds those up and removes the set-up. Each function reads the
 * environment anew to learn its step. Within a process `sweep_points` must run before
 * `sweep_totals`, because it stores in `points_given` the number that `reached` is checked
 * against.
 */
#include "tests/support/sweep.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "marl-base/file.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

enum class Step { Whole, Count, Shard, Total };

// The defaults describe a whole run. `shard` counts from zero, stays below `shards` and has a
// meaning only in the shard step.
struct Part {
    Step step = Step::Whole;
    size_t shard = 0;
    size_t shards = 1;
    Path list;
};

Part this_part() {
    const auto words = environment("MARL_SWEEP");
    if (!words) return {};
    // "2/8" is the third of eight shards, and "8/8" throws below, as the last one is "7/8".
    const auto sides = split_once(*words, "/");
    const auto shards = sides ? parse_u64(sides->second) : std::nullopt;
    const auto list = environment_path("MARL_SWEEP_LIST");
    // A variable that is set but wrong throws, since falling back to a whole run would hide the
    // mistake.
    if (!shards || *shards == 0 || !list)
        throw std::runtime_error(format("MARL_SWEEP={}: not a part of a sweep", *words));
    Part part{.shards = *shards, .list = *list};
    if (sides->first == "count") {
        part.step = Step::Count;
    } else if (sides->first == "total") {
        part.step = Step::Total;
    } else if (const auto shard = parse_u64(sides->first); shard && *shard < *shards) {
        part.step = Step::Shard;
        part.shard = *shard;
    } else {
        throw std::runtime_error(format("MARL_SWEEP={}: not a part of a sweep", *words));
    }
    return part;
}

/// Where a shard leaves its tallies for the last step.
Path tallies_of(const Part& part, size_t shard) { return with_suffix(part.list, format(".{}", shard)); }

// Leaves out empty lines, so the closing newline adds no point, and a list of no points, written
// as a lone newline, reads back as none. A point must therefore be neither empty nor hold a
// newline.
std::vector<std::string> lines_of(const Path& path) {
    const std::string text = must(read_text_file(path));
    std::vector<std::string> lines;
    for (const std::string_view line : split(text, '\n')) {
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

/// Where the counting step sets the sweep up for its shards, and the mark that it finished. Its name has a space and an
/// accent, as every test folder's has, so that the paths of the set-up try the programs as theirs do.
Path set_up_of(const Part& part) { return with_suffix(part.list, ".prepared é"); }
// Written after everything else in the set-up, so a shard that finds it knows that the filling
// came to its end.
constexpr const char* set_up_mark = ".whole";

/// How many points this run was given.
std::atomic<size_t> points_given = 0;

}  // namespace

std::optional<Path> sweep_set_up(const Path& own, const std::function<void(const Path& folder)>& set_up) {
    const Part part = this_part();
    const Path folder = part.step == Step::Whole ? own : set_up_of(part);
    switch (part.step) {
        case Step::Whole:
        case Step::Count: break;
        case Step::Shard:
            if (!is_file(folder / set_up_mark))
                throw std::runtime_error(format("{}: the counting step left no whole set-up", path_text(folder)));
            return folder;
        case Step::Total: must(remove_tree(folder)); return std::nullopt;
    }
    // What an earlier run left goes first, its mark included, so a set-up that fails now cannot
    // pass for a whole one.
    must(remove_tree(folder));
    must(create_folders(folder));
    set_up(folder);
    // A fatal assertion inside `set_up` only returns from the function it stands in, so control
    // comes back here as if all were well.
    if (testing::Test::HasFatalFailure()) throw std::runtime_error("the sweep's set-up failed");
    if (part.step == Step::Count) must(replace_file(folder / set_up_mark, ""));
    return folder;
}

std::vector<std::string> sweep_points(const std::function<std::vector<std::string>()>& count) {
    const Part part = this_part();
    std::vector<std::string> points;
    switch (part.step) {
        case Step::Whole: points = count(); break;
        case Step::Count: {
            const std::vector<std::string> counted = count();
            const std::string list = join(counted, "\n") + "\n";
            // Run again with the shards that failed (MARL_SWEEP_AGAIN), over the same points, the sweep keeps what the
            // other shards saw; every other run starts from nothing.
            const bool again = environment("MARL_SWEEP_AGAIN") && read_text_file(part.list).value_or("") == list;
            // Tallies of an earlier run would otherwise be added up in place of those of a shard
            // that ended before writing its own.
            for (size_t shard = 0; shard < part.shards && !again; ++shard)
                must(remove_file_if_present(tallies_of(part, shard)));
            must(create_folders(part.list.parent_path()));
            must(replace_file(part.list, list));
            std::printf("%zu points, in %zu shards\n", counted.size(), part.shards);
            break;
        }
        case Step::Shard: {
            const std::vector<std::string> all = lines_of(part.list);
            // With 8 points and 3 shards, shard 1 takes the indices 1, 4 and 7. The shards never
            // overlap and together cover the list; one whose number is past the end gets no
            // points.
            for (size_t index = part.shard; index < all.size(); index += part.shards) points.push_back(all[index]);
            break;
        }
        case Step::Total: break;
    }
    // Zero in the counting and last steps, whose cases must then pass `reached` as 0.
    points_given = points.size();
    return points;
}

std::optional<Tallies> sweep_totals(size_t reached, const Tallies& tallies) {
    const Part part = this_part();
    // This does not stop the function, so a shard that fell short still writes its tallies.
    EXPECT_EQ(reached, points_given) << "reached fewer points than it was given, or more";
    switch (part.step) {
        case Step::Whole: return tallies;
        case Step::Count: return std::nullopt;
        case Step::Shard: {
            // These two names are taken: a tally of the sweep's own under either would be added
            // into the checks of the last step.
            std::string text = format("given {}\nreached {}\n", points_given.load(), reached);
            for (const auto& [name, value] : tallies) text += format("{} {}\n", name, value);
            must(replace_file(tallies_of(part, part.shard), text));
            return std::nullopt;
        }
        case Step::Total: break;
    }
    Tallies totals;
    for (size_t shard = 0; shard < part.shards; ++shard) {
        const Path path = tallies_of(part, shard);
        if (!is_file(path)) {
            ADD_FAILURE() << "shard " << shard << " of " << part.shards << " left no tallies";
            // Going on lets one run name every shard that left nothing.
            continue;
        }
        // "NAME COUNT", where the name may hold spaces.
        for (const std::string& line : lines_of(path)) {
            // Parting at the last space turns "sets left 12" into "sets left" and 12.
            const size_t space = line.rfind(' ');
            const auto count = space == std::string::npos ? std::nullopt : parse_u64(line.substr(space + 1));
            EXPECT_TRUE(count) << path_text(path) << ": " << line;
            totals[line.substr(0, space)] += count.value_or(0);
        }
    }
    const size_t counted = lines_of(part.list).size();
    EXPECT_EQ(totals["given"], counted) << "the shards were given fewer points than were counted";
    EXPECT_EQ(totals["reached"], counted) << "the shards reached fewer points than were counted";
    std::printf("%zu points reached of %zu counted\n", totals["reached"], counted);
    // The caller gets back only the names that the sweep itself tallied.
    totals.erase("given");
    totals.erase("reached");
    return totals;
}

}  // namespace marl::test

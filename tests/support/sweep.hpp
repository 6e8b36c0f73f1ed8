#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "marl-base/path.hpp"

// A kill sweep parted into shards that run side by side. CTest runs a sweep's case as a step that counts its points
// and writes them down, as shards that each kill at every nth point of that list, and as a last step that adds up what
// the shards saw (`marl_sweep` in cmake/module.cmake): MARL_SWEEP tells a run which it is, "count/N", "K/N" or
// "total/N", and MARL_SWEEP_LIST names the list. Run without them, a case counts its points and kills at each itself.
// MARL_SWEEP_AGAIN marks a run of the failed parts alone after a run of the whole sweep, whose other shards' tallies
// then stand.

namespace marl::test {

/// What a sweep saw, by name: kills, sets left, and so on.
using Tallies = std::map<std::string, size_t>;

/// The points at which this run kills, of those that `count` finds: each one in a whole run; every nth one of the
/// counting step's list in a shard; none in the counting step, which writes the list, nor in the last step. A point is
/// a line of text, which the sweep makes and reads back.
[[nodiscard]] std::vector<std::string> sweep_points(const std::function<std::vector<std::string>()>& count);

/// The folder that a sweep's points start from, which `set_up` fills once a sweep: `own` in a whole run; in the
/// counting step, a folder beside the list, which the shards then take as it stands. A shard changes nothing in it:
/// what a point changes, it copies or links into a folder of its own. None in the last step, which sets up nothing and
/// removes the folder. A shard whose counting step left no whole set-up fails, as does a set-up that failed.
[[nodiscard]] std::optional<Path> sweep_set_up(const Path& own, const std::function<void(const Path& folder)>& set_up);

/// Ends this run's part of the sweep, of which `reached` points came: fails unless that is every point that
/// `sweep_points` gave it, and adds `tallies` to those of the other shards. Gives the sweep's totals where they are
/// whole, in a whole run and in the last step, which also fails unless the shards together reached each point of the
/// list; none in the other steps.
[[nodiscard]] std::optional<Tallies> sweep_totals(size_t reached, const Tallies& tallies = {});

}  // namespace marl::test

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "brix-app/library/library.hpp"
#include "marl-base/file_set.hpp"

// What the app caches from a set of files (a route folder, a build) is keyed by the set as it stands, never by dates:
// a file's date is when its temporary was written, not when the switch put it in place.

namespace brix::app {

/// None unless the set is whole and its keys are plain files; otherwise a number that changes whenever any of its
/// files is replaced or touched: of each member, its kind, identity, size, date and count of names.
[[nodiscard]] std::optional<uint64_t> whole_set_version(const Path& folder, const FileSet& set);

/// The same, of the stage's route folder. Of its build, `whole_build` tells.
[[nodiscard]] std::optional<uint64_t> route_set_version(const StageFolder& stage);

/// What either program writes stands so: a link, a second name or a pipe would hand over another file's bytes, or
/// wait for a writer.
[[nodiscard]] inline bool is_plain_file(const FileInfo& info) { return info.kind == FileKind::File && info.names == 1; }

/// The text of a file that either program wrote, a cache or a side file: none unless a plain file with one name stands
/// there, no larger than `max_bytes`. Whatever else stands there is no such file; a cache is then made again.
[[nodiscard]] std::optional<std::string> read_plain_file(const Path& file, uint64_t max_bytes);

}  // namespace brix::app

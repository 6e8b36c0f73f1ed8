#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "brix-app/library/library.hpp"

// A stage's build as every reader takes it. The library's summary, the install, the objects answer and the menu that
// the registry gets all ask here, so that a folder is built for each of them or for none.

namespace brix::app {

/// A build that its readers may take.
struct WholeBuild {
    uint64_t version = 0;           ///< of the set (`whole_set_version`): changes whenever any of its files does
    std::array<Path, 3> container;  ///< its files, in the order of `container_extensions`
    FileInfo table;                 ///< of its table of contents
    uint64_t container_bytes = 0;   ///< of its three files
};

/// None unless the stage's build is whole: no switch under way or cut short, and the three files of its container
/// standing as plain files (`stage::whole_stage_container`, by which brix too tells a stage that stands). A second
/// name, which a backup by links gives every file, leaves the very bytes at the first, and nothing writes through it,
/// since each build and install writes a new file and renames it. A symbolic link, a pipe or a folder at one of the
/// three is nothing that a build wrote, and is not read: a state of the user's folder that waits for the user, refused
/// as a conflict that names it (`refuse_unplain_build_file`), whatever else of the build stands or is missing. A side
/// file that is missing is read as missing (`read_side_file`), as menu.json is after a build without a menu: the build
/// stands without it. The install, which puts menu.json in the game's menus, reads it as a document
/// (`read_library_document`) and refuses one that stands damaged.
[[nodiscard]] LibraryResult<std::optional<WholeBuild>> whole_build(const StageFolder& stage);

/// Something else than a plain file at `file` of a build, refused as a conflict that names it: a link, which is not
/// followed, "{path} : un lien, pas un fichier ordinaire" ("lien-fichier"); a folder, a pipe or a device,
/// "{path} : pas un fichier ordinaire" ("pas-fichier"). Nothing when a plain file stands there, nothing does, or it
/// cannot be looked at, which the caller tells as it reads.
[[nodiscard]] LibraryResult<> refuse_unplain_build_file(const Path& file);

/// The text of a side file of `build`, such as "objets.json": none when it is missing or larger than `max_bytes`, or
/// when another set took the place of `build` while it was read; refused as `refuse_unplain_build_file` refuses where
/// something else than a plain file stands there.
[[nodiscard]] LibraryResult<std::optional<std::string>> read_side_file(const StageFolder& stage,
                                                                       const WholeBuild& build, std::string_view name,
                                                                       uint64_t max_bytes);

}  // namespace brix::app

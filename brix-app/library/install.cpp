#include "brix-app/library/install.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "brix-app/library/built.hpp"
#include "brix-app/library/documents.hpp"
#include "brix-app/library/game.hpp"
#include "brix-app/library/leftovers.hpp"
#include "brix-app/library/mods_set.hpp"
#include "brix-app/library/placement.hpp"
#include "brix-app/library/reasons.hpp"
#include "brix-app/library/summary.hpp"
#include "marl-base/file.hpp"
#include "marl-base/platform/process.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"

namespace brix::app {
namespace {

/// The registry reads the game's tables and every mod's in a few seconds: a run that takes this long is stuck (on a
/// file that never answers, a disk that hangs) and would hold every install and build back.
constexpr double registry_time_limit_s = 300;

std::vector<Path> container_files(const Path& folder, std::string_view name) {
    std::vector<Path> files;
    for (const std::string_view extension : container_extensions) {
        files.push_back(with_suffix(folder / to_path(name), extension));
    }
    return files;
}

Json place_of(const Json& meta) {
    const auto event = meta_text(meta["epreuve"]);
    const auto place = event ? event : meta_text(meta["lieu"]);
    return place ? Json::object({{"cle", place_key(*place)}, {"nom", *place}}) : Json();
}

/// A stage as the registry's list and the marker hold it, from its documents as the one reader gives them: one that
/// stands damaged refuses the install, naming it, rather than put defaults in the game's menus.
LibraryResult<Json> stage_list_entry(const StageFolder& stage, const WholeBuild& build) {
    MARL_TRY(const auto meta, read_library_document(stage, meta_document));
    MARL_TRY(const auto route, read_library_document(stage, route_document));
    MARL_TRY(auto menu, read_library_document(stage, menu_document));
    const Json no_meta = Json::object();
    const Json& fields = meta ? *meta : no_meta;
    // Rounded to the metre first, as the stage's summary shows it.
    const auto length_m = route ? (*route)["length"].as_f64() : std::nullopt;
    return Json::object({
        {"id", game_speciale_id(stage.id)},
        {"nom", stage_name(stage, fields, route)},
        {"km", length_m ? Json(std::round(std::round(*length_m) / 100) / 10) : Json()},
        {"lieu", place_of(fields)},
        {"menu", menu ? *std::move(menu) : Json()},
        {"speciale", stage.id},
        {"date", file_date(build.table)},
    });
}

constexpr std::string_view job_running = "un travail tourne : attends qu'il finisse avant d'installer";

/// What the install will not read in the library. It refuses then, naming it, rather than install without that stage:
/// the stage would leave the game for something that its user can mend, a folder moved away and linked back, a build
/// that a kill cut short, a folder that cannot be read.
LibraryFailure unreadable(const Path& path, OwnReason why) { return library_error(reason_error(why, path)); }

/// Of a failure about `path`, which keeps the reason that it carries.
LibraryFailure unreadable(const Path& path, IoError why) { return library_error(named(path, std::move(why))); }

/// Whether `held` holds the lock file of `folder` already, which another folder's lock may be under a second name.
bool holds_already(std::span<const File> held, const Folder& folder) {
    const auto standing = folder.info(brix_lock_name);
    return standing && std::ranges::any_of(held, [&](const File& file) {
               const auto identity = file.identity();
               return identity && *identity == standing->identity;
           });
}

/// Takes the build folder's lock into `held`: a folder that some `brix` holds is a job under way, even when no job of
/// ours started it. Under that lock, what a run cut short left is settled as the next `brix` would, so that the build
/// reads as that run left it. A folder where no lock file can be made is one where no `brix` can write either.
LibraryResult<> lock_build_folder(const StageFolder& stage, const Folder& folder, std::vector<File>& held) {
    auto lock = lock_folder(folder, brix_lock_name);
    if (!lock) return {};
    if (!*lock) {
        if (holds_already(held, folder)) return {};
        return library_conflict("travail-en-cours", std::string(job_running));
    }
    held.push_back(**std::move(lock));
    if (const auto recovered = recover_file_set(folder, build_file_set(stage)); !recovered) {
        return detailed_library_failure("bibliotheque", "bibliothèque", recovered.error().text());
    }
    return {};
}

/// How many times the install looks at a build that changes while it does, as another program's writes change it,
/// before it refuses it as unfinished.
constexpr uint32_t build_looks = 3;

/// Why `whole_build` took the stage for not built, on the install's `look`th look at it: none when its container is
/// missing, so that it is not built and leaves the game; true where it changed while it was looked at, and is to be
/// looked at again; a refusal when something stands there that the install will not read. A build that stays
/// unfinished, or changes under every look, waits for whoever writes it: a conflict, not a failure of the install.
LibraryResult<bool> explain_not_built(const StageFolder& stage, uint32_t look) {
    const Path folder = stage.build_dir();
    const auto unfinished = [&]() -> LibraryResult<bool> {
        if (look < build_looks) return true;
        LibraryFailure refusal = unreadable(folder, OwnReason::unfinished);
        refusal.error().kind = LibraryErrorKind::conflict;
        return refusal;
    };
    if (file_set_state(folder, build_file_set(stage)) == SetState::Interrupted) return unfinished();
    for (const auto extension : container_extensions) {
        const Path file = folder / to_path(speciale_container_name(stage.id) + std::string(extension));
        const auto info = link_info(file);
        if (!info && info.error().not_found()) return false;
        if (!info) return unreadable(file, info.error());
        // Put there since `whole_build` looked.
        MARL_TRY(refuse_unplain_build_file(file));
    }
    // Every file stands, and yet the set changed while it was looked at.
    return unfinished();
}

/// What the install copies from: the build, and its folder held for as long as the install runs, so that the copy is
/// of the build that was checked and locked whatever the folder's name leads to meanwhile.
struct HeldBuild {
    WholeBuild build;
    Folder folder;
};

/// The stage's build when it is built, none when it is not; a refusal when the install cannot tell. Its folder's lock
/// is then in `held`.
LibraryResult<std::optional<HeldBuild>> readable_build(const StageLibrary& library, const StageFolder& stage,
                                                       const Path& mods, std::vector<File>& held) {
    // Neither the lock file nor the copy goes through a link, nor into a folder of the game mounted there: ~mods above
    // all, where the copy would go over what it copies.
    // A link or no folder at the stage's own folders waits for the user, as every request on the stage says.
    if (const auto foreign = refuse_foreign_folders(library, stage); !foreign) {
        return stage_library_error(stage, foreign.error());
    }
    const Path folder = stage.build_dir();
    const auto info = link_info(folder);
    if (!info && info.error().not_found()) return std::nullopt;
    if (!info) return unreadable(folder, info.error());
    if (info->kind != FileKind::Folder) {
        return stage_library_error(stage, reason_error(OwnReason::not_a_folder, folder));
    }
    // ~mods given as the build folder itself, by whatever name, is the game's folder of mods outside the game.
    if (const auto in_mods = file_info(mods); in_mods && in_mods->identity == info->identity) {
        return unreadable(folder, OwnReason::in_the_game);
    }
    if (const auto listed = list_folder(folder); !listed) return unreadable(folder, listed.error());

    auto build_folder = hold_work_folder(folder);
    if (!build_folder) return unreadable(folder, build_folder.error());
    MARL_TRY(lock_build_folder(stage, *build_folder, held));
    for (uint32_t look = 1;; ++look) {
        MARL_TRY(auto build, whole_build(stage));
        // The build was read by its folder's name: it is the held folder's only while the name still leads there.
        const auto standing = link_info(folder);
        if (!standing || standing->identity != build_folder->identity().value_or(std::array<uint64_t, 2>())) {
            return unreadable(folder, OwnReason::moved);
        }
        if (build) return HeldBuild{*std::move(build), *std::move(build_folder)};
        MARL_TRY(const bool again, explain_not_built(stage, look));
        if (!again) return std::nullopt;
    }
}

/// The stages of the library, with those whose folder is a link, wherever it leads: `list_stages` leaves out one that
/// leads nowhere, which the install must not take for a stage removed.
LibraryResult<std::vector<StageFolder>> stages_to_install(const StageLibrary& library) {
    const auto entries = list_folder(library.folder);
    if (!entries) return unreadable(library.folder, entries.error());
    std::vector<StageFolder> stages;
    for (const Path& entry : *entries) {
        auto stage = named_stage(library, path_text(entry.filename()));
        if (!stage) continue;
        const auto info = link_info(stage->path);
        if (!info) return unreadable(stage->path, info.error());
        if (info->kind == FileKind::Folder || info->kind == FileKind::Link) stages.push_back(*std::move(stage));
    }
    std::ranges::sort(stages, {}, &StageFolder::id);
    return stages;
}

/// Two built stages whose ids the game-side id folds together (in case, in runs of "-", in its cut) would go into ~mods
/// under one container name, the second over the first, and the game, blind to case, would take them for one. The
/// install refuses, naming both, rather than leave one of them out: renaming a folder is the user's to choose.
LibraryResult<> claim_container(std::map<std::string, std::string>& claimed, const StageFolder& stage) {
    const std::string name = speciale_container_name(stage.id);
    const auto [first, fresh] = claimed.try_emplace(name, stage.id);
    if (fresh) return {};
    return library_conflict(
        "meme-conteneur",
        format("{} et {} donnent le même conteneur {} dans le jeu : renomme l'une des deux, rien n'est fait",
               first->second, stage.id, name),
        {first->second, stage.id, name});
}

/// Every whole build, each held under its folder's lock until the install ends, so that no `brix` replaces it while it
/// is copied.
/// A stage whose lock another app holds has that app's job waiting or running on it, which may replace its build, as
/// one of ours would: no install then. What keeps the lock from being taken, a link there, is the build's reader's.
LibraryResult<> refuse_busy_stage(const StageLibrary& library, const StageFolder& stage) {
    const auto lock = lock_stage(library, stage);
    if (lock && !*lock) return library_conflict("travail-en-cours", std::string(job_running));
    return {};
}

LibraryResult<Delivery> built_stages(StageLibrary& library, const std::optional<std::string>& game_build,
                                     const Path& mods, std::vector<File>& held) {
    Delivery delivery{.speciales = Json::array(), .build = game_build};
    MARL_TRY(const std::vector<StageFolder> stages, stages_to_install(library));
    std::map<std::string, std::string> claimed;  // container name -> the stage that gives it
    for (const StageFolder& stage : stages) {
        MARL_TRY(refuse_busy_stage(library, stage));
        MARL_TRY(auto build, readable_build(library, stage, mods, held));
        if (!build) continue;
        MARL_TRY(claim_container(claimed, stage));
        MARL_TRY(Json entry, stage_list_entry(stage, build->build));
        delivery.speciales.push(std::move(entry));
        for (const Path& file : build->build.container) {
            delivery.files.push_back(build->folder.reach(path_text(file.filename())));
        }
        delivery.sources.push_back(std::move(build->folder));
    }
    return delivery;
}

/// Of the folder that a name leads to.
std::optional<std::array<uint64_t, 2>> folder_identity(const Path& folder) {
    const auto info = file_info(folder);
    if (!info || info->kind != FileKind::Folder) return std::nullopt;
    return info->identity;
}

/// The registry run's failure: what it read is not what the install holds.
LibraryFailure moved_error(const Path& folder) {
    const IoError moved = moved_folder_error(folder);
    LibraryFailure failure = detailed_library_failure("registre", "registre", moved.message);
    failure.error().reason = reason_of(moved);
    return failure;
}

std::string_view last_line(std::string_view text) {
    if (text.empty()) return "échec";
    const std::string_view line = after_last(strip_suffix(text, "\n").value_or(text), '\n');
    return strip_suffix(line, "\r").value_or(line);
}

/// The containers of ~mods that the marker claims, by name: the install replaces each or takes it away, those of the
/// stages that left the library too, so that none of them is a mod for the registry to read, in whatever state it is.
std::vector<std::string> claimed_containers(const Folder& mods) {
    std::vector<std::string> names;
    const auto marker = read_install_marker(mods);
    if (!marker) return names;
    for (const std::string& file : marker->fichiers) {
        const auto name = strip_suffix(file, ".utoc");
        if (name && !is_registry_file(file)) names.emplace_back(*name);
    }
    return names;
}

/// What `brix registry` printed, and the folder it wrote the registry into, held.
struct Registry {
    std::string journal;
    Folder folder;
};

/// `brix registry` is given the folders that the install holds: the registry's own, the one of the list of stages
/// around it, and ~mods when it stands. It reads and writes those whatever their names lead to by the time it opens
/// them, and what it printed names them as before. `ours` names the containers of ~mods that are no mods to merge.
LibraryResult<Registry> write_registry(const Path& brix_exe, const GameFiles& game, const Path& mods,
                                       const std::optional<Folder>& held_mods, const Json& speciales,
                                       std::span<const std::string> ours, const StageLibrary& library) {
    const Path output = registry_dir(library);
    const Path list = output.parent_path() / "speciales.json";
    const Path not_mods = output.parent_path() / "hors-mods.json";
    const FileSet registry = marl::iostore::container_file_set(registry_container_name);
    // Made, where they are missing, in the folders held, so that a link put at either name takes nothing.
    auto folders = hold_work_folders(library, registry);
    if (!folders) {
        if (reason_of(folders.error()).code.empty()) return io_error_at(output, folders.error());
        return library_error(folders.error());
    }
    OutputFolders held = *std::move(folders);
    if (const auto written = replace_document(*held.stage, "speciales.json", speciales.pretty_text()); !written) {
        return io_error_at(list, written.error());
    }
    if (const auto written = replace_document(*held.stage, "hors-mods.json", Json::array_of(ours).pretty_text());
        !written) {
        return io_error_at(not_mods, written.error());
    }

    Command command{.program = brix_exe, .environment = {{"BRIX_USMAP", path_text(game.usmap)}}};
    const Path list_folder = hand_folder_to_child(command, *held.stage);
    command.arguments = {"registry", path_text(game.paks), path_text(hand_folder_to_child(command, *held.output)),
                         "--stages", path_text(list_folder / list.filename())};
    if (held_mods) {
        command.arguments.insert(command.arguments.end(),
                                 {"--mods", path_text(hand_folder_to_child(command, *held_mods)), "--hors-mods",
                                  path_text(list_folder / not_mods.filename())});
    }
    const auto run = run_process(command, registry_time_limit_s);
    // What `brix` wrote went into the folders held: they must still be the ones at their names, as the install's
    // checks were of those.
    if (const auto kept = refuse_changed_output(output, held); !kept) return library_error(kept.error());
    if (held_mods && folder_identity(mods) != held_mods->identity().value_or(std::array<uint64_t, 2>{})) {
        return moved_error(mods);
    }
    if (!run && run.error().code == std::errc::timed_out) {
        return detailed_library_failure("registre", "registre", run.error().text());
    }
    if (!run) return detailed_library_failure("brix", "brix registry", run.error().text());
    std::string journal = utf8_lossy(named_back(command, run->output)) + utf8_lossy(named_back(command, run->errors));
    if (run->code != 0) return detailed_library_failure("registre", "registre", last_line(journal));
    if (const auto written = refuse_unwritten_set(output, held, registry); !written) {
        return library_error(written.error());
    }
    return Registry{std::move(journal), *std::move(held.output)};
}

struct Placed {
    size_t count = 0;  ///< stages
    uint64_t copied = 0;
    std::string journal;
};

/// ~mods as the install holds it: the folder that was checked, or the one that it made, with the folders made on the
/// way to it, which a failed install takes away again.
struct HeldMods {
    std::optional<Folder> folder;
    std::vector<MadeFolder> made;
    bool made_mods = false;  ///< ~mods itself is of those made, not one that another made meanwhile
    bool stood = false;      ///< ~mods stood before the install, with whatever other mods it holds
    bool left_over = false;  ///< it stood holding only what a killed install of ours left (`holds_only_leftovers`)
    std::optional<File> lock;
    std::optional<marl::GameChangesPermit> permit;  ///< of the held folder
};

/// The folder nearest `path` on its way up that stands, held.
std::optional<Folder> nearest_standing_folder(Path path) {
    for (;; path = path.parent_path()) {
        if (auto held = Folder::open(path)) return *std::move(held);
        if (!path.has_relative_path() || path == path.parent_path()) return std::nullopt;
    }
}

/// Takes away the folders that the install made on the way to ~mods, the first of them from the game's Paks folder.
void remove_made_mods_folders(std::vector<MadeFolder> made) {
    std::vector<std::optional<marl::GameChangesPermit>> permits;
    for (const MadeFolder& folder : made) permits.push_back(permit_mods_changes(folder.parent));
    std::ignore = remove_made_folders(std::move(made));
}

/// Makes the folders on the way to ~mods that are missing, and holds it: the checks are made again of the folder made,
/// which a parent turned into a link meanwhile may have put into the game.
LibraryResult<> make_mods(const Path& mods, const std::optional<Path>& paks, HeldMods& held) {
    // ~mods is made in the game's Paks folder: the one folder that Stagewright makes there.
    const auto around = nearest_standing_folder(mods.parent_path());
    std::optional<marl::GameChangesPermit> making = around ? permit_mods_changes(*around) : std::nullopt;
    auto made = create_and_hold_folders(mods);
    making.reset();
    if (!made) return io_error_at(mods, made.error());
    held.made_mods = !made->made.empty() && made->made.back().identity == made->folder.identity();
    held.made = std::move(made->made);
    held.folder = std::move(made->folder);
    held.permit = permit_mods_changes(*held.folder);
    MARL_TRY(check_mods_place(mods, paks));
    return confirm_mods(mods, *held.folder);
}

/// Holds ~mods, made where it is missing, and takes its lock: from the install's first change, to the library's list
/// of stages, every other install and uninstall, of any app or uninstaller, is told that one is under way, long before
/// its marker stands.
LibraryResult<> take_mods(const Path& mods, const std::optional<Path>& paks, HeldMods& held) {
    held.stood = is_folder(mods);
    if (held.stood) {
        MARL_TRY(held.folder, hold_mods(mods, paks));
        held.permit = permit_mods_changes(*held.folder);
    } else {
        MARL_TRY(make_mods(mods, paks, held));
    }
    const bool left_over = held.stood && holds_only_leftovers(*held.folder);
    MARL_TRY(held.lock, lock_mods(*held.folder, "installation déjà en cours"));
    // Under the lock, no other install can have put its marker there since.
    held.left_over = left_over && !read_install_marker(*held.folder);
    return {};
}

/// Has `brix` write the registry, then places it and the stages in ~mods, held under its lock.
LibraryResult<Placed> write_and_place(const Path& brix_exe, const GameFiles& files, const Path& mods,
                                      const StageLibrary& library, Delivery delivery, HeldMods& held) {
    std::vector<std::string> ours;
    if (held.stood) {
        MARL_TRY(recover_mods(*held.folder));
        // A damaged marker is refused before the registry and its list are written anew in the library.
        MARL_TRY(read_usable_marker(*held.folder));
        MARL_TRY(claim_library_copies(*held.folder, library));
        ours = claimed_containers(*held.folder);
    }
    // A ~mods that the install made holds no mod for the registry to read.
    const std::optional<Folder> none;
    MARL_TRY(Registry registry,
             write_registry(brix_exe, files, mods, held.stood ? held.folder : none, delivery.speciales, ours, library));
    for (const Path& file : container_files(registry.folder.path(), registry_container_name)) {
        delivery.files.push_back(registry.folder.reach(path_text(file.filename())));
    }
    delivery.sources.push_back(std::move(registry.folder));

    MARL_TRY(recover_mods(*held.folder));
    const size_t count = delivery.speciales.size();
    MARL_TRY(const uint64_t copied, place_in_mods(*held.folder, std::move(delivery), held.made_mods || held.left_over));
    return Placed{count, copied, std::move(registry.journal)};
}

/// Gives the hold that keeps builds out until the install ends.
LibraryResult<BuildsHeld> check_ready(const InstalledGame& game, const GameFiles& files,
                                      const HoldBuilds& hold_builds) {
    if (!game.mods_dir) return unknown_mods_error();
    MARL_TRY(check_mods_place(*game.mods_dir, files.paks));
    MARL_TRY(usmap_matches_build(files.usmap, game.game_build));
    BuildsHeld hold = hold_builds();
    if (!hold) return library_conflict("travail-en-cours", std::string(job_running));
    if (is_game_running()) return library_conflict("jeu-lance", "le jeu tourne : ferme-le avant d'installer");
    return hold;
}

}  // namespace

LibraryResult<Json> install_into_game(const InstalledGame& game, StageLibrary& library, const Path& brix_exe,
                                      const HoldBuilds& hold_builds) {
    MARL_TRY(const auto lock, take_install_lock("installation déjà en cours"));
    MARL_TRY(const GameFiles files, require_game(game));
    MARL_TRY(const BuildsHeld hold, check_ready(game, files, hold_builds));
    const Path& mods = *game.mods_dir;

    // What the library refuses is refused before anything is made or locked in the game, which a refused install
    // leaves as it found it.
    if (const auto ours = refuse_library_as_mods(library, mods, files.paks); !ours) return library_error(ours.error());
    std::vector<File> builds_locked;
    auto built = built_stages(library, game.game_build, mods, builds_locked);
    // Another app's install on this library holds the builds that it copies, and ~mods's lock from its first change.
    if (!built && built.error().code == "travail-en-cours" && mods_lock_held(mods, files.paks)) {
        return library_conflict("installation-en-cours", "installation déjà en cours");
    }
    MARL_TRY(Delivery delivery, std::move(built));
    if (delivery.speciales.size() == 0) {
        return library_conflict("rien-a-installer", "aucune spéciale construite à installer");
    }
    // The list of stages and the registry are written there, and nothing through a link, which may lead into the game.
    if (const auto linked = refuse_linked_work_folders(library); !linked) return library_error(linked.error());
    if (const auto placed = refuse_in_game({install_work_dir(library), registry_dir(library)}, files.paks); !placed) {
        return library_error(placed.error());
    }

    HeldMods held;
    auto installed = [&]() -> LibraryResult<Placed> {
        // From the first write, of the list of stages, every other install and uninstall is told that one is under way.
        MARL_TRY(take_mods(mods, files.paks, held));
        return write_and_place(brix_exe, files, mods, library, std::move(delivery), held);
    }();
    if (!installed) {
        // A ~mods where nothing of ours stands is left as it was found: without our marker and lock file, and without
        // the folders that the install's own calls made, those that still stand at their names.
        if (held.lock) settle_failed_install(*std::move(held.folder), *std::move(held.lock), held.left_over);
        held.folder.reset();
        remove_made_mods_folders(std::move(held.made));
        return std::unexpected(std::move(installed.error()));
    }
    const size_t count = installed->count;
    return Json::object({{"speciales", count}, {"copie", installed->copied}, {"journal", installed->journal}});
}

}  // namespace brix::app

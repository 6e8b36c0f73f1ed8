#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brix-app/library/ids.hpp"
#include "brix-app/library/library_error.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/folder.hpp"

// The stage library on disk: one folder a stage, which exists for as long as its folder does.

namespace brix::app {

using namespace marl;

/// Stagewright's own folder in the user's application data.
[[nodiscard]] Path app_data_dir();
[[nodiscard]] Path default_library_dir();

/// Nothing of ours is written among the game's files, so a library is a folder outside the game, as `brix` writes a
/// stage only there: neither the game's folder, its Paks folder nor any folder under them, by the path, links and ".."
/// resolved, nor by the folders themselves. Judged against `paks`, the game's Paks folder when it is known, and against
/// the game that lies around the library, before anything is made there. The refusal names the library.
[[nodiscard]] TextResult<> check_library_place(const Path& library, const std::optional<Path>& paks);

struct StageLibrary {
    /// What was made of the route set of this version (`route_set_version`).
    struct RouteSummary {
        Json value;
        uint64_t route_set = 0;
    };

    explicit StageLibrary(Path root) : folder(std::move(root)) {}

    const Path folder;
    /// The folder that the start checked at `folder`, held for the app's life (`hold_library`); none where nobody
    /// checked it.
    std::shared_ptr<const Folder> held;
    /// The Paks folder of the game, where the game is known (`--jeu` or Steam): no folder of a stage may be one of the
    /// game's (`refuse_stage_in_game`). Where it is not known, a stage's folders are judged by links only.
    std::optional<Path> game_paks;
    /// What a reader pauses on while another finishes a run cut short (`finish_cut_runs`), which measures its waits on
    /// a steady clock of its own: a test sees the pauses and changes no time.
    Clock* clock = &system_clock();

    /// Held from reading a speciale.json to writing it back, and from finding a stage idle to queueing its job.
    std::mutex change_lock;

    std::mutex route_summaries_lock;
    std::map<std::string, RouteSummary> route_summaries;
};

/// Makes the library's folder where it is missing, and holds it: on Windows neither it nor a folder above it can then
/// be moved.
[[nodiscard]] IoResult<> hold_library(StageLibrary& library);

/// "{folder} : déplacé pendant le travail": the folder at that name is no longer the one that was checked and held.
[[nodiscard]] IoError moved_folder_error(const Path& folder);
/// The reason that an I/O error of ours carries, with the path that its words follow, for the page to word them in its
/// language; none for the system's errors.
[[nodiscard]] Reason reason_of(const IoError& error);

/// Whether `folder`, links followed, leads to the library folder held. What writes the library's files asks it once
/// before it starts: a library moved away, with a link into the game or another folder put at its name or on the way to
/// it, is not written. The error names the library: "{folder} : déplacé pendant le travail".
[[nodiscard]] IoResult<> refuse_moved_library(const Path& folder, const Folder& held);
/// Of `library.folder`, when it is held.
[[nodiscard]] IoResult<> refuse_moved_library(const StageLibrary& library);

/// Where a stage with a valid id keeps its files, whether or not they exist.
struct StageFolder {
    std::string id;
    Path path;

    [[nodiscard]] Path meta_file() const { return path / "speciale.json"; }
    [[nodiscard]] Path plan_file() const { return path / "plan.json"; }
    [[nodiscard]] Path edits_file() const { return path / "retouches.json"; }
    [[nodiscard]] Path route_dir() const { return path / "route"; }
    [[nodiscard]] Path route_file() const { return route_dir() / "route.json"; }
    [[nodiscard]] Path build_dir() const { return path / "construit"; }
};

/// The lock file in the library folder. Whoever writes the library's documents holds it, from reading what it changes
/// to moving the new file into place: another Stagewright on the same library then waits, so that each takes the
/// changes of the other whole rather than a temporary file that the other is writing.
inline constexpr std::string_view library_lock_name = ".brix-verrou";

/// The lock file in a stage's folder, another file than the library's and than `brix`'s own in the route and build
/// folders: the app whose jobs on the stage wait or run holds it for their whole life, so that a stage that one
/// Stagewright routes or builds is busy for every other on the library. Held by an open file, it goes with the app
/// however that ends.
inline constexpr std::string_view stage_lock_name = ".brix-verrou";

/// The stage's lock in its folder held (`hold_stage_folder`), taken without waiting; none while another holds it.
[[nodiscard]] IoResult<std::optional<File>> lock_stage(const StageLibrary& library, const StageFolder& stage);

/// The library's lock file, held until the file is closed; waits while another holds it, a few seconds at most.
[[nodiscard]] LibraryResult<File> lock_library(const StageLibrary& library);

/// `change_lock` and the library's lock file.
struct LibraryChange {
    std::unique_lock<std::mutex> in_process;
    File across_processes;
};
[[nodiscard]] LibraryResult<LibraryChange> begin_library_change(StageLibrary& library);

/// The only ways from an outside id to a path. Both refuse with "speciale-inconnue": a text that is no stage id, and,
/// for the second, a stage without a folder.
[[nodiscard]] LibraryResult<StageFolder> named_stage(const StageLibrary& library, std::string_view id);
[[nodiscard]] LibraryResult<StageFolder> existing_stage(const StageLibrary& library, std::string_view id);

/// Sorted by id; none when the library cannot be listed.
[[nodiscard]] std::vector<StageFolder> list_stages(const StageLibrary& library);

/// speciale.json may hold this many bytes, its plan included.
inline constexpr uint64_t max_meta_bytes = 1 << 20;
/// The object in speciale.json: an empty one when the file is missing, and, for the first, when it cannot be read or
/// holds anything else, which only an answer to show may take. What decides or writes takes the second, the stage's
/// document as `read_stage_document` reads it, which refuses a file that stands but is damaged, cannot be opened as a
/// plain file within `max_meta_bytes` or holds a used field of another type (`damaged_document_error`), or that the
/// system fails to read (a failure of the library): taken for an empty one, it would be written back as the one key
/// that the request sets.
[[nodiscard]] Json speciale_meta_to_show(const StageFolder& stage);
[[nodiscard]] LibraryResult<Json> try_read_speciale_meta(const StageFolder& stage);
/// Where the stage's route.json stands but cannot be opened (`refuse_unopenable_route`) or is no JSON object, its
/// refusal as a damaged document (`damaged_document_error`); nothing otherwise, where the readers of the route say in
/// their own words what else is wrong. Asked once one of them has failed, so that a good route is parsed once.
[[nodiscard]] LibraryResult<> refuse_damaged_route(const StageFolder& stage);
/// The same, of route.json's text as a reader of the route read it, or failed to: its answer rests on that one read.
[[nodiscard]] LibraryResult<> refuse_damaged_route(const StageFolder& stage, const IoResult<std::string>& text);
/// Where the stage's route.json stands but cannot be opened as a plain file within `geo::max_route_json_bytes`
/// (`unopenable_damage`), its refusal as a damaged document; nothing otherwise. A stat, and no read.
[[nodiscard]] LibraryResult<> refuse_unopenable_route(const StageFolder& stage);
/// The version of the stage's route set (`route_set_version`), where its readers can take it: the set whole and its
/// route.json a plain file within its cap. Else refused as `missing_route_error` refuses. A stat, and no read: each
/// tile of the 3D preview asks it.
[[nodiscard]] LibraryResult<uint64_t> readable_route_set(const StageFolder& stage);
/// Creates the stage's folder when it is missing; refuses, as `refuse_unless_folder`, a link or
/// anything else that is no folder at its name. Written in the folder of `hold_stage_folder`.
[[nodiscard]] IoResult<> write_speciale_meta(const StageLibrary& library, const StageFolder& stage, const Json& meta);

/// A stage's speciale.json and plan.json, which a change of its plan writes together, as one switch of this set: cut
/// short anywhere, both stay as they were or both are new, once the set is recovered (`recover_stage_documents`).
/// Every writer of either holds the library's lock, which serves as the set's.
[[nodiscard]] FileSet stage_documents();
/// Both documents replaced in the stage's folder held, as one switch; refuses, as `replace_document`, a folder at
/// either name or at its temporary file's.
[[nodiscard]] LibraryResult<> replace_meta_and_plan(const StageLibrary& library, const StageFolder& stage,
                                                    const Json& meta, std::string_view plan_text);
/// Finishes the switch of both documents that a kill cut short, or takes away what a write that never switched left,
/// their temporary files among them. The caller holds the library's lock.
[[nodiscard]] Result<> recover_stage_documents(const StageLibrary& library, const StageFolder& stage);

/// `try_read_speciale_meta` for a request that writes either document back: a change of both that a kill cut short,
/// in this app or another, is finished first, as the next writer of a set does, so that what the request writes goes
/// over what that switch put in place and no later recovery puts the other document over it. The caller holds the
/// library's lock.
[[nodiscard]] LibraryResult<Json> read_speciale_meta_to_change(const StageLibrary& library, const StageFolder& stage);

/// The stage's folder in the library that the start holds (where none is held, in the folder at the library's name
/// now), the folder at the stage's name itself, not a link: what a request writes there lands in the library that was
/// checked, even when the library's name is swapped for a link or another folder during the request. Made first where
/// `make` is set and it is missing. Named `stage.path` in messages.
[[nodiscard]] IoResult<Folder> hold_stage_folder(const StageLibrary& library, const StageFolder& stage,
                                                 bool make = false);

/// A folder at the name of a document of ours (speciale.json, plan.json, retouches.json, the install's list of stages),
/// which the system reads as no file and no rename replaces: refused in our own words, naming it, before the system is
/// asked. `replace_document` looks at the document's temporary file too.
[[nodiscard]] IoResult<> refuse_folder_at(const Path& document);
/// `replace_file`, where a folder at the document's name or at its temporary file's is refused as `refuse_folder_at`.
[[nodiscard]] IoResult<> replace_document(const Path& document, std::string_view text);
/// The same, of the document `name` in `folder`.
[[nodiscard]] IoResult<> replace_document(const Folder& folder, std::string_view name, std::string_view text);

/// A folder of the library that is a link may lead anywhere, into the game's own folders too: Stagewright writes, locks
/// and clears nothing through one. Nor does it take a file, a pipe or a device at a folder's name for no folder at all.
/// The error names what stands there; a missing folder is none.
[[nodiscard]] IoResult<> refuse_unless_folder(const Path& folder);
/// `refuse_unless_folder` for the stage's folder, then its route and build folders, where its jobs write.
[[nodiscard]] IoResult<> refuse_linked_folders(const StageFolder& stage);
/// `refuse_unless_folder` for a job's output folder and the stage folder that holds it, as they stand when its `brix`
/// starts or its leftovers are cleared: a link may have come there since the job was queued.
[[nodiscard]] IoResult<> refuse_linked_output(const Path& folder);

/// The folder at `path`, whose parent `parent` holds, itself held, and made there first when nothing stands at its
/// name: the make fails on anything that stands there, a link above all, and the hold is of the folder at the name,
/// never of what a link there leads to. What is written through the hold then lands in that folder, whatever another
/// program puts at the name meanwhile. A folder just made holds nothing and lies on its parent's mount: one that does
/// not took its place, and is refused as moved. A link or a file at the name is refused in the words of
/// `refuse_unless_folder`.
struct HeldFolder {
    Folder folder;
    std::optional<MadeFolder> made;  ///< where this call made it
};
[[nodiscard]] IoResult<HeldFolder> make_or_hold_folder(const Folder& parent, const Path& path);
/// Whether the held `folder` lies on the mount of the held `around`, as the system tells it for the holds themselves,
/// not for their names: a folder made in `around` does, unless one was mounted at its name before it was held. True
/// where the system tells no mounts.
[[nodiscard]] bool on_mount_of(const Folder& folder, const Folder& around);

/// A job's output folder and the stage folder around it, of those that stand, held for as long as its `brix` runs: on
/// Windows neither, nor a folder above them, can then be moved, so the name that `brix` finds its folder by leads to
/// the one that was checked. With the set that `brix` writes there as it stood then.
struct OutputFolders {
    std::optional<Folder> stage;
    std::optional<Folder> output;
    uint64_t set_before = 0;         ///< `set_identity` in `output`
    std::optional<MadeFolder> made;  ///< `output`, where it was made for the job (`make_output_folder`)
};
[[nodiscard]] OutputFolders output_folders(const Path& folder, const FileSet& set);
/// Where the stage folder is held and the output folder did not stand in it: made there and held, as `brix` would make
/// it, so that `brix` is handed the folder made like one that stood, and not a name at which another program may put a
/// link, or another folder, before `brix` makes it. Nothing where the output folder is held or the stage folder is not.
[[nodiscard]] IoResult<> make_output_folder(const Path& folder, OutputFolders& held);
/// Once `held` holds them, before anything is made in them or `brix` is handed them: the folders at the names are
/// still the ones held, and, where `paks` names the game's Paks folder, none is one of the game's. A folder of the game
/// mounted at a name between the job's look at the names and the hold, or as the folder was made, would be the one
/// held.
[[nodiscard]] IoResult<> refuse_foreign_held(const Path& folder, const OutputFolders& held,
                                             const std::optional<Path>& paks);
/// Once the job's `brix` has ended, `refuse_linked_output`, and the folders held when it started stand still at their
/// names. Where a folder can be moved while it is held, one swapped after the job's own check for a link or another
/// folder took what `brix` wrote elsewhere. The error names what was swapped.
[[nodiscard]] IoResult<> refuse_changed_output(const Path& folder, const OutputFolders& held);
/// Once a `brix` that writes `set` into `folder` has ended well: the set stands whole in the folder held when it
/// started (or, when none stood then, in the one at the name now), and is another than then. Else `brix` wrote it
/// elsewhere, through a name swapped and put back while it ran, and the error says that the folder was moved.
[[nodiscard]] IoResult<> refuse_unwritten_set(const Path& folder, const OutputFolders& held, const FileSet& set);

/// The first of `folders` that is, by identity, one of the game's folders or lies in one, where `paks` is the game's
/// Paks folder: a folder mounted there, which no link rule sees, would take what Stagewright or its `brix` writes among
/// the game's files. Refused, naming it, as the start refuses such a library.
[[nodiscard]] IoResult<> refuse_in_game(std::initializer_list<Path> folders, const Path& paks);
/// What each writer into a stage's folders asks first, the app's requests, jobs and clean-ups alike: no folder of the
/// stage is a link (`refuse_linked_folders`), nor, where the game is known, one of the game's (`refuse_in_game`), which
/// it may have become at any time since the start.
[[nodiscard]] IoResult<> refuse_foreign_folders(const StageLibrary& library, const StageFolder& stage);

/// The first folder of the library that ~mods at `mods` is, by identity (by a link or a mount either way round), or
/// that lies in the game where `paks` is known (`refuse_in_game`): the library's, the install's own, and each stage's
/// with its route's and build's. Refused as in the game, naming it: what an install or uninstall makes, locks or
/// removes in ~mods would be made, locked or removed there.
[[nodiscard]] IoResult<> refuse_library_as_mods(const StageLibrary& library, const Path& mods,
                                                const std::optional<Path>& paks);

/// The install's own folder in the library, which holds the list of stages it gives the registry, and the folder where
/// the registry is written.
[[nodiscard]] Path install_work_dir(const StageLibrary& library);
[[nodiscard]] Path registry_dir(const StageLibrary& library);
/// `refuse_unless_folder` for both, where the install writes.
[[nodiscard]] IoResult<> refuse_linked_work_folders(const StageLibrary& library);
/// Both held, in the library held since the start, each made where it is missing as `make_or_hold_folder` makes it:
/// the install folder as `stage` and the registry's as `output`, with `set` as it stands there. Refused as
/// `refuse_foreign_held` refuses.
[[nodiscard]] IoResult<OutputFolders> hold_work_folders(const StageLibrary& library, const FileSet& set);

/// Makes a new stage's folder with its first documents, whole or not at all: they are written into a folder whose name
/// is no stage id, ".{id}.tmp", which then takes the stage's name in one rename. So a creation cut short leaves no
/// stage, but a folder that `remove_unfinished_stages` clears. The caller holds the library's lock, and nothing stands
/// at the stage's name.
[[nodiscard]] IoResult<> create_stage_folder(const StageLibrary& library, const StageFolder& stage, const Json& meta,
                                             std::string_view plan_text);

/// Removes what creations cut short left in the library: the folders of `create_stage_folder`, and the stage folders
/// that hold nothing but the temporary file of a first speciale.json, as a creation of an earlier version left them.
/// The caller holds the library's lock.
[[nodiscard]] IoResult<> remove_unfinished_stages(const StageLibrary& library);

inline constexpr size_t max_meta_text_chars = 120;
/// A text fit to show as a name: trimmed, 1 to 120 characters, none of them a control character.
[[nodiscard]] std::optional<std::string_view> meta_text(const Json& value);

/// A path as a JSON text, or null.
[[nodiscard]] Json path_json(const std::optional<Path>& path);

/// What is wrong with a damaged document, in our words, and by the code that the page words them by.
struct DocumentDamage {
    std::string text;
    Reason reason;
};
/// Of a JSON document that does not parse, by where it goes wrong: "vide", or "JSON invalide ligne {l}, colonne {c}".
[[nodiscard]] DocumentDamage json_damage(std::string_view text, const JsonError& error);
/// Of one that parses but is no object: "pas un objet JSON".
[[nodiscard]] DocumentDamage not_an_object();
/// Of a document that stands at `document` but cannot be opened as a plain file of at most `max_bytes`, each naming
/// its path: a link, which is not followed ("lien-fichier"), anything else that is no plain file, a folder or a pipe
/// ("pas-fichier"), or a file over the cap ("trop-gros"). None where such a file stands, or nothing does. These are
/// states of the user's folder, which wait for the user, not failures of the system.
[[nodiscard]] std::optional<DocumentDamage> unopenable_damage(const Path& document, uint64_t max_bytes);
/// The damage as it is said after `name`, which names the file: where the damage begins with that same path, the
/// words that follow it, so that a refusal names the file once, and the page's words for it too.
[[nodiscard]] DocumentDamage after_name(std::string_view name, DocumentDamage damage);
/// A document of ours that stands but is damaged: `name` and what is wrong with it, "{name} illisible : {detail}", with
/// both as arguments. A conflict, since the file waits for the user: nothing is written over it.
[[nodiscard]] LibraryFailure damaged_document_error(std::string_view name, DocumentDamage damage);

[[nodiscard]] LibraryFailure library_error(const IoError& error);
/// `library_error` for a request on one stage: a link, or something else than a folder, at the stage's folder or at its
/// route or build folder is a state of the user's folder that waits for the user, as a damaged document is, and is
/// refused as a conflict with its reason.
[[nodiscard]] LibraryFailure stage_library_error(const StageFolder& stage, const IoError& error);
[[nodiscard]] LibraryFailure unknown_speciale_error();
/// The refusal of a request that needs the stage's route where none can be read: its route.json's as a damaged
/// document where one stands that cannot be opened (`refuse_unopenable_route`), else "route-absente", as for a route
/// not there yet or whose switch was cut short.
[[nodiscard]] LibraryFailure missing_route_error(const StageFolder& stage);
/// How many times a reader of the stage's route reads it, where the route set changes while it does, before it
/// takes the route for one still being written (`missing_route_error`).
inline constexpr uint32_t route_reads = 3;
/// Where a reader of the stage's route failed on its `read`th read, begun on the route set `route_set`: true where the
/// set has changed since, so that what failed may be of two routes, and the one that stands now is to be read in its
/// turn; false where it stayed as it was, and the failure is of that route. Refused as `missing_route_error` refuses
/// where the set is not whole now, or changed under each of `route_reads` reads.
[[nodiscard]] LibraryResult<bool> changed_under_the_read(const StageFolder& stage, uint64_t route_set, uint32_t read);
/// The refusal of a route.json that stands, parses as an object and stayed as it was while a reader of the route read
/// it, and yet that the reader could not make its answer of: `words`, the reader's own, say why. A damaged document,
/// "route.json illisible : {words}" with the reason "route-inutilisable", since it waits for the user as a cut one
/// does: no fault of the app.
[[nodiscard]] LibraryFailure unusable_route_error(std::string_view words);
/// "un travail est déjà en cours pour cette spéciale".
[[nodiscard]] LibraryFailure busy_stage_error();

}  // namespace brix::app

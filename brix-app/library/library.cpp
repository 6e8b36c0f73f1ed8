#include "brix-app/library/library.hpp"

#include <algorithm>

#include "brix-app/library/documents.hpp"
#include "brix-app/library/reasons.hpp"
#include "brix-app/library/set_version.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-base/platform/mounts.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/route/folder_reader.hpp"
#include "marl-iostore/game_folder.hpp"

namespace brix::app {
namespace {

/// A writer holds the library's lock for a few milliseconds: a longer wait is for a program that is stuck.
constexpr double max_library_wait_s = 10;
constexpr double library_lock_pause_s = 0.005;

DocumentDamage as_damage(Said said) { return {std::move(said.text), std::move(said.reason)}; }

IoResult<> moved_error(const Path& folder) { return std::unexpected(moved_folder_error(folder)); }

Path user_data_root() {
    if (const auto folder = environment_path("LOCALAPPDATA")) return *folder;
    if (const auto folder = environment_path("XDG_DATA_HOME")) return *folder;
    if (const auto home = environment_path("HOME")) return *home / ".local" / "share";
    return ".";
}

}  // namespace

Reason reason_of(const IoError& error) {
    // The reason comes with the error, and the path is what its words follow: a path that another one now follows,
    // as in "{folder} : {path} : pas un dossier", is said as one.
    const auto after_path = [&](std::string_view code, std::string_view words) -> Reason {
        if (const auto path = strip_suffix(error.message, words)) return {code, {std::string(*path)}};
        return {};
    };
    if (error.code.category() == reason_category()) {
        const ReasonWords& words = words_of(static_cast<OwnReason>(error.code.value()));
        if (!words.pattern.starts_with("{}")) return {};
        return after_path(words.code, words.pattern.substr(2));
    }
    if (error.code == marl::OwnError::not_a_plain_file) {
        return after_path(words_of(OwnReason::not_a_file).code, format(" : {}", marl::not_a_plain_file_words));
    }
    if (error.code == marl::OwnError::folder_in_the_way) {
        return after_path(words_of(OwnReason::not_a_file).code, format(" : {}", marl::folder_in_the_way_words));
    }
    return {};
}

IoError moved_folder_error(const Path& folder) { return reason_error(OwnReason::moved, folder); }

Path app_data_dir() { return user_data_root() / "Stagewright"; }

Path default_library_dir() { return app_data_dir() / "speciales"; }

TextResult<> check_library_place(const Path& library, const std::optional<Path>& paks) {
    using marl::iostore::GamePlace;
    Path existing = resolve_path(library).value_or(library);
    while (!is_folder(existing) && existing.has_relative_path()) existing = existing.parent_path();
    const auto around = marl::iostore::paks_folder_around(existing.empty() ? Path(".") : existing);
    for (const std::optional<Path>& game : {paks, around.value_or(std::nullopt)}) {
        if (!game || !is_folder(*game)) continue;
        if (marl::iostore::check_outside_game(library, *game, {library, ""}) &&
            marl::iostore::game_place_by_identity(library, *game) == GamePlace::outside) {
            continue;
        }
        return refuse("{} est dans le dossier du jeu : la bibliothèque se met hors du jeu", path_text(library));
    }
    // Nor may it hold the game's folder, which it would take for one of its stages.
    for (const std::optional<Path>& game : {paks, around.value_or(std::nullopt)}) {
        const auto game_folder = game ? marl::iostore::game_folder_around(*game) : Result<std::optional<Path>>();
        if (!game_folder || !*game_folder) continue;
        const auto holder = file_info((*game_folder)->parent_path());
        const auto folder = file_info(library);
        if (holder && folder && holder->identity == folder->identity) {
            return refuse("{} contient le dossier du jeu : la bibliothèque se met hors du jeu", path_text(library));
        }
    }
    return {};
}

IoResult<> hold_library(StageLibrary& library) {
    MARL_TRY(create_folders(library.folder));
    MARL_TRY(Folder held, Folder::open(library.folder));
    library.held = std::make_shared<const Folder>(std::move(held));
    return {};
}

IoResult<> refuse_moved_library(const Path& folder, const Folder& held) {
    const auto now = file_info(folder);
    const auto identity = held.identity();
    if (now && identity && now->kind == FileKind::Folder && now->identity == *identity) return {};
    return moved_error(folder);
}

IoResult<> refuse_moved_library(const StageLibrary& library) {
    return library.held ? refuse_moved_library(library.folder, *library.held) : IoResult<>();
}

LibraryResult<File> lock_library(const StageLibrary& library) {
    if (!library.held) {
        if (const auto made = create_folders(library.folder); !made) return library_error(made.error());
    }
    for (const Stopwatch waited;; system_clock().wait(library_lock_pause_s)) {
        auto lock = library.held ? lock_folder(*library.held, library_lock_name)
                                 : lock_folder(library.folder, library_lock_name);
        if (!lock) return library_error(lock.error());
        if (*lock) return **std::move(lock);
        if (waited.seconds() > max_library_wait_s) {
            return library_conflict("bibliotheque", "bibliothèque : un autre programme y écrit et ne finit pas",
                                    {"un autre programme y écrit et ne finit pas"});
        }
    }
}

LibraryResult<LibraryChange> begin_library_change(StageLibrary& library) {
    std::unique_lock in_process(library.change_lock);
    MARL_TRY(File across_processes, lock_library(library));
    return LibraryChange{std::move(in_process), std::move(across_processes)};
}

LibraryResult<StageFolder> named_stage(const StageLibrary& library, std::string_view id) {
    if (!is_speciale_id(id)) return unknown_speciale_error();
    return StageFolder{std::string(id), library.folder / to_path(id)};
}

LibraryResult<StageFolder> existing_stage(const StageLibrary& library, std::string_view id) {
    MARL_TRY(StageFolder stage, named_stage(library, id));
    if (!is_folder(stage.path)) return unknown_speciale_error();
    return stage;
}

std::vector<StageFolder> list_stages(const StageLibrary& library) {
    std::vector<StageFolder> stages;
    for (const Path& entry : list_folder(library.folder).value_or(std::vector<Path>())) {
        if (auto stage = existing_stage(library, path_text(entry.filename()))) stages.push_back(*std::move(stage));
    }
    return stages;
}

Json speciale_meta_to_show(const StageFolder& stage) { return try_read_speciale_meta(stage).value_or(Json::object()); }

LibraryResult<Json> try_read_speciale_meta(const StageFolder& stage) {
    MARL_TRY(auto meta, read_stage_document(stage, meta_document));
    return meta ? *std::move(meta) : Json::object();
}

LibraryResult<> refuse_damaged_route(const StageFolder& stage) {
    const auto route = read_stage_document(stage, route_document);
    // What the system fails at, the readers of the route say in their own words.
    if (!route && route.error().code == "document-illisible") return std::unexpected(route.error());
    return {};
}

LibraryResult<> refuse_damaged_route(const StageFolder& stage, const IoResult<std::string>& text) {
    if (!text) {
        // What the system fails at, the readers of the route say in their own words.
        if (auto damage = unopenable_damage(stage.route_file(), geo::max_route_json_bytes)) {
            return damaged_document_error(route_document.name, *std::move(damage));
        }
        return {};
    }
    MARL_TRY(stage_document_in(route_document, *text));
    return {};
}

LibraryResult<> refuse_unopenable_route(const StageFolder& stage) {
    if (auto damage = unopenable_damage(stage.route_file(), geo::max_route_json_bytes)) {
        return damaged_document_error("route.json", *std::move(damage));
    }
    return {};
}

LibraryResult<uint64_t> readable_route_set(const StageFolder& stage) {
    const auto version = route_set_version(stage);
    if (!version) return missing_route_error(stage);
    MARL_TRY(refuse_unopenable_route(stage));
    return *version;
}

IoResult<> write_speciale_meta(const StageLibrary& library, const StageFolder& stage, const Json& meta) {
    MARL_TRY(refuse_unless_folder(stage.path));
    MARL_TRY(const Folder folder, hold_stage_folder(library, stage, true));
    return replace_document(folder, "speciale.json", meta.pretty_text());
}

namespace {

/// The library held since the start, or, where nobody holds it, the folder at its name now.
IoResult<Folder> library_folder(const StageLibrary& library) {
    if (library.held) return library.held->duplicate();
    return open_folder_itself(library.folder);
}

/// What stands at `folder` where a folder of ours must, in our words.
IoError not_a_folder(const Path& folder, FileKind kind) {
    return reason_error(kind == FileKind::Link ? OwnReason::linked_folder : OwnReason::not_a_folder, folder);
}

}  // namespace

IoResult<Folder> hold_stage_folder(const StageLibrary& library, const StageFolder& stage, bool make) {
    MARL_TRY(const Folder held, library_folder(library));
    const std::string name = path_text(stage.path.filename());
    if (make) MARL_TRY(held.create_folder(name));
    auto folder = held.open_folder(name);
    if (!folder) {
        // A link or a file put at the stage's name since the request's checks is refused in their words.
        const auto info = held.info(name);
        if (info && info->kind != FileKind::Folder) return std::unexpected(not_a_folder(stage.path, info->kind));
        return std::unexpected(folder.error());
    }
    return std::move(*folder).named(stage.path);
}

IoResult<std::optional<File>> lock_stage(const StageLibrary& library, const StageFolder& stage) {
    MARL_TRY(const Folder folder, hold_stage_folder(library, stage));
    return lock_folder(folder, stage_lock_name);
}

namespace {

IoResult<> folder_in_the_way_at(const Path& document, const IoResult<FileInfo>& info) {
    if (!info || info->kind != FileKind::Folder) return {};
    return std::unexpected(named(document, folder_in_the_way()));
}

}  // namespace

IoResult<> refuse_folder_at(const Path& document) { return folder_in_the_way_at(document, link_info(document)); }

IoResult<> replace_document(const Path& document, std::string_view text) {
    auto refused = refuse_folder_at(document);
    if (refused) refused = refuse_folder_at(with_suffix(document, ".tmp"));
    if (!refused) refused.error().writing = true;
    if (!refused) return refused;
    return replace_file(document, text);
}

IoResult<> replace_document(const Folder& folder, std::string_view name, std::string_view text) {
    for (const std::string& at : {std::string(name), std::string(name) + ".tmp"}) {
        if (auto refused = folder_in_the_way_at(folder / at, folder.info(at)); !refused) {
            refused.error().writing = true;
            return refused;
        }
    }
    return replace_file(folder, name, text);
}

FileSet stage_documents() {
    // A document's temporary file is the one that `replace_document` writes, so that the recovery takes away what a
    // cut replacement of one of them left too.
    return {"speciale", {{"plan.json", "plan.json.tmp"}, {"speciale.json", "speciale.json.tmp"}}, {}};
}

namespace {

/// The stage's folder held, refusing, as `replace_document`, a folder at either document's name or at its temporary
/// file's.
IoResult<Folder> hold_stage_documents(const StageLibrary& library, const StageFolder& stage) {
    MARL_TRY(Folder folder, hold_stage_folder(library, stage));
    for (const SetMember& member : stage_documents().members) {
        for (const std::string& name : {member.name, member.temporary}) {
            if (auto refused = folder_in_the_way_at(folder / name, folder.info(name)); !refused) {
                refused.error().writing = true;
                return std::unexpected(refused.error());
            }
        }
    }
    return folder;
}

}  // namespace

LibraryResult<> replace_meta_and_plan(const StageLibrary& library, const StageFolder& stage, const Json& meta,
                                      std::string_view plan_text) {
    const auto held = hold_stage_documents(library, stage);
    if (!held) return library_error(held.error());
    const auto switched = [&]() -> Result<> {
        MARL_TRY(SetReplacement change, begin_replacement(*held, stage_documents()));
        MARL_TRY(change.write("plan.json", plan_text));
        MARL_TRY(change.write("speciale.json", meta.pretty_text()));
        return std::move(change).switch_set(SetReplacement::UnwrittenMembers::Keep);
    }();
    if (switched) return {};
    if (const auto* io = switched.error().as<IoError>()) return library_error(*io);
    return detailed_library_failure("bibliotheque", "bibliothèque", switched.error().text());
}

Result<> recover_stage_documents(const StageLibrary& library, const StageFolder& stage) {
    MARL_TRY(const Folder folder, hold_stage_documents(library, stage));
    return recover_file_set(folder, stage_documents());
}

LibraryResult<Json> read_speciale_meta_to_change(const StageLibrary& library, const StageFolder& stage) {
    // Only where a write left something: a recovery of nothing still removes, which a read-only library refuses.
    const auto left = set_temporary_names(stage_documents());
    const bool cut =
        std::ranges::any_of(left, [&](const std::string& name) { return link_info(stage.path / name).has_value(); });
    if (const auto settled = cut ? recover_stage_documents(library, stage) : Result<>{}; !settled) {
        const auto* io = settled.error().as<IoError>();
        // A stage that has no folder yet has no switch either.
        if (!io) return detailed_library_failure("bibliotheque", "bibliothèque", settled.error().text());
        if (!io->not_found()) return library_error(*io);
    }
    return try_read_speciale_meta(stage);
}

IoResult<> refuse_unless_folder(const Path& folder) {
    const auto info = link_info(folder);
    if (!info || info->kind == FileKind::Folder) return {};
    return std::unexpected(not_a_folder(folder, info->kind));
}

IoResult<> refuse_linked_folders(const StageFolder& stage) {
    MARL_TRY(refuse_unless_folder(stage.path));
    MARL_TRY(refuse_unless_folder(stage.route_dir()));
    return refuse_unless_folder(stage.build_dir());
}

IoResult<> refuse_linked_output(const Path& folder) {
    MARL_TRY(refuse_unless_folder(folder.parent_path()));
    return refuse_unless_folder(folder);
}

namespace {

/// The folder at the name itself, held; none when no folder stands there.
std::optional<Folder> hold_folder(const Path& folder) {
    const auto info = link_info(folder);
    if (!info || info->kind != FileKind::Folder) return std::nullopt;
    auto held = Folder::open(folder);
    if (!held || held->identity().value_or(std::array<uint64_t, 2>()) != info->identity) return std::nullopt;
    return *std::move(held);
}

IoResult<> refuse_moved_folder(const Path& folder, const std::optional<Folder>& held) {
    MARL_TRY(refuse_unless_folder(folder));
    const auto info = link_info(folder);
    if (!held || (info && held->identity() == info->identity)) return {};
    return moved_error(folder);
}

}  // namespace

IoResult<HeldFolder> make_or_hold_folder(const Folder& parent, const Path& path) {
    const std::string name = path_text(path.filename());
    MARL_TRY(const bool made, parent.create_folder(name));
    auto folder = parent.open_folder(name);
    if (!folder) {
        const auto info = parent.info(name);
        if (info && info->kind != FileKind::Folder) return std::unexpected(not_a_folder(path, info->kind));
        return std::unexpected(folder.error());
    }
    HeldFolder held{std::move(*folder).named(path)};
    if (!made) return held;
    MARL_TRY(const auto identity, held.folder.identity());
    MARL_TRY(const auto names, held.folder.list());
    if (!names.empty() || !on_mount_of(held.folder, parent)) return std::unexpected(moved_folder_error(path));
    MARL_TRY(Folder around, parent.duplicate());
    held.made = MadeFolder{std::move(around), name, identity};
    return held;
}

bool on_mount_of(const Folder& folder, const Folder& around) {
    // The descriptors' names lead to the very folders held, on the mounts they were opened on.
    return mount_id(folder.reach("")) == mount_id(around.reach(""));
}

OutputFolders output_folders(const Path& folder, const FileSet& set) {
    OutputFolders held{hold_folder(folder.parent_path())};
    if (!held.stage) return held;
    // The one in the stage folder held, whatever the names lead to by then.
    if (auto output = held.stage->open_folder(path_text(folder.filename()))) {
        held.output = *std::move(output);
        held.set_before = set_identity(*held.output, set);
    }
    return held;
}

IoResult<> make_output_folder(const Path& folder, OutputFolders& held) {
    if (!held.stage || held.output) return {};
    MARL_TRY(HeldFolder made, make_or_hold_folder(*held.stage, folder));
    held.output = std::move(made.folder);
    held.made = std::move(made.made);
    return {};
}

IoResult<> refuse_changed_output(const Path& folder, const OutputFolders& held) {
    MARL_TRY(refuse_moved_folder(folder.parent_path(), held.stage));
    return refuse_moved_folder(folder, held.output);
}

IoResult<> refuse_foreign_held(const Path& folder, const OutputFolders& held, const std::optional<Path>& paks) {
    // Judged by the names, then the names found to lead to what is held: so it is the held folders that were judged.
    if (paks) MARL_TRY(refuse_in_game({folder.parent_path(), folder}, *paks));
    return refuse_changed_output(folder, held);
}

IoResult<> refuse_unwritten_set(const Path& folder, const OutputFolders& held, const FileSet& set) {
    if (held.output) {
        // Each run renames new files into place, so a set that it wrote here is another than before.
        if (file_set_state(*held.output, set) == SetState::Whole &&
            set_identity(*held.output, set) != held.set_before) {
            return {};
        }
        return moved_error(folder);
    }
    const std::optional<Folder> made = hold_folder(folder);
    if (made && file_set_state(*made, set) == SetState::Whole) return {};
    return moved_error(folder);
}

IoResult<> refuse_in_game(std::initializer_list<Path> folders, const Path& paks) {
    for (const Path& folder : folders) {
        if (marl::iostore::game_place_by_identity(folder, paks) == marl::iostore::GamePlace::outside) continue;
        return std::unexpected(reason_error(OwnReason::in_the_game, folder));
    }
    return {};
}

IoResult<> refuse_foreign_folders(const StageLibrary& library, const StageFolder& stage) {
    MARL_TRY(refuse_linked_folders(stage));
    if (!library.game_paks) return {};
    return refuse_in_game({stage.path, stage.route_dir(), stage.build_dir()}, *library.game_paks);
}

IoResult<> refuse_library_as_mods(const StageLibrary& library, const Path& mods, const std::optional<Path>& paks) {
    std::vector<Path> folders = {library.folder, install_work_dir(library), registry_dir(library)};
    for (const StageFolder& stage : list_stages(library)) {
        folders.insert(folders.end(), {stage.path, stage.route_dir(), stage.build_dir()});
    }
    const auto in_mods = file_info(mods);
    for (const Path& folder : folders) {
        const auto info = file_info(folder);
        if (!info) continue;
        if (in_mods && info->identity == in_mods->identity) {
            return std::unexpected(reason_error(OwnReason::in_the_game, folder));
        }
        if (paks) MARL_TRY(refuse_in_game({folder}, *paks));
    }
    return {};
}

Path install_work_dir(const StageLibrary& library) { return library.folder / ".jeu"; }
Path registry_dir(const StageLibrary& library) { return install_work_dir(library) / "registre"; }

IoResult<> refuse_linked_work_folders(const StageLibrary& library) {
    MARL_TRY(refuse_unless_folder(install_work_dir(library)));
    return refuse_unless_folder(registry_dir(library));
}

IoResult<OutputFolders> hold_work_folders(const StageLibrary& library, const FileSet& set) {
    MARL_TRY(const Folder held_library, library_folder(library));
    const Path registry = registry_dir(library);
    MARL_TRY(HeldFolder work, make_or_hold_folder(held_library, registry.parent_path()));
    OutputFolders held{.stage = std::move(work.folder)};
    // Each judged before anything is made in it.
    MARL_TRY(refuse_foreign_held(registry, held, library.game_paks));
    MARL_TRY(HeldFolder made, make_or_hold_folder(*held.stage, registry));
    held.output = std::move(made.folder);
    MARL_TRY(refuse_foreign_held(registry, held, library.game_paks));
    held.set_before = set_identity(*held.output, set);
    return held;
}

namespace {

constexpr std::string_view unfinished_suffix = ".tmp";

StageFolder unfinished_stage(const StageLibrary& library, std::string_view id) {
    return {std::string(id), library.folder / to_path(format(".{}{}", id, unfinished_suffix))};
}

/// The id of a folder that `create_stage_folder` left, or nothing for any other name.
std::optional<std::string_view> unfinished_id(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(unfinished_suffix)) return std::nullopt;
    const std::string_view id = name.substr(1, name.size() - 1 - unfinished_suffix.size());
    if (!is_speciale_id(id)) return std::nullopt;
    return id;
}

bool is_real_folder(const Path& path) {
    const auto info = link_info(path);
    return info && info->kind == FileKind::Folder;
}

/// The documents that a creation writes into its unfinished folder, with their temporary files.
constexpr std::string_view creation_files[] = {"speciale.json", "speciale.json.tmp", "plan.json", "plan.json.tmp"};

/// Removes what stands at `name` in the library when a creation may have left it: a file or a link itself, or a
/// folder's files that a creation writes, then the folder once empty. Anything else in the folder, a folder mounted
/// there above all, is no creation's: it stays, and so does the folder, which the error names.
IoResult<> remove_unfinished_folder(const Folder& library, std::string_view name) {
    const auto info = library.info(name);
    if (!info) return info.error().not_found() ? IoResult<>() : std::unexpected(info.error());
    if (info->kind != FileKind::Folder) return library.remove(name);
    {
        MARL_TRY(const Folder folder, library.open_folder(name));
        for (const std::string_view file : creation_files) {
            const auto document = folder.info(file);
            if (document && document->kind == FileKind::File) MARL_TRY(folder.remove(file));
        }
    }  // let go of before its removal, which Windows refuses for a folder held open
    return library.remove_empty_folder(name);
}

bool holds_only(const Path& folder, const Path& file) {
    const auto entries = list_folder(folder);
    return entries && entries->size() == 1 && entries->front() == file;
}

}  // namespace

IoResult<> create_stage_folder(const StageLibrary& library, const StageFolder& stage, const Json& meta,
                               std::string_view plan_text) {
    const StageFolder unfinished = unfinished_stage(library, stage.id);
    // What stands at the unfinished folder's name is cleared first: never a folder of the game mounted there.
    if (library.game_paks) MARL_TRY(refuse_in_game({unfinished.path}, *library.game_paks));
    // In the library held since the start, whatever its name leads to meanwhile.
    MARL_TRY(const Folder held, library_folder(library));
    const std::string name = path_text(unfinished.path.filename());
    const auto made = [&]() -> IoResult<> {
        MARL_TRY(remove_unfinished_folder(held, name));
        {
            MARL_TRY(const Folder folder, hold_stage_folder(library, unfinished, true));
            MARL_TRY(replace_document(folder, "speciale.json", meta.pretty_text()));
            MARL_TRY(replace_document(folder, "plan.json", plan_text));
            MARL_TRY(folder.flush());
        }  // let go of before its rename, which Windows refuses for a folder held open
        return held.rename(name, stage.id);
    }();
    if (!made) {
        std::ignore = remove_unfinished_folder(held, name);
        return made;
    }
    // A crash before the rename is on the disk leaves the unfinished folder, which the start clears.
    std::ignore = held.flush();
    return {};
}

IoResult<> remove_unfinished_stages(const StageLibrary& library) {
    MARL_TRY(const auto entries, list_folder(library.folder));
    MARL_TRY(const Folder held, library_folder(library));
    IoResult<> removed;
    for (const Path& entry : entries) {
        const std::string name = path_text(entry.filename());
        const bool meta_never_written =
            is_speciale_id(name) && holds_only(entry, with_suffix(entry / "speciale.json", unfinished_suffix));
        if (!(unfinished_id(name) || meta_never_written) || !is_real_folder(entry)) continue;
        // A folder of the game mounted at such a name holds the game's files.
        if (library.game_paks && !refuse_in_game({entry}, *library.game_paks)) continue;
        if (auto one = remove_unfinished_folder(held, name); !one && removed) removed = std::move(one);
    }
    return removed;
}

std::optional<std::string_view> meta_text(const Json& value) {
    const std::string_view text = trim(value.as_string().value_or(""));
    const std::u32string characters = code_points(text);
    if (text.empty() || characters.size() > max_meta_text_chars || std::ranges::any_of(characters, is_control)) {
        return std::nullopt;
    }
    return text;
}

Json path_json(const std::optional<Path>& path) { return path ? Json(utf8_lossy(path_text(*path))) : Json(); }

DocumentDamage json_damage(std::string_view text, const JsonError& error) {
    if (trim(text).empty()) return as_damage(say(OwnReason::empty));
    const std::string line = std::to_string(error.line);
    const std::string column = std::to_string(error.column);
    return as_damage(say(OwnReason::invalid_json, {line, column}));
}

DocumentDamage not_an_object() { return as_damage(say(OwnReason::not_an_object)); }

std::optional<DocumentDamage> unopenable_damage(const Path& document, uint64_t max_bytes) {
    const auto info = link_info(document);
    if (!info) return std::nullopt;
    const std::string path = path_text(document);
    if (info->kind == FileKind::Link) return as_damage(say(OwnReason::linked_file, {path}));
    if (info->kind != FileKind::File) return as_damage(say(OwnReason::not_a_file, {path}));
    if (info->size <= max_bytes) return std::nullopt;
    return as_damage(say(OwnReason::too_large, {path, std::to_string(info->size), std::to_string(max_bytes)}));
}

namespace {

/// The reasons that begin with the path of the file that they are about, and the same words without it.
constexpr std::pair<OwnReason, OwnReason> said_after_name[] = {
    {OwnReason::linked_file, OwnReason::linked_document},
    {OwnReason::not_a_file, OwnReason::not_plain_document},
    {OwnReason::too_large, OwnReason::document_too_large},
};

}  // namespace

DocumentDamage after_name(std::string_view name, DocumentDamage damage) {
    const std::vector<std::string>& args = damage.reason.args;
    if (args.empty() || args.front() != name) return damage;
    for (const auto& [named, unnamed] : said_after_name) {
        if (words_of(named).code != damage.reason.code) continue;
        return as_damage(say(unnamed, std::vector<std::string>(args.begin() + 1, args.end())));
    }
    return damage;
}

LibraryFailure damaged_document_error(std::string_view name, DocumentDamage given) {
    DocumentDamage damage = after_name(name, std::move(given));
    // Made first: C++ does not order a call's arguments, and the text is moved into the last one.
    std::string message = format("{} illisible : {}", name, damage.text);
    LibraryFailure failure =
        library_conflict("document-illisible", std::move(message), {std::string(name), std::move(damage.text)});
    failure.error().reason = std::move(damage.reason);
    return failure;
}

LibraryFailure library_error(const IoError& error) {
    LibraryFailure failure = detailed_library_failure("bibliotheque", "bibliothèque", error.text());
    // A folder at a document's name is a state of the user's folder, as the other damage is, not a failure of ours.
    if (error.code == marl::OwnError::folder_in_the_way) failure.error().kind = LibraryErrorKind::conflict;
    failure.error().reason = reason_of(error);
    return failure;
}

LibraryFailure stage_library_error(const StageFolder& stage, const IoError& error) {
    LibraryFailure failure = library_error(error);
    const Reason& reason = failure.error().reason;
    const bool no_folder =
        reason.code == words_of(OwnReason::linked_folder).code || reason.code == words_of(OwnReason::not_a_folder).code;
    const std::string own[] = {path_text(stage.path), path_text(stage.route_dir()), path_text(stage.build_dir())};
    if (no_folder && reason.args.size() == 1 && std::ranges::find(own, reason.args.front()) != std::end(own)) {
        failure.error().kind = LibraryErrorKind::conflict;
    }
    return failure;
}

LibraryFailure unknown_speciale_error() {
    return LibraryFailure(LibraryError{LibraryErrorKind::unknown_stage, "speciale-inconnue", "spéciale inconnue"});
}

LibraryFailure missing_route_error(const StageFolder& stage) {
    if (auto damaged = refuse_unopenable_route(stage); !damaged) return std::unexpected(std::move(damaged.error()));
    return library_conflict("route-absente", "la route n'est pas encore tirée");
}

LibraryResult<bool> changed_under_the_read(const StageFolder& stage, uint64_t route_set, uint32_t read) {
    const auto now = route_set_version(stage);
    if (now == route_set) return false;
    if (!now || read >= route_reads) return missing_route_error(stage);
    return true;
}

LibraryFailure unusable_route_error(std::string_view words) {
    // Named once: most readers begin their words with the file's name.
    const std::string_view named = "route.json : ";
    if (words.starts_with(named)) words.remove_prefix(named.size());
    return damaged_document_error(route_document.name, as_damage(say(OwnReason::unusable_route, {std::string(words)})));
}

LibraryFailure busy_stage_error() {
    return library_conflict("deja-en-cours", "un travail est déjà en cours pour cette spéciale");
}

}  // namespace brix::app

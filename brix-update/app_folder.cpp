/*
 * Carries out the file operations of an update inside the app's folder. Paths from outside are
 * checked and joined by the `resolve_` methods, and changes go through `change`, which calls
 * `before_change` first. State documents are written to a temporary file and renamed into place,
 * and `sweep_state_temporaries` clears those that a killed process left behind. `take_app_lock`
 * keeps a second instance out.
 */
#include "brix-update/app_folder.hpp"

#include <algorithm>
#include <iterator>

#include "brix-update/path_rule.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

// 80 attempts with 79 pauses of 0.25 s between them: a rename gives up after nearly 20 s.
constexpr int rename_attempts = 80;
constexpr double rename_pause_s = 0.25;
constexpr double lock_pause_s = 0.2;
constexpr uint64_t max_state_bytes = 65536;

IoResult<> change(const AppFolder& folder, const std::function<IoResult<>()>& operation) {
    // An error here ends the change before anything is touched.
    MARL_TRY(folder.before_change());
    return operation();
}

/// Writes the temporary file whole, flushed, and keeps it in `held` until it is moved into place.
IoResult<> write_held(const Path& temporary, ByteView bytes, std::optional<File>& held) {
    MARL_TRY(File file, create_held_temporary_file(temporary));
    MARL_TRY(file.write(bytes));
    // Flushed before the rename, so that the final name does not come to stand for contents that
    // never reached the disk.
    MARL_TRY(file.flush_to_disk());
    held = std::move(file);
    return {};
}

/// `path` with `names` below it, refused when a link stands at any of those names.
UpdateResult<Path> join_without_links(Path path, std::span<const std::string_view> names) {
    // Each level is checked, not just the last: a link at a middle name would lead everything
    // below it elsewhere. The starting path itself is not checked.
    for (const std::string_view name : names) {
        path /= name;
        if (link_info(path).value_or(FileInfo()).kind == FileKind::Link) {
            return error_about("lien", "lien refusé dans le dossier de l'app : {}", path_text(path));
        }
    }
    return path;
}

UpdateFailure refused_path(std::string_view chemin) {
    return error_about("chemin", "chemin refusé : « {} »", escaped_path(chemin));
}

}  // namespace

UpdateResult<Path> AppFolder::resolve_app_path(std::string_view chemin) const {
    if (!check_update_path(chemin)) return refused_path(chemin);
    return join_without_links(root, split(chemin, '/'));
}

UpdateResult<Path> AppFolder::resolve_backup_path(std::string_view chemin) const {
    if (!check_update_path(chemin)) return refused_path(chemin);
    std::vector<std::string_view> names{"maj", "ancien"};
    std::ranges::copy(split(chemin, '/'), std::back_inserter(names));
    return join_without_links(root, names);
}

UpdateResult<> AppFolder::make_folder(const Path& path) const {
    return on_disk(path, change(*this, [&] { return create_folders(path); }));
}

UpdateResult<> AppFolder::make_parent_folders(const Path& base, std::string_view chemin) const {
    Path path = base;
    // For "a/b/c.txt" this visits "a" and then "a/b". `link_info` describes the name itself, so a
    // link to a folder is refused just as a file is.
    for (const Path& component : to_path(chemin).parent_path()) {
        path /= component;
        if (const auto info = link_info(path); !info) {
            MARL_TRY(make_folder(path));
        } else if (info->kind != FileKind::Folder) {
            return error_about("chemin", "{} n'est pas un dossier : mise à jour refusée", path_text(path));
        }
    }
    return {};
}

UpdateResult<> AppFolder::remove_path(const Path& path) const {
    // Nothing to remove counts as success, so a removal can be repeated.
    if (!stands_at(path)) return {};
    return on_disk(path, change(*this, [&] { return remove_tree(path); }));
}

void AppFolder::discard(std::initializer_list<Path> paths) const {
    // For cleaning up: a failure is ignored, and the paths after it are still tried.
    for (const Path& path : paths) std::ignore = remove_path(path);
}

UpdateResult<> AppFolder::copy_file(const Path& from, const Path& to) const {
    return on_disk(to, change(*this, [&] { return copy_contents(from, to); }));
}

UpdateResult<> AppFolder::write_file_atomic(const Path& path, std::string_view bytes) const {
    // The temporary file stands beside its target, so the rename stays within one folder, and the
    // process id keeps two processes from sharing a name.
    const Path temporary = Path(path).replace_extension(format("tmp{}", own_process_id()));
    // Held until it is moved, so that the sweep of a start tells it from one that a killed writer left.
    std::optional<File> held;
    auto written = on_disk(path, change(*this, [&] { return write_held(temporary, as_bytes(bytes), held); }));
    if (written) written = rename_with_retries(temporary, path);
    // Released only after the rename, and before `discard` removes the file of a failed write.
    held.reset();
    if (!written) discard({temporary});
    return written;
}

void AppFolder::sweep_state_temporaries() const {
    // Those that `write_file_atomic` writes.
    const Path documents[] = {ready_file(),    journal_file(), trial_file(),  installed_file(),
                              previous_file(), success_file(), failure_file()};
    // "essai.tmp4242" of "essai.json", as `write_file_atomic` names it.
    const auto is_temporary = [&](std::string_view name) {
        return std::ranges::any_of(documents, [&](const Path& document) {
            const std::string start = path_text(Path(document).replace_extension("tmp").filename());
            // The rest of the name must be a written number, as a process id is, so other files
            // that merely begin alike are kept.
            return name.starts_with(start) && is_written_unsigned(name.substr(start.size()));
        });
    };
    // A link at its name leads to somebody else's folder.
    if (const auto folder = open_folder_itself(maj())) remove_unheld_temporaries(*folder, is_temporary);
}

UpdateResult<> AppFolder::rename_with_retries(const Path& from, const Path& to) const {
    for (int attempt = 1;; ++attempt) {
        // `before_change` runs again at each attempt, since time has passed since the last one.
        const auto renamed = change(*this, [&] { return rename_file(from, to); });
        if (renamed) return {};
        if (attempt == rename_attempts) {
            const std::string cause = cause_after(path_text(renaming(from, to)), renamed.error());
            return update_error("disque", format("{} → {} : {}", path_text(from), path_text(to), cause),
                                {path_text(to), cause});
        }
        clock->wait(rename_pause_s);
    }
}

// The returned file carries the lock, so the caller has to keep it for as long as the folder must
// stay reserved.
UpdateResult<File> AppFolder::take_app_lock(double wait_s) const {
    const Path path = maj() / "app.verrou";
    MARL_TRY(on_disk(maj(), create_folders(maj())));
    MARL_TRY(File lock, on_disk(path, File::append(path)));
    // The lock is tried before the wait is counted, so 0 means a single try. With 0.5 s, the tries
    // come after 0, 0.2, 0.4 and 0.6 s, and the last one gives up.
    for (double waited_s = 0;; waited_s += lock_pause_s) {
        MARL_TRY(const bool taken, on_disk(path, lock.try_lock()));
        if (taken) return lock;
        if (waited_s >= wait_s) return update_error("occupe", "Stagewright est déjà ouvert depuis ce dossier");
        clock->wait(lock_pause_s);
    }
}

UpdateResult<std::string> read_update_file(const Path& path, uint64_t limit) {
    auto text = read_plain_file_capped(path, limit);
    // Excess size gets a code of its own, so that callers can tell it from a disk error.
    if (!text && text.error().code == std::errc::file_too_large) {
        return update_error("trop-gros", format("{} dépasse {} octets", path_text(path), limit), {path_text(path)});
    }
    return on_disk(path, std::move(text));
}

std::optional<Json> read_state_file(const Path& path) {
    // A file that is missing, too large or malformed ends the same way, as no value; callers
    // cannot tell which it was.
    auto value = parse_json(read_update_file(path, max_state_bytes).value_or(""));
    if (!value) return std::nullopt;
    return *std::move(value);
}

}  // namespace brix::update

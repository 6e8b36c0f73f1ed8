#pragma once

#include <functional>
#include <optional>

#include "brix-update/digest.hpp"
#include "brix-update/error.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"

namespace brix::update {

/// The folder of the running program. The application, its relay and its next start hand work to each other through
/// the "maj" folder in it, so every change made here has to leave something that the next of them can make sense of.
struct AppFolder {
    Path root;
    Clock* clock = &system_clock();
    /// Asked before each change to the disk; an error makes that change fail. It lets a test stop at every one.
    std::function<IoResult<>()> before_change = [] { return IoResult<>(); };

    [[nodiscard]] Path maj() const { return root / "maj"; }
    [[nodiscard]] Path channel_file() const { return maj() / "canal.txt"; }
    [[nodiscard]] Path log_file() const { return maj() / "journal.txt"; }
    [[nodiscard]] Path relay_folder() const { return maj() / "relais"; }

    /// Downloaded files, each named by its digest, and the envelope that says that they are all there.
    [[nodiscard]] Path staging_folder() const { return maj() / "nouveau"; }
    [[nodiscard]] Path staged_copy(const Content& content) const { return staging_folder() / content.sha256; }
    [[nodiscard]] Path ready_file() const { return maj() / "pret.json"; }

    /// For as long as the journal exists, the folder may be half switched, and the backups can put it back.
    [[nodiscard]] Path journal_file() const { return maj() / "bascule.json"; }
    /// Where a journal that cannot be read is set aside, since nothing can be undone from it.
    [[nodiscard]] Path unreadable_journal_file() const { return maj() / "bascule-illisible.json"; }
    [[nodiscard]] Path backup_folder() const { return maj() / "ancien"; }
    [[nodiscard]] Path backup_path(std::string_view chemin) const { return backup_folder() / to_path(chemin); }
    /// Beside a journal, this says that the switch is whole and that the new version is on trial.
    [[nodiscard]] Path trial_file() const { return maj() / "essai.json"; }

    /// The envelopes of the version in place and of the one before the switch.
    [[nodiscard]] Path installed_file() const { return maj() / "installe.json"; }
    [[nodiscard]] Path previous_file() const { return maj() / "installe-avant.json"; }

    /// What the page is told of the last update, and of the last that failed.
    [[nodiscard]] Path success_file() const { return maj() / "derniere.json"; }
    [[nodiscard]] Path failure_file() const { return maj() / "echec.json"; }

    /// Where an update's `chemin` lies; refused when it breaks the path rule or a link is on the way.
    [[nodiscard]] UpdateResult<Path> resolve_app_path(std::string_view chemin) const;
    /// The same for its backup, where no link may lead out of the app folder either, from "maj" on.
    [[nodiscard]] UpdateResult<Path> resolve_backup_path(std::string_view chemin) const;

    [[nodiscard]] UpdateResult<> make_folder(const Path& path) const;
    /// Makes the folders above `chemin` under `base`, refusing whatever is there and is not a real folder.
    [[nodiscard]] UpdateResult<> make_parent_folders(const Path& base, std::string_view chemin) const;
    /// Whatever stands there, if anything; a link goes, never what it leads to.
    [[nodiscard]] UpdateResult<> remove_path(const Path& path) const;
    /// For what does no harm by staying.
    void discard(std::initializer_list<Path> paths) const;

    /// Flushed to the disk.
    [[nodiscard]] UpdateResult<> copy_file(const Path& from, const Path& to) const;
    /// A reader finds the old content or the new, never a part.
    [[nodiscard]] UpdateResult<> write_file_atomic(const Path& path, std::string_view bytes) const;
    /// Takes away the temporary files of the state documents that no writer holds: those that an application or a
    /// relay left when it was killed before its move. At the start, once the application's lock is taken.
    void sweep_state_temporaries() const;
    /// For about 20 seconds, since a program that has just ended, or a virus scanner, may still hold the target.
    [[nodiscard]] UpdateResult<> rename_with_retries(const Path& from, const Path& to) const;

    /// The lock that keeps a second application, or the relay, out of the folder for as long as the file is open.
    [[nodiscard]] UpdateResult<File> take_app_lock(double wait_s) const;
};

/// Where a file is copied before it takes the place of `target`.
[[nodiscard]] inline Path maj_tmp_path(const Path& target) { return with_suffix(target, ".maj-tmp"); }

/// Whether anything stands there, a link included.
[[nodiscard]] inline bool stands_at(const Path& path) { return link_info(path).has_value(); }

[[nodiscard]] UpdateResult<std::string> read_update_file(const Path& path, uint64_t limit);

/// None when the file is missing, over 64 KiB or not JSON.
[[nodiscard]] std::optional<Json> read_state_file(const Path& path);

}  // namespace brix::update
